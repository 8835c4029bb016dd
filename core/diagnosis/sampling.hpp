// The diagnosis' short probe series: one classified TCP connect, one ping by the best means at
// hand, and the series of either reduced to PingStats.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/diagnosis/measurement.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/ping/probes.hpp"

namespace vessa::diagnosis {

// The probe's reading of a connect: a reset or abort during the handshake is a refusal, like a
// refused connection; anything but an answer or the time limit is unreachable.
ConnectOutcome connect_outcome_of(net::ConnectState state);

struct ConnectResult {
    ConnectOutcome outcome = ConnectOutcome::unreachable;
    std::uint32_t ms = 0; // measured for every outcome, a time-out included
};

boost::asio::awaitable<ConnectResult> tcp_connect_probe(IpAddress address, std::uint16_t port,
    std::chrono::milliseconds limit);

struct PingSample {
    bool answered = false;
    double ms = 0.0;
    bool via_tcp = false;
};

// An echo through the engine's echo client of the address's family, answered within `wait`;
// without one, a TCP connect to port 443 stands in (connected or refused counts as an answer).
boost::asio::awaitable<PingSample> ping_sample(const IcmpClients& clients, std::uint16_t identifier,
    std::uint16_t sequence, IpAddress address, std::chrono::milliseconds wait = quick_ping_timeout);

// `count` pings `pause_ms` apart (no pause after the last) under one random echo identifier, each
// waiting `wait` for its answer. With `give_up_after`, a series whose first that many pings all went
// unanswered ends there.
boost::asio::awaitable<PingStats> ping_samples(IcmpClients clients, IpAddress address, std::uint32_t count,
    std::uint64_t pause_ms, std::uint32_t give_up_after = 0, std::chrono::milliseconds wait = quick_ping_timeout);

// `count` TCP connects (1.5 s each) `pause_ms` apart; a refusal counts as an answer.
boost::asio::awaitable<PingStats> tcp_samples(IpAddress address, std::uint16_t port, std::uint32_t count,
    std::uint64_t pause_ms);

} // namespace vessa::diagnosis
