#include "platform/base/capped_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/file_descriptor.hpp"

namespace vessa {

std::expected<std::string, std::error_code> read_capped_file(const std::filesystem::path& path, std::size_t cap)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    // Reading one byte past the cap tells a file at the cap from a larger one.
    std::string text;
    char buffer[16384];
    while (text.size() <= cap) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(std::error_code(errno, std::generic_category()));
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (text.size() > cap) {
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    }
    return text;
}

} // namespace vessa
