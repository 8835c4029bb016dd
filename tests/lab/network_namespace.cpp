#include "tests/lab/network_namespace.hpp"

#include "tests/lab/lab_error.hpp"

#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace vessa::lab {

namespace {

const std::filesystem::path run_netns = "/run/netns";
const std::filesystem::path etc_netns = "/etc/netns";

// A fresh network namespace is made by a short-lived thread and kept alive by a bind mount of that
// thread's namespace file onto /run/netns/NAME, the place where `ip -n NAME` looks for it.
void create_namespace_mount(const std::filesystem::path& path)
{
    std::string failure;
    std::thread maker([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            failure = "unshare(CLONE_NEWNET)";
        } else if (::mount("/proc/thread-self/ns/net", path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            failure = "bind-mount of the namespace onto " + path.string();
        }
    });
    maker.join();
    if (!failure.empty()) {
        throw_system_error("cannot create network namespace: " + failure);
    }
}

} // namespace

NetworkNamespace::NetworkNamespace(std::string name)
    : name_(std::move(name)), mount_path_(run_netns / name_), etc_path_(etc_netns / name_)
{
    std::filesystem::create_directories(run_netns);
    int file = ::open(mount_path_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (file < 0) {
        throw_system_error("cannot create " + mount_path_.string());
    }
    ::close(file);
    try {
        create_namespace_mount(mount_path_);
    } catch (...) {
        ::unlink(mount_path_.c_str());
        throw;
    }
    fd_ = ::open(mount_path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        ::umount2(mount_path_.c_str(), MNT_DETACH);
        ::unlink(mount_path_.c_str());
        throw_system_error("cannot open " + mount_path_.string());
    }
    std::filesystem::create_directories(etc_path_);
}

NetworkNamespace::~NetworkNamespace()
{
    ::close(fd_);
    ::umount2(mount_path_.c_str(), MNT_DETACH);
    ::unlink(mount_path_.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(etc_path_, ignored);
}

void NetworkNamespace::write_etc_file(std::string_view file_name, std::string_view content)
{
    std::ofstream file(etc_path_ / file_name, std::ios::trunc);
    file << content;
    if (!file.flush()) {
        throw LabError("cannot write " + (etc_path_ / file_name).string());
    }
}

std::vector<BindMount> NetworkNamespace::etc_mounts() const
{
    std::vector<BindMount> mounts;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(etc_path_, ignored)) {
        mounts.push_back({entry.path(), std::filesystem::path("/etc") / entry.path().filename()});
    }
    return mounts;
}

void NetworkNamespace::set_sysctls(const std::vector<std::pair<std::string, std::string>>& settings) const
{
    // /proc/sys/net shows the network namespace of the thread that opens it.
    run_in_namespace(NamespaceEntry{fd_, {}}, [&] {
        for (const auto& [key, value] : settings) {
            std::filesystem::path path = std::filesystem::path("/proc/sys") / key;
            std::ofstream file(path);
            file << value;
            if (!file.flush()) {
                throw LabError("cannot set " + path.string() + " to " + value + " in " + name_);
            }
        }
    });
}

} // namespace vessa::lab
