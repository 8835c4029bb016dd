// The folder that holds the user's own data (settings, history, tool runs): other local users
// may neither list nor read it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vessa {

// Creates `folder` with its missing parents; `folder` itself gets mode 0700, and an existing one
// that group or others may enter (left by an older version) is narrowed to 0700. The parents
// keep the usual modes. The error is the system's text.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

} // namespace vessa
