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

// The calling thread's sets; the error is the errno of the query.
std::expected<CapabilitySets, int> own_capabilities();

// Empties the ambient set, then the effective, permitted and inheritable sets of the calling
// thread, and checks that nothing is left. Programs this thread starts afterwards gain only
// what their own files grant. The error is an errno value (EPERM when something stayed).
std::expected<void, int> drop_all_capabilities();

} // namespace vessa::platform
