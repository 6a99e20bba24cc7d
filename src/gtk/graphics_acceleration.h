#pragma once
// Whether the web views composite their pages with OpenGL. Where this machine has no graphics
// device to render with (no render node under /dev/dri, as in most virtual machines and remote
// sessions) or Mesa is told to render in software, every GL call is run on the processor by Mesa's
// software renderer: compositing through it then costs more processor time than painting without
// it (a start's web process spent 270 ms of processor time against 90, and kept 60 MB of memory
// against 26), for the same pixels.
#include <webkit2/webkit2.h>

#include <filesystem>

namespace quarn::gtk {

// True when a GL context here could only be a software one: `dri_folder` holds no "renderD…" node
// that this user may open, or `mesa_software` (the LIBGL_ALWAYS_SOFTWARE setting, null when
// unset) asks for software.
bool graphics_are_software_only(const std::filesystem::path& dri_folder, const char* mesa_software);

// Turns accelerated compositing off in `settings` where this machine's graphics are software only
// (looked at once); elsewhere the engine's default stays.
void avoid_software_gl(WebKitSettings* settings);

}  // namespace quarn::gtk
