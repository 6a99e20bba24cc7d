#pragma once
// Rules the web engine applies in the page's own process before any request leaves, since only
// there is it known which frame asks: a top-level page other than the window's own (the service's
// and the program's) is blocked, whatever starts it (a link, a script, a form and its body, a
// redirect, a foreign frame), so no other server ever hears of it; and only frames showing one of
// those pages may load assets, so a foreign frame inside the service's page learns nothing of the
// cache.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarn::gtk {

// The rule list (the engine's content-rule JSON) for pages whose address starts with one of
// `page_prefixes` ("https://host:port/", "app://localhost/").
std::string window_rules_json(const std::vector<std::string>& page_prefixes);

// Adds the rules to `manager`, loaded from `store_folder` where an earlier start compiled the same
// rules there, else compiled into it now; then calls `done` on the main thread, also when the rules
// could not be compiled.
void install_window_rules(WebKitUserContentManager* manager, const std::filesystem::path& store_folder,
                          std::function<void()> done);

}  // namespace quarn::gtk
