#include "tests/lab/isolation_guard.hpp"

#include "tests/lab/lab_error.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vessa::lab {

void throw_system_error(const std::string& what)
{
    throw LabError(what + ": " + std::strerror(errno));
}

namespace {

// The tables are read through /proc/thread-self: /proc/net shows the main thread's namespace, not
// the calling thread's.
// route: "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", hex fields.
std::optional<std::string> find_ipv4_default()
{
    std::ifstream table("/proc/thread-self/net/route");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, destination, gateway, flags, refcount, use, metric, mask;
        if (!(fields >> device >> destination >> gateway >> flags >> refcount >> use >> metric >> mask)) {
            continue;
        }
        if (device != "lo" && destination == "00000000" && mask == "00000000") {
            return "IPv4 default route via " + device;
        }
    }
    return std::nullopt;
}

// ipv6_route: "dest plen src splen nexthop metric refcnt use flags device". The kernel
// keeps an unreachable default on lo in every namespace; only other devices lead anywhere.
std::optional<std::string> find_ipv6_default()
{
    std::ifstream table("/proc/thread-self/net/ipv6_route");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string destination, prefix_length, source, source_length, next_hop, metric, refcount, use,
            flags, device;
        if (!(fields >> destination >> prefix_length >> source >> source_length >> next_hop >> metric >>
                refcount >> use >> flags >> device)) {
            continue;
        }
        if (device != "lo" && prefix_length == "00" && destination == std::string(32, '0')) {
            return "IPv6 default route via " + device;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> find_outside_default_route()
{
    if (auto route = find_ipv4_default()) {
        return route;
    }
    return find_ipv6_default();
}

void require_isolated_namespace()
{
    if (auto route = find_outside_default_route()) {
        throw LabError("refusing to run: this process's network namespace has an " + *route +
            ", so it may reach a real network; run lab tests through scripts/test.sh, which gives them "
            "an isolated namespace");
    }
}

} // namespace vessa::lab
