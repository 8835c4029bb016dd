// The /proc and DRM fdinfo readers: never crash, and what they accept is consistent (busy time
// within total time, a usage between 0 and 100 percent, a command name from inside the text).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/system/gpu_sampler.hpp"
#include "platform/system/proc_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vessa::platform;
    using namespace vessa::system;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto stat = parse_proc_stat(text);
    if (stat.all && stat.all->busy > stat.all->total) {
        __builtin_trap();
    }
    for (const auto& core : stat.cores) {
        if (core && stat.all) {
            const auto usage = cpu_usage_between(*core, *stat.all);
            if (usage && (*usage < 0.0f || *usage > 100.0f)) {
                __builtin_trap();
            }
        }
    }
    (void)parse_meminfo(text);
    if (const auto pid = parse_pid_stat(text); pid && text.find(pid->name) == std::string_view::npos) {
        __builtin_trap();
    }
    (void)parse_drm_fdinfo(text);
    return 0;
}
