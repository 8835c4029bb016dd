// Whether this machine has a graphics device WebKit can draw with.
#pragma once

#include <filesystem>

namespace vessa::platform::gui {

// True when `devices` (the kernel's DRM folder) holds a render node ("renderD128", ...): the
// device a program opens to draw with the graphics card without being the display server.
bool has_render_node(const std::filesystem::path& devices = "/dev/dri");

} // namespace vessa::platform::gui
