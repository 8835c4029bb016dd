// Starting other programs on behalf of the framework: the user's browser or mail program for an
// address, and this program itself for a restart.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::platform {

// Hands `url` to xdg-open without a shell. Only addresses `is_openable_url` accepts.
std::expected<void, std::string> open_with_system(std::string_view url);

// Starts this program's executable again with `arguments` (program name first), any
// "--wait-pid=" argument replaced by one naming this process so that the new copy waits for this
// one to end before it takes the single-instance guard. The caller then exits.
std::expected<void, std::string> start_program_again(const std::vector<std::string>& arguments);

} // namespace vessa::platform
