#include "gtk/graphics_acceleration.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace quarn::gtk {

namespace {

// Mesa reads the setting as a boolean: unset, empty, "0", "n", "no", "f" and "false" (in any case)
// leave the hardware in use.
bool asks_for_software(const char* value) {
  if (value == nullptr || *value == '\0') return false;
  for (const char* no : {"0", "n", "no", "f", "false"})
    if (::strcasecmp(value, no) == 0) return false;
  return true;
}

// A node this user may not open (not in its group) leaves Mesa with software only as well.
bool has_usable_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD") &&
        ::faccessat(AT_FDCWD, entry->path().c_str(), R_OK | W_OK, AT_EACCESS) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool graphics_are_software_only(const std::filesystem::path& dri_folder, const char* mesa_software) {
  return asks_for_software(mesa_software) || !has_usable_render_node(dri_folder);
}

void avoid_software_gl(WebKitSettings* settings) {
  static const bool software_only = graphics_are_software_only("/dev/dri", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
  if (software_only)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace quarn::gtk
