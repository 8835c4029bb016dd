// EngineState: the engine's one shared state. Setup builds it once, shares it by reference
// counting with the framework (for commands) and the monitor task, and never rebuilds it.
//
// Each part has its own lock, of the kind its type shows; take one part's lock at a time and
// release it before taking the next. A plain lock is never held across a suspension point or
// while a file is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/localhop/local_hop_state.hpp"
#include "core/monitor/incident.hpp"
#include "core/monitor/target_reading.hpp"
#include "core/monitor/wan_follower.hpp"
#include "core/net/network_interface.hpp"
#include "core/runtime/cancel_flag.hpp"
#include "core/runtime/locked.hpp"
#include "core/settings/app_settings.hpp"
#include "core/state/parts.hpp"
#include "core/state/target_history.hpp"
#include "core/state/wake_signal.hpp"
#include "core/storage/locked_database.hpp"

namespace vessa {
class IcmpClient;
}
namespace vessa::system {
class SystemInfoReader;
}

namespace vessa::longrun {
struct RunningTest;
} // namespace vessa::longrun

namespace vessa::net {
struct PublicIpCacheEntry;
} // namespace vessa::net

namespace vessa::state {

// What `load_engine_state` is given besides the settings file.
struct EngineStateInputs {
    settings::AppSettings settings;
    net::NetworkInterfaceInfo network_interface;
    std::unique_ptr<storage::LockedDatabase> history_db;
    std::unique_ptr<storage::LockedDatabase> game_db;
    std::shared_ptr<IcmpClient> icmp_v4;  // null when it could not be created
    std::shared_ptr<IcmpClient> icmp_v6;
    std::shared_ptr<system::SystemInfoReader> system_info;
    std::shared_ptr<GpuSampleSlot> gpu_sample;  // a new empty slot when null
};

struct EngineState {
    explicit EngineState(EngineStateInputs inputs);
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    AsyncLocked<settings::AppSettings> settings;
    // Held by whoever changes the settings, from reading the live copy to publishing the change,
    // so two changes in quick succession (a widget toggle and a window-position save) cannot
    // overwrite each other, and saves of the file happen one at a time in change order.
    AsyncLocked<std::monostate> settings_change;
    // Held for a whole diagnosis: a second one waits its turn, so the progress events of two runs
    // never interleave and two speed tests never share the line.
    AsyncLocked<std::monostate> diagnosis_turn;
    AsyncLocked<std::vector<settings::ServiceTarget>> targets;
    AsyncLocked<std::unordered_map<std::string, TargetHistory>> histories;
    AsyncLocked<std::unordered_map<std::string, monitor::TargetReading>> readings;
    AsyncLocked<std::string> active_target;
    AsyncLocked<monitor::IncidentLog> incidents;
    AsyncLocked<std::unordered_map<std::string, CancelFlag>> tool_run_registry;
    AsyncLocked<std::unordered_map<std::string, ResolvedEntry>> resolve_cache;
    // Hosts whose system lookup is still out; shared with the lookup jobs on the blocking pool.
    const std::shared_ptr<PlainLocked<std::unordered_set<std::string>>> lookups_in_flight =
        std::make_shared<PlainLocked<std::unordered_set<std::string>>>();
    AsyncLocked<std::shared_ptr<const net::PublicIpCacheEntry>> public_ip_cache;  // null: absent
    AsyncLocked<net::NetworkInterfaceInfo> network_interface;
    AsyncLocked<std::unordered_map<std::string, std::uint32_t>> miss_counts;
    PlainLocked<std::unordered_map<std::string, RttWindow>> rtt_windows;
    AsyncLocked<AnswerRecord> router_answered;
    AsyncLocked<AnswerRecord> vpn_answered;
    PlainLocked<localhop::LocalHopState> local_hop;

    // Set here and never changed: the monitor runs every 1,000 ms and is never paused.
    const std::uint64_t interval_ms = 1'000;
    WakeSignal wake;
    const bool paused = false;
    std::atomic<std::uint32_t> wan_misses{0};
    // Which internet address the "wan" reading follows; only the tick changes it.
    PlainLocked<monitor::WanFollower> wan_follower;

    const std::unique_ptr<storage::LockedDatabase> history_db;
    const std::unique_ptr<storage::LockedDatabase> game_db;
    PlainLocked<std::shared_ptr<longrun::RunningTest>> longrun;  // null: no test recorded
    AsyncLocked<std::shared_ptr<system::SystemInfoReader>> system_info;
    const std::shared_ptr<GpuSampleSlot> gpu_sample;
    // Used without a lock of the state: each client takes concurrent echoes from many tasks.
    const std::shared_ptr<IcmpClient> icmp_v4;
    const std::shared_ptr<IcmpClient> icmp_v6;
};

// "icmp" when the IPv4 ICMP client exists, "tcp-fallback" otherwise.
std::string_view ping_mode(const EngineState& state);

// Builds the start-up state: the settings as given, a history for "gateway", "wan" and each
// monitored target (built-ins, then the user's own), active target "wan", everything else empty.
std::shared_ptr<EngineState> make_engine_state(EngineStateInputs inputs);

} // namespace vessa::state
