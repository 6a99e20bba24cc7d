#pragma once
#include <webkit2/webkit2.h>

#include "gtk/backend.h"

namespace quarn::gtk {

// The script world in which the relay runs and the message handler is reachable. The handler's
// signal does not say which frame sent a message, and in the page's own world every frame, a
// foreign one included, could reach it (seen with WebKitGTK 2.50.6): the relay in this world adds
// its frame's own address and origin.
inline constexpr const char* kBridgeWorld = "quarn-bridge";
inline constexpr const char* kBridgeHandler = "quarn";

// A content manager for one web view: the page API, the opener's link handling and the
// relay in every frame, and the message handler that answers the relay.
WebKitUserContentManager* create_bridge(Backend& backend);

}  // namespace quarn::gtk
