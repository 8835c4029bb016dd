// Replacing a file's content so that a crash or power loss at any moment leaves either the old
// content or the new one, never a truncated mix: the bytes go to a new file in the same folder,
// are flushed to the disk, and that file is then renamed over the old one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vessa {

// Writes `bytes` as the whole content of `path`. The error is the system's text.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace vessa
