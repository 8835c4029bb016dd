// Runs a piece of a test in a forked child inside a network namespace of its own, so that the
// test may change per-namespace settings (ping_group_range, link MTUs, filters) and drop
// capabilities without touching the test process or tests that run beside it.
#pragma once

#include <functional>
#include <string>

namespace vessa::testing {

// Forks; the child enters a new network namespace with loopback up, runs `body` and reports
// its answer: empty for success, else a description of what went wrong. Answers the child's
// report, or a description of how the child died.
std::string run_in_child_network(const std::function<std::string()>& body);

// Runs a shell command (ip, nft, sysctl) in the current namespace; false when it failed.
bool shell(const std::string& command);

// Drops CAP_NET_RAW from the calling process's effective and permitted sets.
bool drop_net_raw();

} // namespace vessa::testing
