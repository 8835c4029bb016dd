// Where the tests' own data files (fixtures, golden pictures) live.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace vessa::test {

// The test runner names the source tree in VESSA_SOURCE_DIR. The compiler cache rewrites source paths to relative
// ones, so a path taken from __FILE__ would depend on the folder a test happens to run in.
inline std::filesystem::path source_path(std::string_view relative)
{
    const char* root = std::getenv("VESSA_SOURCE_DIR");
    return std::filesystem::path(root != nullptr ? root : ".") / relative;
}

} // namespace vessa::test
