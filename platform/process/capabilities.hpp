// The Linux capability sets of the calling thread. Capabilities are a property of each thread: a
// process that gained some from its program file and wants to give them up must do so while it
// has one thread, before any library starts another that would keep its own copy.
#pragma once

#include <cstdint>
#include <expected>

namespace vessa::platform {

// One bit per capability (bit 13 is CAP_NET_RAW).
struct CapabilitySets {
    std::uint64_t effective = 0;
    std::uint64_t permitted = 0;
    std::uint64_t inheritable = 0;

    bool any() const { return (effective | permitted | inheritable) != 0; }
    bool may_open_raw_sockets() const;

    friend bool operator==(const CapabilitySets&, const CapabilitySets&) = default;
};

// The user and group ids of the process: real, effective and saved.
struct ProcessIds {
    std::uint32_t real_user = 0;
    std::uint32_t effective_user = 0;
    std::uint32_t saved_user = 0;
    std::uint32_t real_group = 0;
    std::uint32_t effective_group = 0;
    std::uint32_t saved_group = 0;

    // The user's or the group's three ids are not all one: a set-user-ID or set-group-ID start,
    // which runs with the rights of the file's owner (or group) instead of the starter's.
    bool borrowed_user() const { return real_user != effective_user || real_user != saved_user; }
    bool borrowed_group() const { return real_group != effective_group || real_group != saved_group; }
    bool borrowed() const { return borrowed_user() || borrowed_group(); }

    friend bool operator==(const ProcessIds&, const ProcessIds&) = default;
};

ProcessIds own_ids();

// Sets the effective and saved group and user ids to the real ones, which needs no capability,
// and checks that they took. The error is an errno value.
std::expected<void, int> give_up_borrowed_ids();

// The calling thread's sets; the error is the errno of the query.
std::expected<CapabilitySets, int> own_capabilities();

// Empties the ambient set, then the effective, permitted and inheritable sets of the calling
// thread, and checks that nothing is left. Programs this thread starts afterwards gain only
// what their own files grant. The error is an errno value (EPERM when something stayed).
std::expected<void, int> drop_all_capabilities();

} // namespace vessa::platform
