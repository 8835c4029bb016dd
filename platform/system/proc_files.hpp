// Readers of the kernel's text files under /proc: CPU time counters, memory figures and one
// process's status line. Each reader takes the file's text and never fails loudly: a value it
// cannot read is absent, so a garbled or truncated file gives no figure instead of a wrong one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::platform {

// Clock ticks a CPU (or all of them) spent, from one "cpu" line of /proc/stat.
struct CpuTicks {
    std::uint64_t busy = 0;   // everything but idle and I/O wait
    std::uint64_t total = 0;  // user, nice, system, idle, iowait, irq, softirq, steal

    friend bool operator==(const CpuTicks&, const CpuTicks&) = default;
};

struct ProcStat {
    std::optional<CpuTicks> all;                // the "cpu" line
    std::vector<std::optional<CpuTicks>> cores; // "cpu0", "cpu1", ... in file order
};

ProcStat parse_proc_stat(std::string_view text);

// Usage in percent between two readings of the same counters; 0 when no time passed, none when
// the counters went backwards (a reset or a garbled file).
std::optional<float> cpu_usage_between(const CpuTicks& before, const CpuTicks& after);

struct MemInfo {
    std::optional<std::uint64_t> total_bytes;      // MemTotal
    std::optional<std::uint64_t> available_bytes;  // MemAvailable
};

MemInfo parse_meminfo(std::string_view text);

// What one process's /proc/<pid>/stat line gives.
struct PidStat {
    std::string name;             // the command name between the parentheses, as bytes
    std::uint64_t cpu_ticks = 0;  // user + system time
    std::uint64_t rss_pages = 0;  // resident set size
    std::uint64_t start_ticks = 0; // start time after boot: tells a reused id from its old owner
};

std::optional<PidStat> parse_pid_stat(std::string_view text);

} // namespace vessa::platform
