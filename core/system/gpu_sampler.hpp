// The GPU sampler: GPU load and GPU memory in use, from what the kernel's DRM drivers expose.
// Drivers that keep a busy percentage in sysfs (amdgpu: gpu_busy_percent, mem_info_vram_used)
// are read there; otherwise the per-client engine counters in /proc/<pid>/fdinfo (i915, amdgpu,
// msm, panfrost, ...) give the busy time of each engine between two samples. A machine whose
// drivers give neither has no GPU figures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/clock.hpp"
#include "core/state/parts.hpp"

namespace vessa::system {

// One DRM client as an fdinfo file describes it.
struct DrmClient {
    std::string id;                                   // device and client id: one client, however many descriptors
    std::map<std::string, std::uint64_t> engine_ns;   // busy nanoseconds per engine ("render", "video", ...)
    std::optional<std::uint64_t> vram_bytes;          // memory in the device's own RAM
};

// None when the text is not a DRM client's (no drm-client-id).
std::optional<DrmClient> parse_drm_fdinfo(std::string_view text);

class GpuSampler {
public:
    explicit GpuSampler(std::filesystem::path sys_root = "/sys", std::filesystem::path proc_root = "/proc",
        MonotonicNow now = MonotonicClock::now);

    // A reading now, or none while the machine gives nothing (and at the first fdinfo reading,
    // which only sets the baseline).
    std::optional<state::GpuSnapshot> sample();

private:
    std::optional<state::GpuSnapshot> from_sysfs() const;
    std::optional<state::GpuSnapshot> from_fdinfo();

    std::filesystem::path sys_root_;
    std::filesystem::path proc_root_;
    MonotonicNow now_;
    std::map<std::string, DrmClient> last_clients_;
    std::optional<Instant> last_read_;
    bool seen_engine_counters_ = false;
};

// Starts the sampler thread: a sample every 2 s into `slot` for the life of the process. A
// sample the machine cannot give leaves the last one in place.
void start_gpu_sampler(std::shared_ptr<state::GpuSampleSlot> slot);

} // namespace vessa::system
