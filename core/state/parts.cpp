#include "core/state/parts.hpp"

namespace vessa::state {

json::Json GpuSnapshot::to_json() const
{
    json::Json object = json::Json::object();
    object["usagePct"] = json::float32(usage_pct);
    object["dedicatedMemBytes"] = dedicated_mem_bytes;
    return object;
}

} // namespace vessa::state
