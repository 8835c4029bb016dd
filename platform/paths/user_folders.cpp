#include "platform/paths/user_folders.hpp"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace vessa::platform {
namespace {

std::expected<std::filesystem::path, std::string> home_folder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home);
    }
    // No usable $HOME: the account database still knows the home folder.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::unexpected(std::string("no home folder for this user"));
}

} // namespace

std::expected<std::filesystem::path, std::string> user_config_folder()
{
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::filesystem::path(config);
    }
    auto home = home_folder();
    if (!home) {
        return std::unexpected(std::move(home.error()));
    }
    return *home / ".config";
}

} // namespace vessa::platform
