#include "platform/process/start_rights.hpp"

#include <cstdio>
#include <system_error>

#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vessa::platform {

namespace {

std::string start_rights_error(int error)
{
    return std::generic_category().message(error);
}

// "CAP_NET_RAW" when the sets hold it, else the sets' bits as /proc/<pid>/status shows them.
std::string held_capabilities(const CapabilitySets& sets)
{
    const std::uint64_t held = sets.effective | sets.permitted;
    if ((held & (std::uint64_t{1} << CAP_NET_RAW)) != 0) {
        return held == (std::uint64_t{1} << CAP_NET_RAW) ? "CAP_NET_RAW" : "CAP_NET_RAW and others";
    }
    char bits[17] = {};
    std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(held));
    return std::string("capability bits ") + bits;
}

} // namespace

StartRights start_rights_of(bool root, const CapabilitySets& sets)
{
    if (root) {
        return StartRights::root;
    }
    if ((sets.effective | sets.permitted) != 0) {
        return StartRights::granted;
    }
    return sets.inheritable != 0 ? StartRights::inheritable_only : StartRights::none;
}

bool file_grants_capabilities(const std::filesystem::path& file)
{
    return ::getxattr(file.c_str(), "security.capability", nullptr, 0) > 0;
}

std::string granted_start_message(const std::filesystem::path& executable, bool file_grant,
    const CapabilitySets& sets, const std::filesystem::path& helper)
{
    const std::string why = " Vessa never runs with a capability: threads that libraries start before Vessa's own code "
                            "runs would keep it, and no call can take it from them.";
    const std::string instead = " ICMP echoes need the right only on its helper, " + helper.string()
        + " (sudo setcap cap_net_raw+ep " + helper.string() + ").";
    if (file_grant) {
        return "Vessa stops: its program file " + executable.string() + " is granted " + held_capabilities(sets) + "."
            + why + " Remove the grant with: sudo setcap -r " + executable.string() + "." + instead;
    }
    return "Vessa stops: it was started with " + held_capabilities(sets)
        + " from the program that started it (ambient capabilities)." + why
        + " Start it without them." + instead;
}

std::expected<void, std::string> settle_start_rights(const std::filesystem::path& executable,
    const std::filesystem::path& helper)
{
    const auto held = own_capabilities();
    if (!held) {
        return std::unexpected("Vessa stops: cannot read the process's capabilities: " + start_rights_error(held.error()));
    }
    switch (start_rights_of(::getuid() == 0 || ::geteuid() == 0, *held)) {
    case StartRights::none:
        return {};
    case StartRights::granted:
        return std::unexpected(granted_start_message(executable, file_grants_capabilities(executable), *held, helper));
    case StartRights::root:
    case StartRights::inheritable_only:
        break;
    }
    if (auto dropped = drop_all_capabilities(); !dropped) {
        return std::unexpected("Vessa stops: cannot give up its capabilities: " + start_rights_error(dropped.error()));
    }
    return {};
}

} // namespace vessa::platform
