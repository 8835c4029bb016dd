// Content types of the web interface's files, by file extension. Shared by the build-time
// packer and the tests, so it stays header-only.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace vessa::data {

constexpr std::string_view default_mime_type = "application/octet-stream";

constexpr std::string_view mime_type_for(std::string_view path)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return default_mime_type;
    }
    const auto extension = path.substr(dot);
    for (const auto& [suffix, type] : types) {
        if (extension == suffix) {
            return type;
        }
    }
    return default_mime_type;
}

} // namespace vessa::data
