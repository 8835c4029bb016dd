#include "core/toolruns/tool_events.hpp"

namespace vessa {
namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

json::Json finished(const std::string& run_id, bool cancelled)
{
    json::Json payload = json::Json::object();
    payload["runId"] = run_id;
    payload["cancelled"] = cancelled;
    return payload;
}

} // namespace

json::Json ManualPingProbe::to_json() const
{
    json::Json object = json::Json::object();
    object["sequence"] = sequence;
    object["timestampMs"] = timestamp_ms;
    json::put_nullable(object, "latencyMs", latency_ms);
    json::put_if(object, "ttl", ttl);
    json::put_if(object, "bytes", bytes);
    json::put_if(object, "from", from);
    json::put_if(object, "error", error);
    json::put_if(object, "mtu", mtu);
    json::put_if(object, "method", method);
    return object;
}

json::Json ToolRunHandle::to_json() const
{
    json::Json object = json::Json::object();
    object["runId"] = run_id;
    object["resolvedIp"] = resolved_ip;
    return object;
}

std::string_view tool_event_name(const ToolEvent& event)
{
    return std::visit(Overloaded{
                          [](const PingProgress&) { return std::string_view("tools:ping-progress"); },
                          [](const PingFinished&) { return std::string_view("tools:ping-finished"); },
                          [](const TracerouteProgress&) { return std::string_view("tools:traceroute-progress"); },
                          [](const TracerouteError&) { return std::string_view("tools:traceroute-error"); },
                          [](const TracerouteFinished&) { return std::string_view("tools:traceroute-finished"); },
                      },
        event);
}

json::Json tool_event_payload(const ToolEvent& event)
{
    return std::visit(Overloaded{
                          [](const PingProgress& progress) {
                              json::Json payload = json::Json::object();
                              payload["runId"] = progress.run_id;
                              payload["probe"] = progress.probe.to_json();
                              return payload;
                          },
                          [](const PingFinished& end) { return finished(end.run_id, end.cancelled); },
                          [](const TracerouteProgress& progress) {
                              json::Json payload = json::Json::object();
                              payload["runId"] = progress.run_id;
                              payload["hop"] = progress.hop.to_json();
                              return payload;
                          },
                          [](const TracerouteError& failure) {
                              json::Json payload = json::Json::object();
                              payload["runId"] = failure.run_id;
                              payload["error"] = failure.error.to_json();
                              return payload;
                          },
                          [](const TracerouteFinished& end) { return finished(end.run_id, end.cancelled); },
                      },
        event);
}

} // namespace vessa
