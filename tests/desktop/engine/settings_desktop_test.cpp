#include "desktop/engine/settings.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "core/settings/settings_file.hpp"
#include "desktop/engine/load_engine_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::desktop {
namespace {

using settings::AppSettings;

// Points the configuration folder at a fresh temporary folder for one test.
class SettingsCommandsTest : public ::testing::Test {
protected:
    SettingsCommandsTest()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            old_config_ = old;
        }
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    ~SettingsCommandsTest() override
    {
        if (old_config_) {
            ::setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    std::filesystem::path file() const { return dir_.path() / "com.tavrin.vessa" / "settings.json"; }

    std::shared_ptr<state::EngineState> load()
    {
        return runtime_.block_on(load_engine_state({}, nullptr, nullptr, {}));
    }

    struct Events {
        std::mutex mutex;
        std::vector<std::pair<std::string, json::Json>> sent;
    };
    EventEmitter recorder(Events& events)
    {
        return [&events](std::string_view name, const json::Json& payload) {
            std::lock_guard lock(events.mutex);
            events.sent.emplace_back(std::string(name), payload);
        };
    }

    test::TempDir dir_;
    std::optional<std::string> old_config_;
    Runtime runtime_;
};

TEST_F(SettingsCommandsTest, PathIsTheConfigFolderOfTheApplication)
{
    EXPECT_EQ(settings_path().value(), file());
}

TEST_F(SettingsCommandsTest, MissingFileGivesDefaultsAndIsNotCreated)
{
    auto state = load();
    EXPECT_EQ(runtime_.block_on(get_settings(state)), settings::default_settings());
    EXPECT_FALSE(std::filesystem::exists(file().parent_path()));
}

TEST_F(SettingsCommandsTest, UpdateWritesFileThenStoresNormalisedAndAnnounces)
{
    auto state = load();
    runtime_.block_on([&]() -> boost::asio::awaitable<void> {
        co_await change_settings(state, [](AppSettings& s) { s.widget.x = 40.0; });
    }());

    AppSettings wanted;
    wanted.score_criteria = {settings::ScoreMode::custom, {153, 300, 30, 2}};
    wanted.custom_targets = {{"nas", "NAS", "10.0.0.5", true}};
    wanted.widget.enabled = true;  // ignored: the widget part changes only through its own commands
    wanted.overlay.opacity = 0.5f;
    Events events;
    ASSERT_TRUE(runtime_.block_on(update_settings(state, wanted, recorder(events))).has_value());

    const auto live = runtime_.block_on(get_settings(state));
    EXPECT_EQ(live.score_criteria.custom.ping_good_ms, 150.0);
    EXPECT_EQ(live.widget.x, 40.0);
    EXPECT_FALSE(live.widget.enabled);
    EXPECT_EQ(live.overlay.opacity, 0.85f);
    const auto in_file = settings::load_settings_file(file());
    EXPECT_EQ(in_file.score_criteria.custom.ping_good_ms, 153.0);
    EXPECT_EQ(in_file.widget, live.widget);
    EXPECT_EQ(in_file.custom_targets, wanted.custom_targets);

    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].first, "vessa:settings-changed");
    EXPECT_TRUE(events.sent[0].second.is_null());

    runtime_.block_on([&]() -> boost::asio::awaitable<void> {
        const auto targets = co_await state->targets.copy();
        EXPECT_EQ(targets.size(), 14u);
        auto histories = co_await state->histories.lock();
        EXPECT_TRUE(histories->contains("nas"));
    }());

    // Removing the target keeps its history; a restart reads the file as written.
    runtime_.block_on([&]() -> boost::asio::awaitable<void> {
        auto histories = co_await state->histories.lock();
        histories->at("nas").push({1, 2.0});
    }());
    ASSERT_TRUE(runtime_.block_on(update_settings(state, AppSettings{}, recorder(events))).has_value());
    runtime_.block_on([&]() -> boost::asio::awaitable<void> {
        const auto targets = co_await state->targets.copy();
        EXPECT_EQ(targets.size(), 13u);
        auto histories = co_await state->histories.lock();
        EXPECT_EQ(histories->at("nas").size(), 1u);
    }());
    auto restarted = load();
    EXPECT_EQ(runtime_.block_on(get_settings(restarted)).widget.x, 40.0);
}

TEST_F(SettingsCommandsTest, FailedSaveChangesNothingAndSendsNothing)
{
    auto state = load();
    std::ofstream(dir_.path() / "com.tavrin.vessa") << "a file where the folder should be";
    AppSettings wanted;
    wanted.hidden_groups = {"Games"};
    Events events;
    const auto result = runtime_.block_on(update_settings(state, wanted, recorder(events)));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("couldn't create settings directory: ")) << result.error();
    EXPECT_TRUE(events.sent.empty());
    EXPECT_EQ(runtime_.block_on(get_settings(state)), settings::default_settings());
}

// Window-position saves racing settings saves: every change survives, in memory and in the file.
TEST_F(SettingsCommandsTest, ConcurrentChangesAreAllKept)
{
    auto state = load();
    constexpr int kRounds = 25;
    std::vector<boost::asio::awaitable<void>> tasks;
    for (int i = 0; i < kRounds; ++i) {
        tasks.push_back([](std::shared_ptr<state::EngineState> s) -> boost::asio::awaitable<void> {
            co_await change_settings(s, [](AppSettings& settings) { settings.widget.x = settings.widget.x.value_or(0) + 1; });
        }(state));
        tasks.push_back([](std::shared_ptr<state::EngineState> s, int round) -> boost::asio::awaitable<void> {
            AppSettings wanted;
            wanted.speed_test_bytes = static_cast<std::uint64_t>(round);
            co_await update_settings(s, wanted, nullptr);
        }(state, i));
    }
    runtime_.block_on(run_all(std::move(tasks)));

    const auto live = runtime_.block_on(get_settings(state));
    EXPECT_EQ(live.widget.x, double(kRounds));
    EXPECT_EQ(settings::load_settings_file(file()), live);
}

// Records the events sent to every window; nothing else of the application is used.
class SettingsRecordingApp final : public platform::App {
public:
    void emit(std::string_view event, const json::Json& payload) override { sent.emplace_back(std::string(event), payload); }
    std::shared_ptr<platform::Window> window(std::string_view) override { return nullptr; }
    std::expected<std::shared_ptr<platform::Window>, std::string> create_window(const platform::WindowConfig&) override
    {
        return std::unexpected(std::string("no windows here"));
    }
    std::vector<platform::Monitor> monitors() const override { return {}; }
    std::optional<platform::Monitor> primary_monitor() const override { return std::nullopt; }
    void exit(int) override {}
    void run_on_main(std::function<void()> job) override { job(); }
    std::expected<void, std::string> open_url(std::string_view) override { return {}; }

    std::vector<std::pair<std::string, json::Json>> sent;
};

TEST_F(SettingsCommandsTest, CommandRowAnnouncesToEveryWindow)
{
    auto state = load();
    SettingsRecordingApp app;
    AppSettings wanted;
    wanted.hidden_groups = {"Games"};
    ASSERT_TRUE(runtime_.block_on(update_settings_command(state, app, wanted)).has_value());
    ASSERT_EQ(app.sent.size(), 1u);
    EXPECT_EQ(app.sent[0].first, "vessa:settings-changed");
    EXPECT_EQ(runtime_.block_on(get_settings(state)).hidden_groups, wanted.hidden_groups);
    EXPECT_EQ(json::compact(runtime_.block_on(get_settings(state)).to_json()).substr(0, 60),
        R"({"customTargets":[],"speedTestBytes":25000000,"hiddenGroups")");
}

TEST_F(SettingsCommandsTest, SystemPartsAreMadeOnceAndAbsentWhenRefused)
{
    int icmp_attempts = 0;
    std::shared_ptr<state::GpuSampleSlot> sampler_slot;
    SystemParts parts;
    // A process without permission for ICMP sockets: both makers give nothing.
    parts.make_icmp_v4 = [&] { ++icmp_attempts; return std::shared_ptr<IcmpClient>(); };
    parts.make_icmp_v6 = [&] { ++icmp_attempts; return std::shared_ptr<IcmpClient>(); };
    parts.start_gpu_sampler = [&](std::shared_ptr<state::GpuSampleSlot> slot) { sampler_slot = std::move(slot); };
    auto state = runtime_.block_on(load_engine_state({}, nullptr, nullptr, parts));
    EXPECT_EQ(icmp_attempts, 2);
    EXPECT_EQ(state->icmp_v4, nullptr);
    EXPECT_EQ(state->icmp_v6, nullptr);
    EXPECT_EQ(state::ping_mode(*state), "tcp-fallback");
    // The sampler writes into the very slot the state reads.
    ASSERT_EQ(sampler_slot, state->gpu_sample);
    sampler_slot->with([](auto& sample) { sample = state::GpuSnapshot{12.5f, 1024}; });
    const auto json = state->gpu_sample->with([](auto& sample) { return json::compact(sample->to_json()); });
    EXPECT_EQ(json, R"({"usagePct":12.5,"dedicatedMemBytes":1024})");
}

TEST_F(SettingsCommandsTest, StartReadsTheFileAndOpensTheDatabases)
{
    AppSettings saved;
    saved.custom_targets = {{"nas", "NAS", "10.0.0.5", true}};
    saved.widget.launch_as_widget = true;
    ASSERT_TRUE(settings::save_settings_file(file(), saved).has_value());

    const auto data = dir_.path() / "data";
    std::filesystem::create_directories(data);
    auto history = open_history_db(data);
    auto games = open_game_db(data);
    ASSERT_TRUE(history.has_value()) << history.error();
    ASSERT_TRUE(games.has_value()) << games.error();
    auto state = runtime_.block_on(load_engine_state({}, std::move(*history), std::move(*games), {}));
    EXPECT_EQ(runtime_.block_on(get_settings(state)), saved);
    ASSERT_NE(state->game_db, nullptr);
    {
        auto db = state->game_db->lock().value();
        auto count = db->prepare("SELECT count(*) FROM game_servers").value();
        ASSERT_TRUE(count.step().value());
        EXPECT_EQ(count.column_int64(0), 93);
    }
    runtime_.block_on([&]() -> boost::asio::awaitable<void> {
        auto histories = co_await state->histories.lock();
        EXPECT_EQ(histories->size(), 16u);
    }());

    std::ofstream(dir_.path() / "game_servers.sqlite") << std::string(2048, 'x');
    auto broken = open_game_db(dir_.path());
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), "file is not a database");
}

} // namespace
} // namespace vessa::desktop
