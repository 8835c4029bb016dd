// The fixed description of the application handed to the framework at start: who the program is,
// its version, the window "main" and the framework commands each window may call. Only constants;
// built once at start-up, on a thread of its own with a large stack, then never changed.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/permissions.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

struct AppContext {
    std::string_view identifier;    // reverse-domain; names the single-instance guard and data folder
    std::string_view product_name;  // "Vessa by Tavrin"
    std::string_view binary_name;
    std::string_view version;       // the project's version, "0.9.98"
    platform::WindowConfig main_window;
    std::span<const Grant> permissions;
};

// The icon of every window that sets none and the tray's first picture: 16 x 16 pixels of 8-bit
// RGBA, rows from the top.
struct WindowIcon {
    int width = 16;
    int height = 16;
    std::vector<std::uint8_t> rgba;
};

WindowIcon default_window_icon();

AppContext build_app_context();

// Why the context could not be built: the thread could not be made, or the construction failed.
struct ContextFailure {
    int exit_code;
    std::string message;
};

inline constexpr std::size_t kContextStackBytes = 8U * 1024U * 1024U;

// Builds the context on a new thread with an 8 MiB stack and waits for it at once.
std::expected<AppContext, ContextFailure> build_app_context_on_large_stack();

// A file of the web interface from the table built into the program, uncompressed; nothing for an
// unknown path.
std::optional<platform::PageAsset> built_in_page_asset(std::string_view path);
// The same file in its stored forms, for the browser transport.
std::optional<platform::EncodedPageAsset> built_in_encoded_asset(std::string_view path);

} // namespace vessa::desktop
