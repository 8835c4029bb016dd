// The system-information reader: CPU usage in total and per core, memory, and the running
// processes with their CPU usage and resident memory, read from /proc. CPU usage is measured
// between successive refreshes of one reader, so the engine keeps one for the life of the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/common/clock.hpp"
#include "platform/system/proc_files.hpp"

namespace vessa::system {

struct ProcessReading {
    std::uint32_t pid = 0;
    std::string name;  // valid UTF-8
    float cpu_pct = 0.0f;  // of one core, since the previous refresh; 0 on the first
    std::uint64_t mem_bytes = 0;
    // The user the process runs as, as /proc shows it (the owner of its folder: the effective
    // user, or root for a process that may not be inspected); none when it could not be read.
    std::optional<std::uint32_t> owner_uid;
};

class SystemInfoReader {
public:
    // `proc_root` is /proc, or a fixture tree in tests. Takes the first CPU and process readings,
    // so the first usage figures cover the time since the reader was made.
    explicit SystemInfoReader(std::filesystem::path proc_root = "/proc", MonotonicNow now = MonotonicClock::now);

    void refresh_cpu();
    void refresh_memory();

    // None when /proc/stat has no readable counters (or had none at the previous refresh).
    std::optional<float> global_cpu_usage() const { return global_usage_; }
    // One entry per logical core, in the kernel's order; an unreadable core is none.
    const std::vector<std::optional<float>>& per_core_usage() const { return core_usage_; }
    std::optional<std::uint64_t> total_memory() const { return memory_.total_bytes; }
    std::optional<std::uint64_t> available_memory() const { return memory_.available_bytes; }

    // Reads every process; processes that ended are dropped.
    void refresh_processes();
    // Reads one process; false (and dropped) when it does not exist any more.
    bool refresh_process(std::uint32_t pid);
    // The processes known after the last refresh, by ascending id.
    std::vector<ProcessReading> processes() const;
    std::optional<ProcessReading> process(std::uint32_t pid) const;

private:
    struct Known {
        platform::PidStat stat;
        Instant read_at;
        float cpu_pct = 0.0f;
        std::optional<std::uint32_t> owner_uid;
    };

    std::optional<Known> read_process(std::uint32_t pid, const Known* previous) const;
    ProcessReading reading_of(std::uint32_t pid, const Known& known) const;

    std::filesystem::path root_;
    MonotonicNow now_;
    double ticks_per_second_;
    std::uint64_t page_size_;

    platform::ProcStat last_stat_;
    std::optional<float> global_usage_;
    std::vector<std::optional<float>> core_usage_;
    platform::MemInfo memory_;
    std::map<std::uint32_t, Known> processes_;
};

// The whole text of a small kernel file (at most 1 MiB), or none when it cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

} // namespace vessa::system
