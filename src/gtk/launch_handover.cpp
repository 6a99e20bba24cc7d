#include "gtk/launch_handover.h"

#include <algorithm>
#include <string>

#include "gtk/owned.h"

namespace quarn::gtk {

namespace {

constexpr const char* kInterface = "org.freedesktop.Application";
// The running instance answers once it has acted on the launch; it does so at once.
constexpr int kAnswerTimeoutMs = 10000;

// The desktop's start-up notice, so that the running window may come forward.
GVariant* platform_data() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
  if (startup_id != nullptr && g_utf8_validate(startup_id, -1, nullptr))
    g_variant_builder_add(&builder, "{sv}", "desktop-startup-id", g_variant_new_string(startup_id));
  return g_variant_builder_end(&builder);
}

// The links as the toolkit would have handed them over: each argument read as a command-line
// file argument (an address stays an address).
GVariant* open_parameters(const std::vector<std::string>& arguments) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    GObjectPtr<GFile> file(g_file_new_for_commandline_arg(arguments[i].c_str()));
    g_autofree char* uri = g_file_get_uri(file.get());
    g_variant_builder_add(&uris, "s", uri);
  }
  return g_variant_new("(as@a{sv})", &uris, platform_data());
}

}  // namespace

bool hand_launch_to_running_instance(GDBusConnection* bus, const std::string& id,
                                     const std::vector<std::string>& arguments) {
  if (bus == nullptr || id.empty()) return false;
  std::string path = "/" + id;
  std::replace(path.begin() + 1, path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  const bool with_links = arguments.size() > 1;
  GVariant* parameters = with_links ? open_parameters(arguments) : g_variant_new("(@a{sv})", platform_data());
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) answer =
      g_dbus_connection_call_sync(bus, id.c_str(), path.c_str(), kInterface, with_links ? "Open" : "Activate",
                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, nullptr,
                                  &error);
  return answer != nullptr;
}

}  // namespace quarn::gtk
