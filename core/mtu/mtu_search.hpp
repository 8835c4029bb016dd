// The path MTU search: don't-fragment echoes of different sizes to one IPv4 address, halving the
// range between the largest payload that passed and the smallest that did not, at most 15 echoes
// in all. It blocks its thread for the whole search (up to about 15 × 1.7 s), so it runs on the
// blocking pool; every message goes to the sink from that thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/common/address.hpp"
#include "core/json/json.hpp"
#include "core/mtu/mtu_records.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "core/ping/system_echo.hpp"

namespace vessa::mtu {

inline constexpr std::uint16_t kBaselinePayload = 56;
inline constexpr std::uint16_t kFirstSearchPayload = 1472;
inline constexpr std::uint16_t kSmallestFailingPayload = 1473;
// IPv4 header (20) and ICMP header (8) around each payload.
inline constexpr std::uint32_t kHeaderAllowance = 28;
inline constexpr std::chrono::milliseconds kEchoTimeout{1500};
inline constexpr std::chrono::milliseconds kPauseBetweenEchoes{200};
inline constexpr std::uint32_t kMostEchoes = 15;

// Where a search's messages go: the page's channel and the stream's cancel flag.
struct MtuSink {
    // Delivers one message; false when the receiver has gone.
    std::function<bool(const json::Json&)> deliver;
    CancelFlag cancel;
};

// Sends one message. A refused message sets the cancel flag, so the search stops before its next
// echo instead of probing for nobody.
void send_mtu_event(const MtuSink& sink, const MtuEvent& event);

// What the search does to the world, replaceable so that the halving can be checked without a
// network.
struct MtuProbeIo {
    // One don't-fragment echo of `payload` bytes; nothing when it cannot be attempted.
    std::function<std::optional<EchoOutcome>(Ipv4Address destination, std::uint16_t payload)> echo;
    std::function<void(std::chrono::milliseconds)> pause;
};

// Echoes through the system echo (1500 ms time-out, TTL 128, don't-fragment) and real sleeps.
// Each echo leaves with don't-fragment even when the kernel has learned a smaller path MTU for
// the destination, so the answer on the path decides, not what an earlier search taught the host.
MtuProbeIo system_mtu_probe_io();

enum class MtuProbeAnswer : std::uint8_t { ok, too_big, lost, unavailable };

// The size result of one echo outcome: a reply is ok, "too big" (from a router, or from our own
// interface when the packet exceeds its MTU) is too_big, everything else is lost.
MtuProbeResult classify_mtu_echo(const EchoOutcome& outcome);

// One echo of `payload` bytes. Every answer but unavailable adds one to `echoes_sent` and sends
// a "probe" message numbered with the new count.
MtuProbeAnswer mtu_probe(const MtuSink& sink, const MtuProbeIo& io, Ipv4Address destination, std::uint16_t payload,
    std::uint32_t& echoes_sent);

// The whole search: "started", a baseline of 56 bytes (tried twice), then the halving from 1472;
// sends "done" with the report and returns it. The cancel flag is read before each search echo.
MtuReport mtu_probe_loop(const MtuSink& sink, Ipv4Address destination, const MtuProbeIo& io = system_mtu_probe_io());

} // namespace vessa::mtu
