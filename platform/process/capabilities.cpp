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
