#include "core/system/gpu_sampler.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <thread>

#include "core/system/system_info_reader.hpp"

namespace vessa::system {

namespace {

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::uint64_t> leading_u64(std::string_view text, std::string_view* rest = nullptr)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    if (rest != nullptr) {
        *rest = trim(std::string_view(end, static_cast<std::size_t>(text.data() + text.size() - end)));
    }
    return value;
}

// "1234 KiB", "5 MiB", "7" (bytes) as bytes.
std::optional<std::uint64_t> memory_bytes(std::string_view value)
{
    std::string_view unit;
    const auto number = leading_u64(value, &unit);
    if (!number) {
        return std::nullopt;
    }
    std::uint64_t scale = 1;
    if (unit == "KiB") {
        scale = 1024;
    } else if (unit == "MiB") {
        scale = 1024 * 1024;
    } else if (unit == "GiB") {
        scale = 1024ULL * 1024 * 1024;
    } else if (!unit.empty()) {
        return std::nullopt;
    }
    if (*number > UINT64_MAX / scale) {
        return std::nullopt;
    }
    return *number * scale;
}

std::optional<std::uint64_t> read_number_file(const std::filesystem::path& path)
{
    const auto text = read_small_file(path);
    if (!text) {
        return std::nullopt;
    }
    std::string_view rest;
    const auto value = leading_u64(trim(*text), &rest);
    return value && rest.empty() ? value : std::nullopt;
}

// The cards under /sys/class/drm ("card0", not the connectors "card0-HDMI-A-1").
std::vector<std::filesystem::path> drm_cards(const std::filesystem::path& sys_root)
{
    std::vector<std::filesystem::path> cards;
    std::error_code error;
    for (std::filesystem::directory_iterator it(sys_root / "class" / "drm", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("card") && name.size() > 4
            && std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            cards.push_back(it->path());
        }
    }
    std::sort(cards.begin(), cards.end());
    return cards;
}

} // namespace

std::optional<DrmClient> parse_drm_fdinfo(std::string_view text)
{
    DrmClient client;
    std::string device;
    std::string client_id;
    std::uint64_t vram = 0;
    bool has_vram = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (key == "drm-client-id") {
            client_id = value;
        } else if (key == "drm-pdev") {
            device = value;
        } else if (key.starts_with("drm-engine-") && !key.starts_with("drm-engine-capacity-")) {
            std::string_view unit;
            const auto ns = leading_u64(value, &unit);
            if (ns && unit == "ns") {
                client.engine_ns[std::string(key.substr(11))] = *ns;
            }
        } else if (key == "drm-memory-vram" || key == "drm-total-vram") {
            // Newer kernels write both; they give the same figure, so the first one counts.
            if (const auto bytes = memory_bytes(value); bytes && !has_vram) {
                vram = *bytes;
                has_vram = true;
            }
        }
    }
    if (client_id.empty()) {
        return std::nullopt;
    }
    client.id = device + "/" + client_id;
    if (has_vram) {
        client.vram_bytes = vram;
    }
    return client;
}

GpuSampler::GpuSampler(std::filesystem::path sys_root, std::filesystem::path proc_root, MonotonicNow now)
    : sys_root_(std::move(sys_root)), proc_root_(std::move(proc_root)), now_(std::move(now))
{
}

std::optional<state::GpuSnapshot> GpuSampler::sample()
{
    if (auto sysfs = from_sysfs()) {
        return sysfs;
    }
    return from_fdinfo();
}

std::optional<state::GpuSnapshot> GpuSampler::from_sysfs() const
{
    std::optional<std::uint64_t> busy;
    std::uint64_t vram = 0;
    for (const auto& card : drm_cards(sys_root_)) {
        if (const auto percent = read_number_file(card / "device" / "gpu_busy_percent"); percent && *percent <= 100) {
            busy = std::max(busy.value_or(0), *percent);
            vram += read_number_file(card / "device" / "mem_info_vram_used").value_or(0);
        }
    }
    if (!busy) {
        return std::nullopt;
    }
    return state::GpuSnapshot{static_cast<float>(*busy), vram};
}

std::optional<state::GpuSnapshot> GpuSampler::from_fdinfo()
{
    if (drm_cards(sys_root_).empty()) {
        return std::nullopt;
    }
    std::map<std::string, DrmClient> clients;
    std::error_code error;
    for (std::filesystem::directory_iterator process(proc_root_, error), end; !error && process != end;
         process.increment(error)) {
        std::error_code fd_error;
        for (std::filesystem::directory_iterator fd(process->path() / "fd", fd_error), fd_end; !fd_error && fd != fd_end;
             fd.increment(fd_error)) {
            // Only descriptors of a DRM device node are worth reading.
            std::error_code link_error;
            const auto target = std::filesystem::read_symlink(fd->path(), link_error);
            if (link_error || !target.string().starts_with("/dev/dri/")) {
                continue;
            }
            const auto text = read_small_file(process->path() / "fdinfo" / fd->path().filename());
            if (!text) {
                continue;
            }
            if (auto client = parse_drm_fdinfo(*text)) {
                clients.try_emplace(client->id, std::move(*client));
            }
        }
    }
    const Instant read_at = now_();
    std::map<std::string, std::uint64_t> busy_ns;
    std::uint64_t vram = 0;
    for (const auto& [id, client] : clients) {
        seen_engine_counters_ = seen_engine_counters_ || !client.engine_ns.empty();
        vram += client.vram_bytes.value_or(0);
        const auto before = last_clients_.find(id);
        for (const auto& [engine, ns] : client.engine_ns) {
            std::uint64_t previous = ns;  // a new client counts from now
            if (before != last_clients_.end()) {
                if (const auto was = before->second.engine_ns.find(engine); was != before->second.engine_ns.end()) {
                    previous = std::min(was->second, ns);
                }
            }
            busy_ns[engine] += ns - previous;
        }
    }
    const auto last_read = last_read_;
    last_clients_ = std::move(clients);
    last_read_ = read_at;
    if (!seen_engine_counters_ || !last_read) {
        return std::nullopt;
    }
    const double elapsed_ns = std::chrono::duration<double, std::nano>(read_at - *last_read).count();
    if (elapsed_ns <= 0.0) {
        return std::nullopt;
    }
    double busiest = 0.0;
    for (const auto& [engine, ns] : busy_ns) {
        busiest = std::max(busiest, static_cast<double>(ns) * 100.0 / elapsed_ns);
    }
    // One decimal, at most 100: counters sampled a moment apart can overshoot slightly.
    const double percent = std::round(std::min(busiest, 100.0) * 10.0) / 10.0;
    return state::GpuSnapshot{static_cast<float>(percent), vram};
}

void start_gpu_sampler(std::shared_ptr<state::GpuSampleSlot> slot)
{
    std::thread([slot = std::move(slot)] {
        GpuSampler sampler;
        for (;;) {
            if (auto reading = sampler.sample()) {
                slot->with([&](std::optional<state::GpuSnapshot>& latest) { latest = *reading; });
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }).detach();
}

} // namespace vessa::system
