// The user's own folders as the XDG base-directory rules name them.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vessa::platform {

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder's ".config". The error
// names what is missing.
std::expected<std::filesystem::path, std::string> user_config_folder();

} // namespace vessa::platform
