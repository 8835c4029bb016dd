#include "core/events/tool_event.hpp"

namespace vessa::events {
namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Clang 16 does not deduce aggregate bases by itself.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

json::Json finished_payload(const std::string& run_id, bool cancelled)
{
    json::Json object = json::Json::object();
    object["runId"] = run_id;
    object["cancelled"] = cancelled;
    return object;
}

} // namespace

const char* tool_event_name(const ToolEvent& event)
{
    return std::visit(Overloaded{
                          [](const PingProgress&) { return "tools:ping-progress"; },
                          [](const PingFinished&) { return "tools:ping-finished"; },
                          [](const TracerouteProgress&) { return "tools:traceroute-progress"; },
                          [](const TracerouteError&) { return "tools:traceroute-error"; },
                          [](const TracerouteFinished&) { return "tools:traceroute-finished"; },
                      },
        event);
}

json::Json tool_event_payload(const ToolEvent& event)
{
    return std::visit(Overloaded{
                          [](const PingProgress& progress) {
                              json::Json object = json::Json::object();
                              object["runId"] = progress.run_id;
                              object["probe"] = progress.probe;
                              return object;
                          },
                          [](const PingFinished& finished) {
                              return finished_payload(finished.run_id, finished.cancelled);
                          },
                          [](const TracerouteProgress& progress) {
                              json::Json object = json::Json::object();
                              object["runId"] = progress.run_id;
                              object["hop"] = progress.hop;
                              return object;
                          },
                          [](const TracerouteError& failure) {
                              json::Json object = json::Json::object();
                              object["runId"] = failure.run_id;
                              object["error"] = failure.error.to_json();
                              return object;
                          },
                          [](const TracerouteFinished& finished) {
                              return finished_payload(finished.run_id, finished.cancelled);
                          },
                      },
        event);
}

} // namespace vessa::events
