#pragma once
// Who asks for an asset: the cache answers only the pages the access rules grant its commands to.
#include <webkit2/webkit2.h>

#include "gtk/backend.h"

namespace quarn::gtk {

// Whether the web view's page and, where the engine passes them, the request's Origin and Referer
// are the service's or the program's own pages (the engine names no frame for these requests,
// seen with WebKitGTK 2.50.6); otherwise any page could tell by loading an
// asset address which manga pages are in the cache.
bool asked_by_granted_page(Backend& backend, WebKitURISchemeRequest* request);

}  // namespace quarn::gtk
