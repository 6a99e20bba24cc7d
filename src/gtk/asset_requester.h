#pragma once
// Who asks for an asset: the cache answers only the pages the access rules grant its commands to.
#include <webkit2/webkit2.h>

#include "gtk/backend.h"

namespace quarn::gtk {

// Whether the web view's committed page and, where the engine passes them, the request's Origin and Referer
// are the service's or the program's own pages; otherwise any page could tell by loading an
// asset address which manga pages are in the cache. The frame that asks is judged by the engine's rules
// (window_rules.h) before the request comes here.
bool asked_by_granted_page(Backend& backend, WebKitURISchemeRequest* request);

}  // namespace quarn::gtk
