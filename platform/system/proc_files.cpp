#include "platform/system/proc_files.hpp"

#include <array>
#include <charconv>
#include <limits>

namespace vessa::platform {

namespace {

std::optional<std::uint64_t> parse_u64(std::string_view text)
{
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The white-space separated words of a line.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto start = line.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos) {
            break;
        }
        const auto end = line.find_first_of(" \t\r\n", start);
        found.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return found;
}

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b)
{
    if (a > std::numeric_limits<std::uint64_t>::max() - b) {
        return std::nullopt;
    }
    return a + b;
}

// user nice system idle iowait irq softirq steal: the first eight counters (guest time is already
// inside user time). Older kernels give fewer; at least the first four must be there.
std::optional<CpuTicks> cpu_ticks(const std::vector<std::string_view>& fields)
{
    if (fields.size() < 5) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    std::uint64_t idle = 0;
    for (std::size_t i = 1; i < fields.size() && i <= 8; ++i) {
        const auto value = parse_u64(fields[i]);
        if (!value) {
            return std::nullopt;
        }
        const auto sum = checked_add(total, *value);
        if (!sum) {
            return std::nullopt;
        }
        total = *sum;
        if (i == 4 || i == 5) {
            idle += *value;
        }
    }
    return CpuTicks{total - idle, total};
}

template <class Fn>
void for_each_line(std::string_view text, Fn&& fn)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        fn(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

} // namespace

ProcStat parse_proc_stat(std::string_view text)
{
    ProcStat stat;
    for_each_line(text, [&](std::string_view line) {
        if (!line.starts_with("cpu")) {
            return;
        }
        const auto fields = words(line);
        if (fields.empty()) {
            return;
        }
        if (fields[0] == "cpu") {
            stat.all = cpu_ticks(fields);
        } else if (parse_u64(fields[0].substr(3))) {
            stat.cores.push_back(cpu_ticks(fields));
        }
    });
    return stat;
}

std::optional<float> cpu_usage_between(const CpuTicks& before, const CpuTicks& after)
{
    if (after.total < before.total || after.busy < before.busy) {
        return std::nullopt;
    }
    const std::uint64_t total = after.total - before.total;
    const std::uint64_t busy = after.busy - before.busy;
    if (total == 0) {
        return 0.0f;
    }
    if (busy > total) {
        return std::nullopt;
    }
    return static_cast<float>(static_cast<double>(busy) * 100.0 / static_cast<double>(total));
}

MemInfo parse_meminfo(std::string_view text)
{
    MemInfo info;
    for_each_line(text, [&](std::string_view line) {
        const auto fields = words(line);
        if (fields.size() != 3 || fields[2] != "kB") {
            return;
        }
        const auto kib = parse_u64(fields[1]);
        const std::optional<std::uint64_t> bytes =
            kib && *kib <= std::numeric_limits<std::uint64_t>::max() / 1024 ? std::optional(*kib * 1024) : std::nullopt;
        if (fields[0] == "MemTotal:") {
            info.total_bytes = bytes;
        } else if (fields[0] == "MemAvailable:") {
            info.available_bytes = bytes;
        }
    });
    return info;
}

std::optional<PidStat> parse_pid_stat(std::string_view text)
{
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so it ends at the
    // last ')'.
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    const auto fields = words(text.substr(close + 1));
    // Field 3 of the line (state) is fields[0]; utime is field 14, stime 15, starttime 22, rss 24.
    constexpr std::size_t kUtime = 14 - 3;
    constexpr std::size_t kStime = 15 - 3;
    constexpr std::size_t kStart = 22 - 3;
    constexpr std::size_t kRss = 24 - 3;
    if (fields.size() <= kRss) {
        return std::nullopt;
    }
    const auto utime = parse_u64(fields[kUtime]);
    const auto stime = parse_u64(fields[kStime]);
    const auto start = parse_u64(fields[kStart]);
    // rss is signed in the kernel's format; a negative value is garbage here.
    const auto rss = parse_u64(fields[kRss]);
    if (!utime || !stime || !start || !rss) {
        return std::nullopt;
    }
    const auto cpu = checked_add(*utime, *stime);
    if (!cpu) {
        return std::nullopt;
    }
    PidStat stat;
    stat.name = std::string(text.substr(open + 1, close - open - 1));
    stat.cpu_ticks = *cpu;
    stat.rss_pages = *rss;
    stat.start_ticks = *start;
    return stat;
}

} // namespace vessa::platform
