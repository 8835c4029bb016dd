// The web interface's files, compiled into the program from the UI build output and stored
// Brotli-compressed, with a gzip form beside where gzip pays. Paths start with "/"
// ("/index.html", "/assets/app.js").
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vessa::data {

struct Asset {
    std::string_view path;
    std::string_view mime_type;
    std::span<const unsigned char> brotli;  // the file's bytes, Brotli-compressed
    std::span<const unsigned char> gzip;    // the same gzip-compressed; empty when gzip saves little
    std::size_t size;                       // the file's size before compression
};

// The asset at `path`, or nullptr. "/" finds "/index.html".
const Asset* find_asset(std::string_view path);

// Every asset, in path order.
std::span<const Asset> all_assets();

// The asset's bytes as they were before compression; empty when the stored bytes do not
// decompress to exactly `size` bytes.
std::string decompress(const Asset& asset);

} // namespace vessa::data
