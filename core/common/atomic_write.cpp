#include "core/common/atomic_write.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vessa {
namespace {

std::string system_text(int error)
{
    return std::strerror(error);
}

// Closes the descriptor and removes the unfinished file unless the write completed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool open()
    {
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        return fd_ >= 0;
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

} // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Each write gets its own file name, so two writes at once never share an unfinished file;
    // the later rename simply wins.
    TemporaryFile temporary(path.string() + ".tmp-XXXXXX");
    if (!temporary.open()) {
        return std::unexpected(system_text(errno));
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(temporary.fd(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_text(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(temporary.fd()) != 0) {
        return std::unexpected(system_text(errno));
    }
    if (temporary.close() != 0) {
        return std::unexpected(system_text(errno));
    }
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        return std::unexpected(system_text(errno));
    }
    temporary.keep();
    // The rename itself is only durable once the folder's entry is on the disk; a failure here
    // leaves a complete file either way, so it is not reported.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
    return {};
}

} // namespace vessa
