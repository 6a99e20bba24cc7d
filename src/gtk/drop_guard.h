#pragma once
// Drops onto the window never navigate it (see js/drop_guard.js).
#include <webkit2/webkit2.h>

namespace quarn::gtk {

void refuse_unclaimed_drops(WebKitWebView* web_view);

}  // namespace quarn::gtk
