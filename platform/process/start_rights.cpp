#include "platform/process/start_rights.hpp"

#include <cstdio>
#include <string_view>
#include <system_error>

#include <linux/capability.h>
#include <sys/stat.h>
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

// Why a start with another user's or group's rights ends.
constexpr std::string_view only_the_starters_rights
    = " Vessa runs only with the rights of the user who starts it: GTK and WebKitGTK run in it and load the modules "
      "their environment names.";

std::string helper_instead(const std::filesystem::path& helper)
{
    return " ICMP echoes need the right only on its helper, " + helper.string() + " (sudo setcap cap_net_raw+ep "
        + helper.string() + ").";
}

} // namespace

StartRights start_rights_of(const ProcessIds& ids, const CapabilitySets& sets)
{
    if (ids.borrowed()) {
        return StartRights::borrowed_ids;
    }
    if (ids.real_user == 0) {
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

SetIdBits file_set_id_bits(const std::filesystem::path& file)
{
    struct stat status {};
    if (file.empty() || ::stat(file.c_str(), &status) != 0) {
        return {};
    }
    return {(status.st_mode & S_ISUID) != 0, (status.st_mode & S_ISGID) != 0};
}

std::string borrowed_ids_message(const std::filesystem::path& executable, SetIdBits file_bits, const ProcessIds& ids,
    const std::filesystem::path& helper)
{
    const std::string why(only_the_starters_rights);
    if (file_bits.user || file_bits.group) {
        const std::string bits = file_bits.user && file_bits.group ? "set-user-ID and set-group-ID"
            : file_bits.user                                       ? "set-user-ID"
                                                                   : "set-group-ID";
        std::string runs_as;
        if (ids.borrowed_user()) {
            runs_as = "user " + std::to_string(ids.effective_user) + " for user " + std::to_string(ids.real_user);
        }
        if (ids.borrowed_group()) {
            runs_as += (runs_as.empty() ? "" : " and ") + std::string("group ") + std::to_string(ids.effective_group)
                + " for group " + std::to_string(ids.real_group);
        }
        return "Vessa stops: its program file " + executable.string() + " is " + bits + ", so it runs as " + runs_as
            + "." + why + " Remove the bit with: sudo chmod u-s,g-s " + executable.string() + "."
            + helper_instead(helper);
    }
    const auto three = [](std::uint32_t real, std::uint32_t effective, std::uint32_t saved) {
        return std::to_string(real) + ", " + std::to_string(effective) + ", " + std::to_string(saved);
    };
    return "Vessa stops: it was started with user ids " + three(ids.real_user, ids.effective_user, ids.saved_user)
        + " and group ids " + three(ids.real_group, ids.effective_group, ids.saved_group)
        + " (real, effective, saved) from the program that started it." + why + " Start it as one user and group."
        + helper_instead(helper);
}

std::string granted_start_message(const std::filesystem::path& executable, bool file_grant,
    const CapabilitySets& sets, const std::filesystem::path& helper)
{
    const std::string why = " Vessa never runs with a capability: threads that libraries start before Vessa's own code "
                            "runs would keep it, and no call can take it from them.";
    const std::string instead = helper_instead(helper);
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
    const ProcessIds ids = own_ids();
    switch (start_rights_of(ids, *held)) {
    case StartRights::none:
        return {};
    case StartRights::borrowed_ids:
        return std::unexpected(borrowed_ids_message(executable, file_set_id_bits(executable), ids, helper));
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
