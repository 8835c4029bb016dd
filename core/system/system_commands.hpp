// The system view's commands: a snapshot of CPU, memory and GPU, the busiest processes, and
// ending one of them.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/state/parts.hpp"

namespace vessa::system {
struct ProcessReading;
}

namespace vessa::state {
struct EngineState;
}

namespace vessa::system {

struct SystemSnapshot {
    std::optional<float> cpu_pct;                  // none when the system gives no reading
    std::vector<std::optional<float>> cpu_per_core;
    std::optional<std::uint64_t> mem_used_bytes;   // total - available, never below zero
    std::optional<std::uint64_t> mem_total_bytes;
    std::optional<state::GpuSnapshot> gpu;

    // cpuPct, cpuPerCore, memUsedBytes, memTotalBytes, gpu; each figure the system does not give
    // is null, and the keys are always written.
    json::Json to_json() const;
};

// Who asks to end processes: the program's real and effective user, whether it holds the right
// to signal any process (CAP_KILL), and its own id.
struct EndRights {
    std::uint32_t real_uid = 0;
    std::uint32_t effective_uid = 0;
    bool any_process = false;
    std::uint32_t self_pid = 0;

    // The program's own rights now.
    static EndRights own();
};

// Whether kill_process may end the process: never pid 0, init or the program itself; else with
// the right to signal any process, or when the process runs as the program's real or effective
// user. A process whose owner is unknown is not offered.
bool may_end(const system::ProcessReading& process, const EndRights& rights);

// One process as get_processes answers it: pid, name, cpuPct, memBytes, canEnd.
json::Json process_info_json(const system::ProcessReading& process, const EndRights& rights);

// Sorted by memory, largest first, when `sort_by` is exactly "memory", else by CPU (a NaN goes
// last); stable, so equal keys keep the reader's order; then the first `limit`.
void sort_and_cut_processes(std::vector<system::ProcessReading>& processes, std::string_view sort_by,
    std::uint32_t limit);

boost::asio::awaitable<std::expected<json::Json, std::string>> get_system_snapshot(
    std::shared_ptr<state::EngineState> state);

boost::asio::awaitable<json::Json> get_processes(std::shared_ptr<state::EngineState> state, std::string sort_by,
    std::uint32_t limit);

// Ends the process through a process descriptor. Refuses pid 0, pid 1 and the program's own id.
boost::asio::awaitable<std::expected<void, std::string>> kill_process(std::shared_ptr<state::EngineState> state,
    std::uint32_t pid);

} // namespace vessa::system
