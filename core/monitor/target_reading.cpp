#include "core/monitor/target_reading.hpp"

namespace vessa::monitor {

const char* target_status_name(TargetStatus status)
{
    switch (status) {
    case TargetStatus::online: return "online";
    case TargetStatus::degraded: return "degraded";
    case TargetStatus::down: return "down";
    }
    return "down";
}

json::Json to_json(const TargetReading& reading)
{
    json::Json object = json::Json::object();
    object["id"] = reading.id;
    object["label"] = reading.label;
    object["ip"] = reading.ip;
    json::put_nullable(object, "latencyMs", reading.latency_ms);
    object["jitterMs"] = reading.jitter_ms;
    object["packetLossPct"] = reading.packet_loss_pct;
    object["status"] = target_status_name(reading.status);
    if (reading.unmeasurable) {
        object["unmeasurable"] = true;
    }
    return object;
}

} // namespace vessa::monitor
