#include "tests/lab/namespace_entry.hpp"

#include "tests/lab/lab_error.hpp"

#include <sched.h>
#include <sys/mount.h>

namespace vessa::lab {

void enter_namespace(const NamespaceEntry& entry)
{
    if (entry.network_fd >= 0 && ::setns(entry.network_fd, CLONE_NEWNET) != 0) {
        throw_system_error("cannot join network namespace");
    }
    if (entry.mounts.empty()) {
        return;
    }
    // Threads share one filesystem context; a thread must leave it before it may have mounts of
    // its own.
    if (::unshare(CLONE_FS) != 0 || ::unshare(CLONE_NEWNS) != 0) {
        throw_system_error("cannot make a private mount namespace");
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        throw_system_error("cannot make mounts private");
    }
    for (const auto& mount : entry.mounts) {
        if (::mount(mount.source.c_str(), mount.target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            throw_system_error("cannot bind " + mount.source.string() + " over " + mount.target.string());
        }
    }
}

} // namespace vessa::lab
