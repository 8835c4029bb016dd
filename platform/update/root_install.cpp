#include "platform/update/root_install.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/file_descriptor.hpp"
#include "platform/update/minisign.hpp"
#include "platform/update/package_identity.hpp"
#include "platform/process/child_process.hpp"
#include "platform/update/package_install.hpp"

namespace vessa::platform {

namespace {

// A minisign signature file is four short lines.
constexpr std::size_t kInstallerSignatureCap = 4096;

RootInstallerOutcome installer_refusal(std::string why)
{
    return {root_installer_refused, "refused the update: " + std::move(why)};
}

std::string installer_error_text(int error)
{
    return std::strerror(error);
}

// Opens `path` for reading one component at a time, each with O_NOFOLLOW: a symbolic link
// anywhere in it fails the open. The file must be a regular file.
std::expected<FileDescriptor, std::string> open_without_links(const std::filesystem::path& path)
{
    if (!path.is_absolute()) {
        return std::unexpected(path.string() + " is not an absolute path");
    }
    FileDescriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return std::unexpected("cannot open /: " + installer_error_text(errno));
    }
    const auto parts = std::vector<std::filesystem::path>(std::next(path.begin()), path.end());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name = parts[i].string();
        if (name.empty() || name == "." || name == "..") {
            return std::unexpected(path.string() + " is not a plain path");
        }
        const bool last = i + 1 == parts.size();
        // O_NONBLOCK: opening a named pipe must not wait for a writer.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (last ? O_NONBLOCK : O_DIRECTORY);
        FileDescriptor next(::openat(folder.get(), name.c_str(), flags));
        if (!next.valid()) {
            const int error = errno;
            if (error == ELOOP || error == ENOTDIR) {
                return std::unexpected(path.string() + " passes through a symbolic link or is not a file");
            }
            return std::unexpected("cannot open " + path.string() + ": " + installer_error_text(error));
        }
        folder = std::move(next);
    }
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected(path.string() + " is not a regular file");
    }
    // Reads from here on wait for data as usual.
    ::fcntl(folder.get(), F_SETFL, ::fcntl(folder.get(), F_GETFL) & ~O_NONBLOCK);
    return folder;
}

// A folder made by root in the staging parent, only root may write in it; removed with
// everything in it when the value goes.
class StagingFolder {
public:
    static std::expected<StagingFolder, std::string> make(const std::filesystem::path& parent)
    {
        struct stat info {};
        if (::lstat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return std::unexpected(parent.string() + " is not a folder");
        }
        const bool others_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (info.st_uid != 0 || (others_write && (info.st_mode & S_ISVTX) == 0)) {
            return std::unexpected(parent.string() + " can be changed by others than root");
        }
        std::string pattern = (parent / "vessa-update-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) { // mode 0700, owned by this process's user: root
            return std::unexpected("cannot make a folder in " + parent.string() + ": " + installer_error_text(errno));
        }
        return StagingFolder(pattern);
    }
    StagingFolder(StagingFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    StagingFolder& operator=(StagingFolder&&) = delete;
    ~StagingFolder()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::filesystem::path& path() const { return path_; }

private:
    explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

bool write_whole_piece(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads `source` to its end into `sink`, refusing more than `cap` bytes.
std::expected<void, std::string> copy_with_cap(int source, std::uint64_t cap, const std::function<bool(const char*, std::size_t)>& sink)
{
    std::vector<char> piece(1 << 16);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t count = ::read(source, piece.data(), piece.size());
        if (count == 0) {
            return {};
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected("cannot be read: " + installer_error_text(errno));
        }
        total += static_cast<std::uint64_t>(count);
        if (total > cap) {
            return std::unexpected("is larger than " + std::to_string(cap) + " bytes");
        }
        if (!sink(piece.data(), static_cast<std::size_t>(count))) {
            return std::unexpected("cannot be copied: " + installer_error_text(errno));
        }
    }
}

// The package's copy in the staging folder, open for reading from its start.
std::expected<FileDescriptor, std::string> copy_package(
    const std::filesystem::path& source_path, const std::filesystem::path& copy_path, std::uint64_t cap)
{
    auto source = open_without_links(source_path);
    if (!source) {
        return std::unexpected(source.error());
    }
    FileDescriptor copy(::open(copy_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy.valid()) {
        return std::unexpected("cannot make the package's copy: " + installer_error_text(errno));
    }
    const int target = copy.get();
    if (auto copied = copy_with_cap(source->get(), cap, [&](const char* data, std::size_t size) { return write_whole_piece(target, data, size); });
        !copied) {
        return std::unexpected("the package " + copied.error());
    }
    if (::lseek(target, 0, SEEK_SET) != 0) {
        return std::unexpected("cannot write the package's copy: " + installer_error_text(errno));
    }
    return copy;
}

std::expected<std::string, std::string> read_signature_text(const std::filesystem::path& path)
{
    auto file = open_without_links(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    std::string text;
    if (auto read = copy_with_cap(file->get(), kInstallerSignatureCap, [&](const char* data, std::size_t size) {
            text.append(data, size);
            return true;
        });
        !read) {
        return std::unexpected("the signature file " + read.error());
    }
    return text;
}

// Refuses a version that is not newer than the one dpkg has installed, and a package dpkg has
// not installed at all: this installer only updates.
std::expected<void, std::string> check_newer_than_installed(const RootInstallerBuild& build, const update::PackageIdentity& identity)
{
    const auto installed = run_to_end({"/usr/bin/dpkg-query", "--root=" + build.dpkg_root.string(), "--show",
        "--showformat=${db:Status-Status}\n${Version}\n", identity.package});
    if (!installed) {
        return std::unexpected("dpkg-query could not start: " + installed.error());
    }
    const std::string& shown = installed->output;
    if (installed->exit_code != 0 || !shown.starts_with("installed\n")) {
        return std::unexpected(identity.package + " is not installed, so there is nothing to update");
    }
    std::string version = shown.substr(std::string_view("installed\n").size());
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) {
        version.pop_back();
    }
    const auto compared = run_to_end({"/usr/bin/dpkg", "--compare-versions", identity.version, "gt", version});
    if (!compared) {
        return std::unexpected("dpkg could not start: " + compared.error());
    }
    if (compared->exit_code != 0) {
        return std::unexpected("version " + identity.version + " is not newer than the installed " + version);
    }
    return {};
}

} // namespace

RootInstallerOutcome run_root_installer(const RootInstallerBuild& build, const std::vector<std::string>& arguments)
{
    if (arguments.size() != 4) {
        return {root_installer_misused,
            "usage: vessa-update-installer <package file> <package> <version> <architecture>; Vessa starts it to install its update"};
    }
    const std::filesystem::path file = arguments[0];
    const update::PackageIdentity identity{arguments[1], arguments[2], arguments[3]};
    if (!update::is_plain_identity(identity)) {
        return {root_installer_misused, "\"" + update::signed_comment(identity) + "\" is not a package name, version and architecture"};
    }
    if (!file.is_absolute()) {
        return {root_installer_misused, file.string() + " is not an absolute path"};
    }
    if (::geteuid() != 0) {
        return {root_installer_misused, "vessa-update-installer runs as root, through pkexec"};
    }
    if (identity.package != build.package || identity.architecture != build.architecture) {
        return installer_refusal("this installer installs only " + std::string(build.package) + " for " + std::string(build.architecture));
    }
    const auto key = update::read_public_key_base64(build.public_key_base64);
    if (!key) {
        return installer_refusal("this build has no usable update key: " + key.error());
    }
    if (auto newer = check_newer_than_installed(build, identity); !newer) {
        return installer_refusal(newer.error());
    }

    auto folder = StagingFolder::make(build.staging_parent);
    if (!folder) {
        return installer_refusal(folder.error());
    }
    const auto signature_text = read_signature_text(file.string() + ".minisig");
    if (!signature_text) {
        return installer_refusal(signature_text.error());
    }
    const auto signature = update::read_signature(*signature_text);
    if (!signature) {
        return installer_refusal("the update's signature is unreadable: " + signature.error());
    }
    if (auto bound = update::check_signed_comment(signature->trusted_comment, identity); !bound) {
        return installer_refusal(bound.error());
    }
    const auto copy_path = folder->path() / (identity.package + "_" + identity.version + "_" + identity.architecture + ".deb");
    auto copy = copy_package(file, copy_path, build.max_package_bytes);
    if (!copy) {
        return installer_refusal(copy.error());
    }
    // What is verified and installed from here on is the copy, which only root can change.
    if (auto verified = update::verify_descriptor(*key, *signature, copy->get()); !verified) {
        return installer_refusal(verified.error());
    }
    const auto fields = read_package_fields(copy_path);
    if (!fields) {
        return installer_refusal(fields.error());
    }
    if (auto same = update::check_package_fields(*fields, identity); !same) {
        return installer_refusal(same.error());
    }
    if (auto installed = build.install(copy_path); !installed) {
        return {root_installer_tool_failed, installed.error()};
    }
    return {};
}

std::expected<void, std::string> install_with_apt(const std::filesystem::path& copy)
{
    const auto finished = run_to_end({"/usr/bin/apt-get", "install", "--yes", "--no-remove", copy.string()});
    if (!finished) {
        return std::unexpected("apt-get could not start: " + finished.error());
    }
    if (finished->exit_code != 0) {
        std::string output = finished->output;
        const auto end = output.find_last_not_of(" \t\r\n");
        output.erase(end == std::string::npos ? 0 : end + 1);
        if (output.size() > 400) {
            output.erase(0, output.size() - 400);
        }
        // The user sees one line: the tool's last words on it.
        for (char& c : output) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        return std::unexpected("the package tool failed with status " + std::to_string(finished->exit_code)
            + (output.empty() ? "" : ": " + output));
    }
    return {};
}

} // namespace vessa::platform
