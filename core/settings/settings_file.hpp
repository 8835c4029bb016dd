// settings.json: its text form (two-space pretty JSON, no newline after the closing brace) and
// the reading and writing of the file. The caller runs these on the blocking pool.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/settings/app_settings.hpp"

namespace vessa::settings {

// The file's exact bytes for `settings`.
std::string settings_file_text(const AppSettings& settings);

// Reads settings from the file's text. Duplicate keys, a byte-order mark and anything but
// whitespace after the value fail the read, as does any value that breaks the record rules.
Decoded<AppSettings> read_settings_text(std::string_view text);

// The largest settings file read; a larger one counts as unreadable. Real settings are a few
// kilobytes; the cap keeps a huge or endless file (a device, a FIFO's flood) from filling memory.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

// The settings in `path`, or the defaults when the file is missing, unreadable, larger than
// kMaxSettingsFileBytes or invalid in any way. Nothing is reported and nothing is written back: a damaged file stays until the next save.
AppSettings load_settings_file(const std::filesystem::path& path);

// Creates the folder of `path` when needed and replaces the file's content with `settings`, so
// that a crash during the write leaves the old file whole. Errors:
//   "couldn't create settings directory: " + the system's text
//   "couldn't write settings file: " + the system's text
std::expected<void, std::string> save_settings_file(const std::filesystem::path& path, const AppSettings& settings);

} // namespace vessa::settings
