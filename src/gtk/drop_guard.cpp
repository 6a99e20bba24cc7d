#include "gtk/drop_guard.h"

#include <string>

#include "common/embedded.h"
#include "gtk/owned.h"

namespace quarn::gtk {

namespace {

// A world of its own, so that the page cannot take the listeners away.
constexpr const char* kDropGuardWorld = "quarn-drop-guard";

}  // namespace

void refuse_unclaimed_drops(WebKitWebView* web_view) {
  const std::string source(embedded::as_text(embedded::script_drop_guard()));
  const UserScriptPtr script(webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                              kDropGuardWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(web_view), script.get());
}

}  // namespace quarn::gtk
