// The long-run start request as the page sends it (JSON text): never crash; an accepted request
// names its targets and an interval that the limits then bring into range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json/strict_parse.hpp"
#include "core/longrun/longrun_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vessa::longrun;
    const auto parsed = vessa::json::parse_strict(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) {
        return 0;
    }
    const auto config = Config::from_json(*parsed);
    if (!config) {
        return 0;
    }
    const auto interval = clamp_interval_ms(config->interval_ms);
    if (interval < kMinIntervalMs || interval > kMaxIntervalMs || clamp_duration_s(config->duration_s) > kMaxDurationS) {
        __builtin_trap();
    }
    for (const auto& target : config->targets) {
        (void)key_kind(target.key);
        (void)target_record(target, target.host, "");
    }
    return 0;
}
