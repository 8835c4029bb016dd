#include "core/longrun/longrun_commands.hpp"

#include <boost/asio/this_coro.hpp>

#include "core/common/clock.hpp"
#include "core/json/strict_parse.hpp"
#include "core/longrun/longrun_config.hpp"
#include "core/longrun/longrun_task.hpp"
#include "core/longrun/open_sessions.hpp"
#include "core/longrun/running_test.hpp"
#include "core/longrun/session_store.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::longrun {

namespace {

namespace asio = boost::asio;

constexpr std::string_view kAlreadyRunning = "a long-run test is already running";

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

struct ValidTargets {
    std::vector<LongRunTarget> targets;
    json::Json records = json::Json::array();
};

asio::awaitable<Result<ValidTargets>> validate_targets(state::EngineState& state, const std::vector<TargetSpec>& specs)
{
    ValidTargets valid;
    for (const auto& spec : specs) {
        switch (key_kind(spec.key)) {
        case KeyKind::internet:
            valid.targets.push_back({spec.key, InternetTarget{}});
            valid.records.push_back(target_record(spec, "", ""));
            break;
        case KeyKind::router:
            valid.targets.push_back({spec.key, RouterTarget{}});
            valid.records.push_back(target_record(spec, "", ""));
            break;
        case KeyKind::host: {
            const std::string host = trimmed(spec.host);
            const auto address = co_await resolve_host(state.resolve_cache, host);
            if (!address) {
                co_return std::unexpected(VessaError::cannot_resolve(host));
            }
            valid.targets.push_back({spec.key, *address});
            valid.records.push_back(target_record(spec, host, address->to_string()));
            break;
        }
        case KeyKind::unknown:
            co_return std::unexpected(VessaError::unknown_target(spec.key));
        }
    }
    co_return valid;
}

std::shared_ptr<RunningTest> running_record(state::EngineState& state)
{
    return state.longrun.with([](const std::shared_ptr<RunningTest>& test) { return test; });
}

} // namespace

asio::awaitable<Result<json::Json>> longrun_start(std::shared_ptr<state::EngineState> state, std::string config_text)
{
    auto parsed = json::parse_strict(config_text);
    if (!parsed) {
        co_return std::unexpected(VessaError::internal("long-run config: " + parsed.error()));
    }
    auto config = Config::from_json(*parsed);
    if (!config) {
        co_return std::unexpected(VessaError::internal("long-run config: " + config.error()));
    }
    if (current_longrun_session(*state)) {
        co_return std::unexpected(VessaError::internal(std::string(kAlreadyRunning)));
    }
    if (config->targets.empty() || config->targets.size() > kMaxTargets) {
        co_return std::unexpected(VessaError::internal("long-run: no targets"));
    }
    const std::uint64_t interval_ms = clamp_interval_ms(config->interval_ms);
    const std::uint64_t duration_s = clamp_duration_s(config->duration_s);
    auto valid = co_await validate_targets(*state, config->targets);
    if (!valid) {
        co_return std::unexpected(std::move(valid.error()));
    }

    const auto executor = co_await asio::this_coro::executor;
    // The slot stays locked from the check to the new record, so two starts cannot both insert a
    // session; nothing in here waits on anything asynchronous.
    auto started = state->longrun.with([&](std::shared_ptr<RunningTest>& slot) -> Result<std::shared_ptr<RunningTest>> {
        if (slot && !slot->finished.load()) {
            return std::unexpected(VessaError::internal(std::string(kAlreadyRunning)));
        }
        (void)close_open_longrun_sessions(*state->history_db);
        NewSession session;
        session.started_at_ms = static_cast<std::int64_t>(now_unix_ms());
        session.interval_ms = interval_ms;
        session.duration_s = duration_s;
        session.targets = json::compact(valid->records);
        session.meta = json::compact(config->meta);
        auto id = insert_session(*state->history_db, session);
        if (!id) {
            return std::unexpected(VessaError::internal(id.error()));
        }
        auto test = std::make_shared<RunningTest>(*id);
        spawn_detached(executor, longrun_task(state, valid->targets, test, TaskSettings{interval_ms, duration_s}),
            "long-run test");
        slot = test;
        return test;
    });
    if (!started) {
        co_return std::unexpected(std::move(started.error()));
    }
    json::Json answer = json::Json::object();
    answer["session_id"] = (*started)->session_id;
    answer["targets"] = std::move(valid->records);
    co_return answer;
}

asio::awaitable<void> stop_longrun(std::shared_ptr<state::EngineState> state)
{
    const auto test = running_record(*state);
    if (!test) {
        co_return;
    }
    test->stop.set();
    co_await test->done.wait();
    state->longrun.with([&](std::shared_ptr<RunningTest>& slot) {
        if (slot == test) {
            slot.reset();
        }
    });
}

asio::awaitable<void> longrun_stop(std::shared_ptr<state::EngineState> state)
{
    co_await stop_longrun(std::move(state));
}

void flush_running_longrun(state::EngineState& state)
{
    if (const auto test = running_record(state)) {
        flush_longrun_samples(state, *test);
    }
}

asio::awaitable<std::expected<json::Json, std::string>> longrun_sessions(std::shared_ptr<state::EngineState> state)
{
    const auto running = current_longrun_session(*state);
    auto list = [state, running] { return list_sessions(*state->history_db, running); };
    co_return co_await run_blocking(std::move(list));
}

asio::awaitable<std::expected<json::Json, std::string>> longrun_samples(std::shared_ptr<state::EngineState> state,
    std::int64_t session_id, std::int64_t after_id, std::uint32_t limit)
{
    auto read = [state, session_id, after_id, limit] {
        flush_running_longrun(*state);
        return sample_page(*state->history_db, session_id, after_id, limit);
    };
    co_return co_await run_blocking(std::move(read));
}

asio::awaitable<std::expected<void, std::string>> longrun_set_summary(std::shared_ptr<state::EngineState> state,
    std::int64_t session_id, json::Json summary)
{
    auto store = [state, session_id, summary = std::move(summary)] {
        return set_summary(*state->history_db, session_id, summary);
    };
    co_return co_await run_blocking(std::move(store));
}

asio::awaitable<std::expected<void, std::string>> longrun_delete(std::shared_ptr<state::EngineState> state,
    std::int64_t session_id)
{
    if (current_longrun_session(*state) == session_id) {
        co_await stop_longrun(state);
    }
    co_return delete_session(*state->history_db, session_id);
}

} // namespace vessa::longrun
