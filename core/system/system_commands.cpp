#include "core/system/system_commands.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "core/runtime/blocking.hpp"
#include "core/state/engine_state.hpp"
#include "platform/process/capabilities.hpp"
#include "platform/system/process_handle.hpp"
#include "core/system/system_info_reader.hpp"

namespace vessa::system {

namespace {

namespace asio = boost::asio;

json::Json optional_float(const std::optional<float>& value)
{
    return value ? json::float32(*value) : json::Json(nullptr);
}

std::string no_such_process(std::uint32_t pid)
{
    return "no such process: " + std::to_string(pid);
}

std::string not_terminated(std::uint32_t pid)
{
    return "failed to terminate process " + std::to_string(pid) + " (it may require elevated permissions)";
}

// How long kill_process waits for the process to be gone, so that the list the page asks for
// next no longer shows it.
constexpr std::chrono::milliseconds kEndWait{1'000};

} // namespace

json::Json SystemSnapshot::to_json() const
{
    json::Json out = json::Json::object();
    out["cpuPct"] = optional_float(cpu_pct);
    json::Json cores = json::Json::array();
    for (const auto& core : cpu_per_core) {
        cores.push_back(optional_float(core));
    }
    out["cpuPerCore"] = std::move(cores);
    json::put_nullable(out, "memUsedBytes", mem_used_bytes);
    json::put_nullable(out, "memTotalBytes", mem_total_bytes);
    out["gpu"] = gpu ? gpu->to_json() : json::Json(nullptr);
    return out;
}

EndRights EndRights::own()
{
    // CAP_KILL is capability 5.
    constexpr std::uint64_t kCapKill = std::uint64_t{1} << 5;
    const auto sets = platform::own_capabilities();
    return EndRights{
        .real_uid = ::getuid(),
        .effective_uid = ::geteuid(),
        .any_process = sets && (sets->effective & kCapKill) != 0,
        .self_pid = static_cast<std::uint32_t>(::getpid()),
    };
}

bool may_end(const system::ProcessReading& process, const EndRights& rights)
{
    if (process.pid == 0 || process.pid == 1 || process.pid == rights.self_pid) {
        return false;
    }
    if (rights.any_process) {
        return true;
    }
    return process.owner_uid && (*process.owner_uid == rights.real_uid || *process.owner_uid == rights.effective_uid);
}

json::Json process_info_json(const system::ProcessReading& process, const EndRights& rights)
{
    json::Json out = json::Json::object();
    out["pid"] = process.pid;
    out["name"] = process.name;
    out["cpuPct"] = json::float32(process.cpu_pct);
    out["memBytes"] = process.mem_bytes;
    out["canEnd"] = may_end(process, rights);
    return out;
}

void sort_and_cut_processes(std::vector<system::ProcessReading>& processes, std::string_view sort_by,
    std::uint32_t limit)
{
    if (sort_by == "memory") {
        std::stable_sort(processes.begin(), processes.end(),
            [](const auto& a, const auto& b) { return a.mem_bytes > b.mem_bytes; });
    } else {
        // A NaN would make the order no ordering at all (equal to everything); it goes last.
        std::stable_sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) {
            if (std::isnan(a.cpu_pct) || std::isnan(b.cpu_pct)) {
                return !std::isnan(a.cpu_pct) && std::isnan(b.cpu_pct);
            }
            return a.cpu_pct > b.cpu_pct;
        });
    }
    if (processes.size() > limit) {
        processes.resize(limit);
    }
}

asio::awaitable<std::expected<json::Json, std::string>> get_system_snapshot(std::shared_ptr<state::EngineState> state)
{
    SystemSnapshot snapshot;
    {
        auto reader = co_await state->system_info.lock();
        if (*reader) {
            (*reader)->refresh_cpu();
            (*reader)->refresh_memory();
            snapshot.cpu_pct = (*reader)->global_cpu_usage();
            snapshot.cpu_per_core = (*reader)->per_core_usage();
            const auto total = (*reader)->total_memory();
            const auto available = (*reader)->available_memory();
            snapshot.mem_total_bytes = total;
            if (total && available) {
                snapshot.mem_used_bytes = *total > *available ? *total - *available : 0;
            }
        }
    }
    snapshot.gpu = state->gpu_sample->with([](const std::optional<state::GpuSnapshot>& sample) { return sample; });
    co_return snapshot.to_json();
}

asio::awaitable<json::Json> get_processes(std::shared_ptr<state::EngineState> state, std::string sort_by,
    std::uint32_t limit)
{
    std::vector<system::ProcessReading> processes;
    {
        auto reader = co_await state->system_info.lock();
        if (*reader) {
            (*reader)->refresh_processes();
            processes = (*reader)->processes();
        }
    }
    sort_and_cut_processes(processes, sort_by, limit);
    const EndRights rights = EndRights::own();
    json::Json list = json::Json::array();
    for (const auto& process : processes) {
        list.push_back(process_info_json(process, rights));
    }
    co_return list;
}

asio::awaitable<std::expected<void, std::string>> kill_process(std::shared_ptr<state::EngineState> state,
    std::uint32_t pid)
{
    if (pid == 0) {
        co_return std::unexpected(no_such_process(pid));
    }
    // Ending init takes the whole system down, ending ourselves ends the app that asked.
    if (pid == 1 || pid == static_cast<std::uint32_t>(::getpid())) {
        co_return std::unexpected(not_terminated(pid));
    }
    auto reader = co_await state->system_info.lock();
    // The descriptor is opened before the process is read, so the process the reader then finds
    // is the one the descriptor names (or the descriptor's process has ended and the kill fails).
    auto handle = platform::ProcessHandle::open(pid);
    const bool known = *reader ? (*reader)->refresh_process(pid) : handle.has_value();
    if (!known || !handle) {
        co_return std::unexpected(no_such_process(pid));
    }
    if (!handle->kill()) {
        co_return std::unexpected(not_terminated(pid));
    }
    auto wait = [handle = std::make_shared<platform::ProcessHandle>(std::move(*handle))] {
        return handle->wait_ended(kEndWait);
    };
    (void)co_await run_blocking(std::move(wait));
    co_return std::expected<void, std::string>{};
}

} // namespace vessa::system
