// The host sweep channel of the LAN scan: one echo per address and a short wait for late answers,
// while the addresses the kernel resolves on the link meanwhile are reported as they appear; then
// two rounds of TCP connects: 13 ports on hosts already known and 3 liveness ports on silent ones,
// then the other 10 ports on hosts the first round brought to light.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/lanscan/scan_context.hpp"

namespace vessa {
class IcmpClient;
}

namespace vessa::lanscan {

inline constexpr std::array<std::uint16_t, 13> kProbePorts = {80, 443, 22, 445, 139, 62078, 8008, 8009, 554, 7000,
    9100, 5000, 5001};
inline constexpr std::array<std::uint16_t, 3> kLivenessPorts = {80, 443, 62078};
inline constexpr std::chrono::milliseconds kEchoLimit{600};
inline constexpr std::size_t kEchoPayloadBytes = 16;
inline constexpr std::chrono::milliseconds kGraceWait{1'500};
inline constexpr std::chrono::milliseconds kGraceSlice{200};
// How often the neighbour table is read while the echoes and the grace wait run.
inline constexpr std::chrono::milliseconds kNeighbourPoll{250};
inline constexpr std::chrono::milliseconds kNeighbourWatchSlice{50};
inline constexpr std::chrono::milliseconds kConnectLimitKnown{1'200};
inline constexpr std::chrono::milliseconds kConnectLimitSilent{500};
inline constexpr std::chrono::milliseconds kProgressSpacing{150};

struct ProbeItem {
    Ipv4Address address;
    std::uint16_t port = 0;

    friend bool operator==(const ProbeItem&, const ProbeItem&) = default;
};

enum class ProbeRound { first, second };

std::vector<ProbeItem> tcp_probe_list(const std::vector<Ipv4Address>& hosts, const std::set<Ipv4Address>& alive,
    const std::set<Ipv4Address>& skip, ProbeRound round);

// Counters shared by both TCP rounds.
struct ProbeProgress {
    std::atomic<std::uint32_t> done{0};
    std::atomic<std::uint32_t> total{0};
};

// How the sweep sees the kernel's neighbour table; replaceable so the sweep can be driven without
// one. Answers the addresses on the own address's link that answered ARP no more than
// `confirmed_within` ago; the sweep asks for the time since the scan began, so an entry left by a
// host that has since gone away counts for nothing.
using NeighbourReader = std::function<std::vector<Ipv4Address>(const Ipv4Address& own,
    std::chrono::steady_clock::duration confirmed_within)>;
std::vector<Ipv4Address> read_kernel_neighbours(const Ipv4Address& own,
    std::chrono::steady_clock::duration confirmed_within);

// `echo` is the scan's ICMP client, null when none could be opened (then no echoes are sent).
boost::asio::awaitable<void> host_sweep(std::shared_ptr<ScanContext> scan, std::shared_ptr<IcmpClient> echo,
    NeighbourReader neighbours);

boost::asio::awaitable<void> tcp_probe_round(std::shared_ptr<ScanContext> scan, std::vector<ProbeItem> items,
    std::shared_ptr<ProbeProgress> progress);

} // namespace vessa::lanscan
