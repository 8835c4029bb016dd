// The monitor's side of the local-hop analysis: when to run it (every 300 s while no modem is
// known or the modem keeps missing, every 1,800 s while it answers), the modem probe of a tick,
// the modem's miss counters, which box is at fault while the internet is down, and when to ask
// the router for its WAN link.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"
#include "core/monitor/target_probes.hpp"
#include "core/monitor/vessa_metrics.hpp"
#include "core/net/network_interface.hpp"
#include "core/settings/app_settings.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::monitor {

inline constexpr std::chrono::seconds kLocalHopShortPeriod{300};
inline constexpr std::chrono::seconds kLocalHopLongPeriod{1'800};
inline constexpr std::chrono::seconds kLocalHopFullRunAge{3'599};
inline constexpr std::chrono::seconds kRouterCheckPeriod{60};

// The modem probe of one tick, with what its record shows.
struct ScheduledModem {
    ModemProbe probe;
    std::optional<std::string> name;
    std::string evidence;
};

// Whether the analysis serves this interface: not cellular, no gateway network, no VPN, not
// IPv6-only, and a private IPv4 gateway.
bool local_hop_applies(const net::NetworkInterfaceInfo& info);

// Before probing: resets the state when the network changed (or the analysis does not apply),
// starts a run on `executor` when one is due, and gives this tick's modem probe, if any.
std::optional<ScheduledModem> schedule_local_hop(state::EngineState& engine,
    const std::shared_ptr<state::EngineState>& shared, const net::NetworkInterfaceInfo& info,
    std::uint16_t tick, const boost::asio::any_io_executor& executor, Instant now = MonotonicClock::now());

// After probing, for a tick that had a modem probe: the counters, the "modem" history and window,
// the fault, the router's WAN link check, and the record.
boost::asio::awaitable<ModemHop> finish_modem_hop(state::EngineState& engine,
    const std::shared_ptr<state::EngineState>& shared, const ScheduledModem& modem, const TickProbeResult& result,
    const TargetReading& gateway, const TargetReading& wan, const settings::ScoreCriteria& criteria,
    std::optional<Ipv4Address> router, const boost::asio::any_io_executor& executor, std::uint64_t now_ms,
    Instant now = MonotonicClock::now());

} // namespace vessa::monitor
