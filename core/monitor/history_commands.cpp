#include "core/monitor/history_commands.hpp"

#include "core/common/clock.hpp"
#include "core/monitor/health_score.hpp"
#include "core/monitor/incident_log.hpp"
#include "core/settings/score_criteria.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::monitor {

json::Decoded<HistoryRange> HistoryRange::from_json(const json::Json& value)
{
    if (!value.is_string()) {
        return std::unexpected(json::invalid_type(value, "enum HistoryRange"));
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text == "1m") {
        return HistoryRange{60};
    }
    if (text == "5m") {
        return HistoryRange{300};
    }
    if (text == "1h") {
        return HistoryRange{3'600};
    }
    if (text == "24h") {
        return HistoryRange{86'400};
    }
    return std::unexpected(json::unknown_variant(text, {"1m", "5m", "1h", "24h"}));
}

json::Json HistoryPoint::to_json() const
{
    json::Json object = json::Json::object();
    object["timestampMs"] = timestamp_ms;
    json::put_nullable(object, "latencyMs", latency_ms);
    return object;
}

boost::asio::awaitable<Result<std::vector<state::Sample>>> samples_in_range(state::EngineState& engine,
    std::string target_id, HistoryRange range, std::uint64_t now_ms)
{
    const std::uint64_t window_ms = range.seconds * 1'000;
    const std::uint64_t cutoff = now_ms > window_ms ? now_ms - window_ms : 0;
    auto histories = co_await engine.histories.lock();
    const auto found = histories->find(target_id);
    if (found == histories->end()) {
        co_return std::unexpected(VessaError::unknown_target(std::move(target_id)));
    }
    std::vector<state::Sample> samples;
    found->second.for_each([&](const state::Sample& sample) {
        if (sample.timestamp_ms >= cutoff) {
            samples.push_back(sample);
        }
    });
    co_return samples;
}

boost::asio::awaitable<Result<std::vector<HistoryPoint>>> history_at(state::EngineState& engine,
    std::string target_id, HistoryRange range, std::uint64_t now_ms)
{
    auto samples = co_await samples_in_range(engine, std::move(target_id), range, now_ms);
    if (!samples) {
        co_return std::unexpected(std::move(samples.error()));
    }
    std::vector<HistoryPoint> points;
    points.reserve(samples->size());
    for (const auto& sample : *samples) {
        points.push_back(HistoryPoint{sample.timestamp_ms, sample.latency_ms});
    }
    co_return points;
}

boost::asio::awaitable<Result<VessaScore>> range_score_at(state::EngineState& engine, std::string target_id,
    HistoryRange range, std::uint64_t now_ms)
{
    auto samples = co_await samples_in_range(engine, std::move(target_id), range, now_ms);
    if (!samples) {
        co_return std::unexpected(std::move(samples.error()));
    }
    // Taken after the history lock is released: the two are never held together.
    settings::ScoreCriteria criteria;
    {
        auto live = co_await engine.settings.lock();
        criteria = settings::effective_score_criteria(live->score_criteria);
    }
    co_return compute_score(criteria, mean_latency(*samples), compute_jitter(*samples), loss_pct(*samples));
}

boost::asio::awaitable<std::vector<settings::ServiceTarget>> get_service_targets(
    std::shared_ptr<state::EngineState> engine)
{
    co_return co_await engine->targets.copy();
}

boost::asio::awaitable<std::nullptr_t> set_active_target(std::shared_ptr<state::EngineState> engine,
    std::string target_id)
{
    co_await engine->active_target.replace(std::move(target_id));
    co_return nullptr;
}

boost::asio::awaitable<Result<std::vector<HistoryPoint>>> get_history(std::shared_ptr<state::EngineState> engine,
    std::string target_id, HistoryRange range)
{
    co_return co_await history_at(*engine, std::move(target_id), range, now_unix_ms());
}

boost::asio::awaitable<Result<VessaScore>> get_range_score(std::shared_ptr<state::EngineState> engine,
    std::string target_id, HistoryRange range)
{
    co_return co_await range_score_at(*engine, std::move(target_id), range, now_unix_ms());
}

boost::asio::awaitable<json::Json> get_incidents(std::shared_ptr<state::EngineState> engine)
{
    std::deque<Incident> log;
    {
        auto locked = co_await engine->incidents.lock();
        log = locked->entries;
    }
    json::Json list = json::Json::array();
    for (const auto& incident : log) {
        list.push_back(to_json(incident));
    }
    co_return list;
}

boost::asio::awaitable<std::nullptr_t> clear_incidents(std::shared_ptr<state::EngineState> engine)
{
    auto log = co_await engine->incidents.lock();
    clear_incident_log(*log);
    co_return nullptr;
}

boost::asio::awaitable<std::expected<std::string, std::string>> incidents_to_csv(
    std::shared_ptr<state::EngineState> engine)
{
    auto log = co_await engine->incidents.lock();
    co_return incidents_csv(log->entries);
}

} // namespace vessa::monitor
