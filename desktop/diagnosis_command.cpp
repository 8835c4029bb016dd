#include "desktop/diagnosis_command.hpp"

#include "core/common/clock.hpp"
#include "core/diagnosis/measure_connection.hpp"
#include "core/diagnosis/progress_events.hpp"
#include "core/diagnosis/report.hpp"
#include "core/diagnosis/rules.hpp"
#include "core/settings/score_criteria.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::desktop {

boost::asio::awaitable<json::Json> run_diagnostics(std::shared_ptr<state::EngineState> state, platform::App& app,
    std::string target_id)
{
    auto turn = co_await state->diagnosis_turn.lock();
    settings::ScoreCriteria criteria;
    {
        auto live = co_await state->settings.lock();
        criteria = settings::effective_score_criteria(live->score_criteria);
    }
    const auto thresholds = settings::score_thresholds(criteria);
    const auto emit = [&app](const json::Json& payload) {
        try {
            app.emit(kDiagnoseProgressEvent, payload);
        } catch (const std::exception&) {
            // A lost progress event never stops the diagnosis.
        }
    };
    diagnosis::DiagnosisProgress progress{
        .started = [emit](diagnosis::CheckId id) { emit(diagnosis::started_event(id)); },
        .finished = [emit](const diagnosis::CheckOutcome& outcome) { emit(diagnosis::finished_event(outcome)); },
    };
    auto measuring = diagnosis::measure_connection(std::nullopt, state, std::move(target_id), std::move(progress), true);
    const auto measurement = co_await std::move(measuring);
    const auto evaluation = diagnosis::evaluate_findings(measurement, thresholds, criteria.mode);
    co_return diagnosis::diagnosis_report(measurement, evaluation, now_unix_ms());
}

} // namespace vessa::desktop
