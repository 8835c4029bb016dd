#include "core/system/system_info_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/base/file_descriptor.hpp"
#include "core/common/utf8.hpp"

namespace vessa::system {

namespace {

constexpr std::size_t kMaxKernelFile = 1 << 20;

std::optional<std::uint32_t> pid_of(const std::string& name)
{
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || name.empty()) {
        return std::nullopt;
    }
    return pid;
}

} // namespace

std::optional<std::string> read_small_file(const std::filesystem::path& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    while (text.size() < kMaxKernelFile) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

SystemInfoReader::SystemInfoReader(std::filesystem::path proc_root, MonotonicNow now)
    : root_(std::move(proc_root)),
      now_(std::move(now)),
      ticks_per_second_(static_cast<double>(std::max(1L, ::sysconf(_SC_CLK_TCK)))),
      page_size_(static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_PAGESIZE))))
{
    refresh_cpu();
    refresh_processes();
}

void SystemInfoReader::refresh_cpu()
{
    const auto text = read_small_file(root_ / "stat");
    platform::ProcStat stat = text ? platform::parse_proc_stat(*text) : platform::ProcStat{};
    const auto usage = [](const std::optional<platform::CpuTicks>& before, const std::optional<platform::CpuTicks>& after) {
        // The first reading has nothing before it: no time has passed, so no load either.
        if (!after) {
            return std::optional<float>();
        }
        return platform::cpu_usage_between(before.value_or(*after), *after);
    };
    global_usage_ = usage(last_stat_.all, stat.all);
    core_usage_.clear();
    for (std::size_t i = 0; i < stat.cores.size(); ++i) {
        core_usage_.push_back(usage(i < last_stat_.cores.size() ? last_stat_.cores[i] : std::nullopt, stat.cores[i]));
    }
    last_stat_ = std::move(stat);
}

void SystemInfoReader::refresh_memory()
{
    const auto text = read_small_file(root_ / "meminfo");
    memory_ = text ? platform::parse_meminfo(*text) : platform::MemInfo{};
}

std::optional<SystemInfoReader::Known> SystemInfoReader::read_process(std::uint32_t pid, const Known* previous) const
{
    const auto text = read_small_file(root_ / std::to_string(pid) / "stat");
    if (!text) {
        return std::nullopt;
    }
    auto stat = platform::parse_pid_stat(*text);
    if (!stat) {
        return std::nullopt;
    }
    Known known{std::move(*stat), now_(), 0.0f, std::nullopt};
    struct ::stat folder{};
    if (::stat((root_ / std::to_string(pid)).c_str(), &folder) == 0) {
        known.owner_uid = folder.st_uid;
    }
    // A previous reading of another process that had the same id is no baseline.
    if (previous != nullptr && previous->stat.start_ticks == known.stat.start_ticks
        && known.stat.cpu_ticks >= previous->stat.cpu_ticks) {
        const double seconds = std::chrono::duration<double>(known.read_at - previous->read_at).count();
        if (seconds > 0.0) {
            const double ticks = static_cast<double>(known.stat.cpu_ticks - previous->stat.cpu_ticks);
            known.cpu_pct = static_cast<float>(ticks / ticks_per_second_ / seconds * 100.0);
        }
    }
    return known;
}

void SystemInfoReader::refresh_processes()
{
    std::map<std::uint32_t, Known> fresh;
    std::error_code error;
    for (std::filesystem::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        const auto pid = pid_of(it->path().filename().string());
        if (!pid) {
            continue;
        }
        const auto previous = processes_.find(*pid);
        if (auto known = read_process(*pid, previous == processes_.end() ? nullptr : &previous->second)) {
            fresh.emplace(*pid, std::move(*known));
        }
    }
    processes_ = std::move(fresh);
}

bool SystemInfoReader::refresh_process(std::uint32_t pid)
{
    const auto previous = processes_.find(pid);
    auto known = read_process(pid, previous == processes_.end() ? nullptr : &previous->second);
    if (!known) {
        processes_.erase(pid);
        return false;
    }
    processes_.insert_or_assign(pid, std::move(*known));
    return true;
}

ProcessReading SystemInfoReader::reading_of(std::uint32_t pid, const Known& known) const
{
    return ProcessReading{pid, utf8_lossy(known.stat.name), known.cpu_pct, known.stat.rss_pages * page_size_, known.owner_uid};
}

std::vector<ProcessReading> SystemInfoReader::processes() const
{
    std::vector<ProcessReading> all;
    all.reserve(processes_.size());
    for (const auto& [pid, known] : processes_) {
        all.push_back(reading_of(pid, known));
    }
    return all;
}

std::optional<ProcessReading> SystemInfoReader::process(std::uint32_t pid) const
{
    const auto found = processes_.find(pid);
    if (found == processes_.end()) {
        return std::nullopt;
    }
    return reading_of(pid, found->second);
}

} // namespace vessa::system
