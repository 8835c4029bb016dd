#include "core/state/engine_state.hpp"

namespace vessa::state {
namespace {

std::unordered_map<std::string, TargetHistory> start_histories(const std::vector<settings::ServiceTarget>& targets)
{
    std::unordered_map<std::string, TargetHistory> histories;
    histories.emplace("gateway", new_target_history());
    histories.emplace("wan", new_target_history());
    // An id that occurs twice (a custom target named like a built-in) gets one history.
    for (const auto& target : targets) {
        histories.insert_or_assign(target.id, new_target_history());
    }
    return histories;
}

} // namespace

EngineState::EngineState(EngineStateInputs inputs)
    : settings(inputs.settings),
      targets(settings::monitored_targets(inputs.settings)),
      histories(start_histories(settings::monitored_targets(inputs.settings))),
      active_target(std::string("wan")),
      network_interface(std::move(inputs.network_interface)),
      history_db(std::move(inputs.history_db)),
      game_db(std::move(inputs.game_db)),
      system_info(std::move(inputs.system_info)),
      gpu_sample(inputs.gpu_sample ? std::move(inputs.gpu_sample) : std::make_shared<GpuSampleSlot>()),
      icmp_v4(std::move(inputs.icmp_v4)),
      icmp_v6(std::move(inputs.icmp_v6))
{
}

std::string_view ping_mode(const EngineState& state)
{
    return state.icmp_v4 ? "icmp" : "tcp-fallback";
}

std::shared_ptr<EngineState> make_engine_state(EngineStateInputs inputs)
{
    return std::make_shared<EngineState>(std::move(inputs));
}

} // namespace vessa::state
