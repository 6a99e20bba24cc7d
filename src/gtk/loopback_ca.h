#pragma once
#include <webkit2/webkit2.h>

namespace quarn::gtk {

// Builds made for tests trust a CA of their own for loopback servers. In a release build
// the compiled-in test CA is empty and this does nothing.
void trust_test_ca_for_loopback(WebKitWebView* web_view);

}  // namespace quarn::gtk
