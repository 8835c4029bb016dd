// Reading a small file whole, with a cap on what is read: a file past the cap is refused rather than
// cut short, so that no reader takes the first part of a file for all of it.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace vessa {

// The file's bytes. Failures: the error of the open or of a read (a folder in the file's place is
// EISDIR), or std::errc::file_too_large when the file holds more than `cap` bytes. Never waits on a
// FIFO or a terminal in the file's place.
std::expected<std::string, std::error_code> read_capped_file(const std::filesystem::path& path, std::size_t cap);

} // namespace vessa
