#include "desktop/setup.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "desktop/app_context.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::TestApp;

constexpr std::string_view kIdentifier = "com.tavrin.vessa";

// Each test runs in a process of its own, so pointing XDG_CONFIG_HOME at the test's folder is safe.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_home_ = folder_.path() / "deep" / "config";
        ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
        (void)app_.create_window(build_app_context().main_window);
    }

    std::expected<void, std::string> run_setup(std::vector<std::string> arguments, bool with_monitor = false)
    {
        SetupInputs inputs{kIdentifier, "0.9.98", std::move(arguments), &runtime_, false, with_monitor, with_monitor};
        return setup_app(app_, inputs, managed_);
    }

    std::filesystem::path data_dir() const { return config_home_ / kIdentifier; }

    vessa::test::TempDir folder_;
    std::filesystem::path config_home_;
    Runtime runtime_;
    TestApp app_;
    ManagedState managed_;
};

TEST_F(SetupTest, MakesTheFolderDatabasesAndStateAndShowsTheMainWindow)
{
    ASSERT_TRUE(run_setup({"vessa"}));
    EXPECT_TRUE(std::filesystem::is_directory(data_dir()));
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "history.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "game_servers.sqlite"));
    ASSERT_NE(managed_.engine, nullptr);
    const auto main = app_.test_window("main");
    EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));

    // Commands now find the engine state; the test runs as root, so the IPv4 ICMP client exists.
    auto mode = test::make_call("get_ping_mode", Json::object());
    ASSERT_TRUE(dispatch_command(app_, mode->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(mode->reply->wait());
    EXPECT_EQ(mode->reply->value(), Json("icmp"));
    auto settings = test::make_call("get_settings", Json::object());
    ASSERT_TRUE(dispatch_command(app_, settings->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(settings->reply->wait());
    EXPECT_FALSE(settings->reply->rejected());
    EXPECT_EQ(settings->reply->value()["widget"]["enabled"], false);
}

TEST_F(SetupTest, TheMonitorLoopStartsAndEveryTickReachesThePages)
{
    // The test's namespace has only loopback: the probes find no route and send nothing out.
    ASSERT_TRUE(run_setup({"vessa"}, true));
    const auto metrics_events = [&] {
        std::vector<Json> payloads;
        for (const auto& [name, payload] : app_.events()) {
            if (name == "vessa:metrics-update") {
                payloads.push_back(payload);
            }
        }
        return payloads;
    };
    ASSERT_TRUE(test::eventually([&] { return metrics_events().size() >= 2; }));
    // The loop belongs to the runtime: stop it before the application it reports to goes away.
    runtime_.stop();
    const Json first = metrics_events().front();
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"timestampMs", "gateway", "wan", "activeTarget", "vessaScore",
                        "networkInterface", "routerKind", "targets"}));
    EXPECT_EQ(first["wan"]["id"], "wan");
    EXPECT_EQ(first["activeTarget"]["id"], "wan");
    EXPECT_EQ(first["gateway"]["latencyMs"], nullptr);
    EXPECT_EQ(first["targets"].size(), 13u);
}

// The promotion refresh starts with setup: its first pass runs at once. The test namespace has no
// network, so the pass fails and records that beside the cache it would have written.
TEST_F(SetupTest, ThePromotionRefreshRunsItsFirstPassAtOnce)
{
    ASSERT_TRUE(run_setup({"vessa"}, true));
    const auto attempt = data_dir() / "promo-cache.attempt";
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(attempt) && std::filesystem::file_size(attempt) > 0; }));
    std::ifstream file(attempt);
    std::string time;
    std::string outcome;
    file >> time >> outcome;
    EXPECT_EQ(outcome, "fail");
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "promo-cache.json"));
}

TEST_F(SetupTest, MiniStartKeepsTheMainWindowHiddenAndTurnsTheWidgetOnInMemoryOnly)
{
    ASSERT_TRUE(run_setup({"vessa", "--mini"}));
    const auto main = app_.test_window("main");
    EXPECT_FALSE(main->is_visible());
    EXPECT_TRUE(main->operations().empty());
    auto settings = test::make_call("get_settings", Json::object());
    ASSERT_TRUE(dispatch_command(app_, settings->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(settings->reply->wait());
    EXPECT_EQ(settings->reply->value()["widget"]["enabled"], true);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "settings.json"));
}

TEST_F(SetupTest, LaunchAsWidgetInTheSettingsFileStartsAsTheWidget)
{
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "settings.json") << R"({"widget":{"launchAsWidget":true}})";
    ASSERT_TRUE(run_setup({"vessa"}));
    EXPECT_FALSE(app_.test_window("main")->is_visible());
}

TEST_F(SetupTest, FloatingWindowsOpenOverlayFirstAndAnnounceTheirSettings)
{
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "settings.json") << R"({"overlay":{"enabled":true},"widget":{"pinned":false}})";
    ASSERT_TRUE(run_setup({"vessa", "--mini"}));
    EXPECT_FALSE(app_.test_window("main")->is_visible());
    const auto events = app_.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "overlay:settings-changed");
    EXPECT_EQ(events[1].first, "widget:settings-changed");
    EXPECT_EQ(events[1].second["enabled"], true);
    const auto widget = app_.test_window("widget");
    ASSERT_NE(widget, nullptr);
    const auto& config = widget->config();
    EXPECT_EQ(config.title, "Vessa Widget");
    EXPECT_EQ(config.path, "/index.html");
    EXPECT_EQ(config.size, (platform::Size{280, 156}));
    EXPECT_EQ(config.position, (platform::Position{48, 48}));
    EXPECT_FALSE(config.decorations);
    EXPECT_TRUE(config.transparent);
    EXPECT_FALSE(config.resizable);
    EXPECT_FALSE(config.always_on_top);  // not pinned
    EXPECT_TRUE(widget->is_visible());
    const auto overlay = app_.test_window("overlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->config().title, "Vessa Overlay");
    EXPECT_EQ(overlay->config().size, (platform::Size{150, 56}));
    EXPECT_TRUE(overlay->config().always_on_top);

    // The widget commands through the dispatcher: a missing argument is refused before anything
    // changes; a valid one is saved and applied.
    auto missing = test::make_call("update_widget_settings", Json::object(), "widget");
    ASSERT_TRUE(dispatch_command(app_, missing->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(missing->reply->wait());
    EXPECT_TRUE(missing->reply->rejected());
    auto update = test::make_call("update_widget_settings",
        Json{{"widget", {{"enabled", false}, {"pinned", true}, {"launchAsWidget", false}, {"opacity", 0.5}}}}, "widget");
    ASSERT_TRUE(dispatch_command(app_, update->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(update->reply->wait());
    EXPECT_FALSE(update->reply->rejected()) << update->reply->value();
    EXPECT_EQ(update->reply->value(), Json(nullptr));
    EXPECT_FALSE(widget->is_visible());
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "settings.json"));
}

TEST_F(SetupTest, AFloatingWindowThatCannotOpenFailsSetup)
{
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "settings.json") << R"({"overlay":{"enabled":true}})";
    app_.fail_window_creation("no display for the overlay");
    const auto result = run_setup({"vessa"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no display for the overlay");
    EXPECT_TRUE(app_.test_window("main")->operations().empty());
}

TEST_F(SetupTest, AFileWhereTheFolderGoesFailsSetup)
{
    std::filesystem::create_directories(config_home_);
    std::ofstream(data_dir()) << "not a folder";
    const auto result = run_setup({"vessa"});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("couldn't create app data directory: ")) << result.error();
    EXPECT_GT(result.error().size(), std::string_view("couldn't create app data directory: ").size());
    // Nothing after the failing step ran.
    EXPECT_EQ(managed_.engine, nullptr);
    EXPECT_TRUE(app_.test_window("main")->operations().empty());
}

// The folder holds the user's targets, history and tool runs: other local users may not enter it,
// and a folder an older version left open is closed at the next start.
TEST_F(SetupTest, TheDataFolderIsPrivate)
{
    using std::filesystem::perms;
    const auto mode = [](const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & perms::all;
    };
    ASSERT_TRUE(run_setup({"vessa"}));
    EXPECT_EQ(mode(data_dir()), perms::owner_all);
    for (const char* file : {"history.sqlite", "game_servers.sqlite"}) {
        EXPECT_EQ(mode(data_dir() / file) & (perms::group_all | perms::others_all), perms::none) << file;
    }
}

TEST_F(SetupTest, AnOpenDataFolderIsClosedAtTheNextStart)
{
    using std::filesystem::perms;
    std::filesystem::create_directories(data_dir());
    std::filesystem::permissions(data_dir(), perms::owner_all | perms::group_read | perms::group_exec
        | perms::others_read | perms::others_exec);
    ASSERT_TRUE(run_setup({"vessa"}));
    EXPECT_EQ(std::filesystem::status(data_dir()).permissions() & perms::all, perms::owner_all);
}

TEST_F(SetupTest, TheDataFolderFollowsXdgConfigHome)
{
    EXPECT_EQ(app_data_dir(kIdentifier), data_dir());
}

} // namespace
} // namespace vessa::desktop

namespace vessa::desktop {
namespace {

// Forks before any runtime thread exists in this process: a child forked beside running threads
// may inherit a lock one of them held.
TEST(SetupWithoutIcmpTest, PingModeIsTheTcpFallbackWhenNoIcmpSocketMayBeOpened)
{
    vessa::test::TempDir folder;
    const std::string report = testing::run_in_child_network([&] {
        std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "1 0";
        if (!testing::drop_net_raw()) {
            return std::string("cannot drop CAP_NET_RAW");
        }
        ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
        std::string problem;
        {
            Runtime runtime;
            TestApp app;
            ManagedState managed;
            (void)app.create_window(build_app_context().main_window);
            SetupInputs inputs{kIdentifier, "0.9.98", {"vessa"}, &runtime, false};
            if (auto done = setup_app(app, inputs, managed); !done) {
                return "setup failed: " + done.error();
            }
            auto mode = test::make_call("get_ping_mode", Json::object());
            dispatch_command(app, mode->call, managed, command_table(), runtime.executor());
            if (!mode->reply->wait()) {
                problem = "no answer to get_ping_mode";
            } else if (mode->reply->value() != Json("tcp-fallback")) {
                problem = "ping mode " + mode->reply->value().dump();
            }
        }
        return problem;
    });
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace vessa::desktop
