// The guard every lab test passes first: the process must sit in a network namespace with no route
// to a real network, so that nothing the lab does can leave the machine.
#pragma once

#include <optional>
#include <string>

namespace vessa::lab {

// A description of the first non-loopback IPv4 or IPv6 default route of this process's network
// namespace ("IPv4 default route via eth0"), or nothing when there is none.
std::optional<std::string> find_outside_default_route();

// Throws LabError with a clear message when find_outside_default_route() finds one.
void require_isolated_namespace();

} // namespace vessa::lab
