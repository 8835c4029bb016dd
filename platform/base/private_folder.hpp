// A folder only this process's user may enter (mkdtemp makes it 0700), removed with everything
// in it when the value goes: where a download or an installer's copy waits, out of others' reach.
#pragma once

#include <cerrno>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <stdlib.h>

namespace vessa {

class PrivateFolder {
public:
    // A new folder "<prefix>XXXXXX" in `parent`; the error is errno's value.
    static std::expected<PrivateFolder, int> make(const std::filesystem::path& parent, const std::string& prefix)
    {
        std::string pattern = (parent / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return std::unexpected(errno);
        }
        return PrivateFolder(pattern);
    }
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    ~PrivateFolder()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

} // namespace vessa
