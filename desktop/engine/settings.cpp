#include "desktop/engine/settings.hpp"

#include "core/runtime/blocking.hpp"
#include "core/settings/score_criteria.hpp"
#include "core/settings/settings_file.hpp"
#include "data/context/identity.hpp"
#include "platform/paths/user_folders.hpp"

namespace vessa::desktop {

std::expected<std::filesystem::path, std::string> settings_path()
{
    auto folder = platform::user_config_folder();
    if (!folder) {
        return std::unexpected("couldn't resolve app config directory: " + folder.error());
    }
    return *folder / data::kApplicationIdentifier / "settings.json";
}

boost::asio::awaitable<settings::AppSettings> load_settings()
{
    auto path = settings_path();
    if (!path) {
        co_return settings::default_settings();
    }
    // By reference: run_blocking always waits for the job to end.
    try {
        auto loaded = co_await run_blocking([&path] { return settings::load_settings_file(*path); });
        co_return loaded;
    } catch (const std::exception&) {
        co_return settings::default_settings();
    }
}

boost::asio::awaitable<std::expected<void, std::string>> save_settings(settings::AppSettings settings)
{
    auto path = settings_path();
    if (!path) {
        co_return std::unexpected(std::move(path.error()));
    }
    try {
        auto saved = co_await run_blocking([&path, &settings] { return settings::save_settings_file(*path, settings); });
        co_return saved;
    } catch (const std::exception&) {
        co_return std::unexpected(std::string("background task failed"));
    }
}

boost::asio::awaitable<settings::AppSettings> get_settings(std::shared_ptr<state::EngineState> state)
{
    auto copy = co_await state->settings.copy();
    co_return copy;
}

boost::asio::awaitable<std::expected<void, std::string>> update_settings(std::shared_ptr<state::EngineState> state,
    settings::AppSettings new_settings, EventEmitter emit)
{
    auto change = co_await state->settings_change.lock();
    {
        // The overlay and widget parts change only through their own commands.
        auto live = co_await state->settings.lock();
        new_settings.overlay = live->overlay;
        new_settings.widget = live->widget;
    }
    // The file keeps the thresholds as sent; the live copy holds them normalised.
    auto saved = co_await save_settings(new_settings);
    if (!saved) {
        co_return saved;
    }
    new_settings.score_criteria = settings::effective_score_criteria(new_settings.score_criteria);
    auto targets = settings::monitored_targets(new_settings);
    {
        auto histories = co_await state->histories.lock();
        for (const auto& target : targets) {
            if (!histories->contains(target.id)) {
                histories->emplace(target.id, state::new_target_history());
            }
        }
    }
    co_await state->targets.replace(std::move(targets));
    co_await state->settings.replace(std::move(new_settings));
    if (emit) {
        emit("vessa:settings-changed", nullptr);
    }
    co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::expected<void, std::string>> update_settings_command(std::shared_ptr<state::EngineState> state,
    platform::App& app, settings::AppSettings new_settings)
{
    auto emit = [&app](std::string_view event, const json::Json& payload) { app.emit(event, payload); };
    auto result = co_await update_settings(std::move(state), std::move(new_settings), std::move(emit));
    co_return result;
}

boost::asio::awaitable<SettingsChange> change_settings(std::shared_ptr<state::EngineState> state,
    std::function<void(settings::AppSettings&)> change)
{
    auto serialised = co_await state->settings_change.lock();
    settings::AppSettings changed;
    {
        auto live = co_await state->settings.lock();
        change(*live);
        changed = *live;
    }
    auto saved = co_await save_settings(changed);
    co_return SettingsChange{std::move(changed), std::move(saved)};
}

} // namespace vessa::desktop
