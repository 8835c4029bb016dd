#include "platform/process/capabilities.hpp"

#include <cerrno>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vessa::platform {

namespace {

// Version 3 of the interface carries 64 capabilities in two 32-bit words.
using CapabilityWords = __user_cap_data_struct[2];

std::uint64_t joined(std::uint32_t low, std::uint32_t high)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

bool CapabilitySets::may_open_raw_sockets() const
{
    return ((effective | permitted) & (std::uint64_t{1} << CAP_NET_RAW)) != 0;
}

ProcessIds own_ids()
{
    uid_t users[3] = {};
    gid_t groups[3] = {};
    // Neither call can fail with valid pointers.
    ::getresuid(&users[0], &users[1], &users[2]);
    ::getresgid(&groups[0], &groups[1], &groups[2]);
    return ProcessIds{users[0], users[1], users[2], groups[0], groups[1], groups[2]};
}

std::expected<void, int> give_up_borrowed_ids()
{
    const ProcessIds ids = own_ids();
    if (::setresgid(ids.real_group, ids.real_group, ids.real_group) != 0
        || ::setresuid(ids.real_user, ids.real_user, ids.real_user) != 0) {
        return std::unexpected(errno);
    }
    if (own_ids().borrowed()) {
        return std::unexpected(EPERM);
    }
    return {};
}

std::expected<CapabilitySets, int> own_capabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    CapabilityWords words{};
    if (::syscall(SYS_capget, &header, words) != 0) {
        return std::unexpected(errno);
    }
    return CapabilitySets{joined(words[0].effective, words[1].effective), joined(words[0].permitted, words[1].permitted),
        joined(words[0].inheritable, words[1].inheritable)};
}

std::expected<void, int> drop_all_capabilities()
{
    // Kernels before 4.3 know no ambient set, and then it cannot hold anything either.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        return std::unexpected(errno);
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    CapabilityWords none{};
    if (::syscall(SYS_capset, &header, none) != 0) {
        return std::unexpected(errno);
    }
    const auto left = own_capabilities();
    if (!left) {
        return std::unexpected(left.error());
    }
    if (left->any()) {
        return std::unexpected(EPERM);
    }
    return {};
}

} // namespace vessa::platform
