// The port scan tool stream: the TCP ports of one host, a preset or a typed list, probed at most
// 64 at a time and 500 connects a second, each open port asked what it runs. Messages go to the
// page as they happen: "started", a "port" and a "progress" per finished port, "done" (or one
// "error" when the scan cannot start).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/portscan/open_port.hpp"
#include "core/runtime/stream_sink.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::portscan {

inline constexpr std::uint32_t kScanConcurrency = 64;
inline constexpr std::uint32_t kScanPerSecond = 500;
inline constexpr std::chrono::seconds kPortConnectLimit{2};
inline constexpr std::chrono::milliseconds kLoopTick{100};

enum class PortState { open, closed, filtered };

struct PortFinding {
    std::uint16_t port = 0;
    PortState state = PortState::filtered;
    std::optional<double> ms; // open ports only, one decimal
    ServiceFields service;

    // port, state, ms, service, byBanner, banner, httpStatus, httpServer, tls, tlsName; nulls kept.
    json::Json to_json() const;
};

// Half-away-from-zero rounding to one decimal place.
double round_to_tenth(double ms);

// The whole scan from the page's texts to its last message. Resolution goes through the engine's
// cache. Never throws.
boost::asio::awaitable<void> portscan_task(std::shared_ptr<state::EngineState> state, std::string host,
    std::string preset, std::string custom, StreamSink sink);

} // namespace vessa::portscan
