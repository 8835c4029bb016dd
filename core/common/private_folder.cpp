#include "core/common/private_folder.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace vessa {

std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) {
            return std::unexpected(error.message());
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::unexpected(std::make_error_code(std::errc::file_exists).message());
    }
    // Only a folder of our own is narrowed; someone else's shared folder is left as it is.
    if ((status.st_mode & 077) != 0 && status.st_uid == ::geteuid() && ::chmod(folder.c_str(), 0700) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

} // namespace vessa
