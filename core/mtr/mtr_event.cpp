#include "core/mtr/mtr_event.hpp"

namespace vessa::mtr {

json::Json mtr_event_to_json(const MtrEvent& event)
{
    json::Json out = json::Json::object();
    std::visit(
        [&out]<class E>(const E& value) {
            if constexpr (std::is_same_v<E, MtrStarted>) {
                out["event"] = "started";
                out["host"] = value.host;
                out["ip"] = value.ip.to_string();
            } else if constexpr (std::is_same_v<E, MtrUpdate>) {
                out["event"] = "update";
                out["round"] = value.round;
                json::Json hops = json::Json::array();
                for (const auto& hop : value.hops) {
                    hops.push_back(hop.to_json());
                }
                out["hops"] = std::move(hops);
                out["reached"] = value.reached;
                out["verdict"] = verdict_to_json(value.verdict);
            } else if constexpr (std::is_same_v<E, MtrError>) {
                out["event"] = "error";
                out["error"] = value.error.to_json();
            } else {
                out["event"] = "finished";
                out["cancelled"] = value.cancelled;
                out["rounds"] = value.rounds;
            }
        },
        event);
    return out;
}

void send_mtr_event(const MtrSink& sink, const MtrEvent& event)
{
    if (!sink.send(mtr_event_to_json(event))) {
        sink.cancel.cancel();
    }
}

} // namespace vessa::mtr
