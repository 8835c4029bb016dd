// Target probes: measure one monitored target once, with the strategy its probe description
// names, and give one optional latency, the address to show and the flags the tick keeps its
// miss counters by. No probe reports an error: a failed bind, connect, send, lookup, a time-out
// or a refused echo all end as no answer.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"
#include "core/ping/probes.hpp"

namespace vessa::monitor {

// The probe description of one target for one tick.
struct IcmpProbe {
    std::optional<IpAddress> address;
};
struct TcpProbe {
    std::optional<IpAddress> address;
};
struct IcmpThenTcpProbe {
    std::optional<IpAddress> address;
    bool tcp_fallback = false;
};
struct WanProbe {
    std::array<IpAddress, 3> addresses;  // A, B, C
    bool escalate = false;               // add the captive-portal check and the TCP pair
};
struct AutoProbe {
    std::optional<IpAddress> address;
};
struct HopPairProbe {
    IpAddress a;
    IpAddress b;
    bool enabled = false;
};
struct VpnProbe {
    std::vector<IpAddress> peers;
    std::vector<IpAddress> dns_servers;
};
struct ModemProbe {
    Ipv4Address address;
    bool system_echo = false;
    std::uint8_t hop_distance = 0;
    bool tcp = false;
    bool parallel = false;
    bool enabled = false;
};
using ProbeSpec = std::variant<IcmpProbe, TcpProbe, IcmpThenTcpProbe, WanProbe, AutoProbe, HopPairProbe, VpnProbe,
    ModemProbe>;

// The input of one probe, built fresh by each tick.
struct TickProbe {
    std::string id;
    std::string label;
    std::string host;
    std::chrono::milliseconds timeout{900};
    ProbeSpec spec;
    IcmpClients icmp;
    std::shared_ptr<const std::vector<std::string>> captive_hosts;  // extra captive-check hosts
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    bool suppress_tcp_pair = false;
    std::optional<IpAddress> router;
    // When every part of the probe must have ended: the tick's own deadline, so that a lost echo
    // or a silent port never holds the next tick. Each part's own time-out is cut to it.
    std::optional<Instant> deadline;
    // The least each part waits, whatever its own time-out: none but a test's tick sets it.
    std::chrono::milliseconds least_wait{0};
};

struct TickProbeResult {
    std::optional<double> latency_ms;
    std::string id;
    std::string label;
    std::string address;
    std::optional<bool> icmp_answered;  // none: this kind does not say
    bool inconclusive = false;
    // The internet probe only: each address's echo (A, B, C) and the best of its captive check and
    // TCP pair, so the tick can follow one address instead of the fastest of the three.
    std::array<std::optional<double>, 3> wan_echoes{};
    std::optional<double> wan_fallback;
};

inline constexpr std::chrono::seconds kProbeDeadline{8};

// probe_target under an 8 s deadline, or the probe's own deadline when that comes first; past
// it, no answer with the host text as the address.
boost::asio::awaitable<TickProbeResult> probe_target_with_deadline(TickProbe probe);
boost::asio::awaitable<TickProbeResult> probe_target(const TickProbe& probe);

// The building blocks other parts reuse.
struct AutoAnswer {
    std::uint8_t method = 0;  // 0 the first echo, 1 the second, 2 the TCP connect
    double latency_ms = 0.0;
};
boost::asio::awaitable<std::optional<AutoAnswer>> probe_auto(IpAddress address);
// Connects to 80, 443 and 53 at once: the first answering port in that order.
boost::asio::awaitable<std::optional<double>> probe_tcp(IpAddress address);
// Three connects at once, each limited to 1 s; a refusal counts as an answer.
boost::asio::awaitable<std::optional<double>> tcp_connect_three(IpAddress address, std::uint16_t port1,
    std::uint16_t port2, std::uint16_t port3);
// One system echo (56 bytes, TTL 128, 1,200 ms): the round trip of an echo reply.
boost::asio::awaitable<std::optional<double>> icmp_echo_task(IpAddress address);
// TTL 1 and TTL 2 echoes at once (32 bytes, 1,000 ms): the round trip of the time-exceeded
// answer, TTL 1 preferred.
boost::asio::awaitable<std::optional<double>> probe_wan_pair(IpAddress address);
// A fixed 29-byte DNS question over UDP; any answer of at least 12 bytes within 1.2 s counts.
boost::asio::awaitable<std::optional<double>> probe_dns(IpAddress resolver);

std::optional<double> best_latency(const std::vector<std::optional<double>>& latencies);
std::optional<double> best_finite_latency(const std::vector<std::optional<double>>& latencies);

// 9.9.9.9, or 2620:fe::fe for IPv6.
IpAddress wan_probe_extra_address(bool ipv6);

// The fixed DNS question probe_dns sends.
std::array<std::uint8_t, 29> dns_probe_query();

} // namespace vessa::monitor
