// The floating windows for real: GTK windows under Xvfb, the settings file in a temporary
// configuration folder, the engine's tasks on a runtime of their own.
#include "desktop/engine/floating.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/random.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/settings/settings_file.hpp"
#include "desktop/engine/load_engine_state.hpp"
#include "desktop/engine/settings.hpp"
#include "desktop/engine/tray.hpp"
#include "desktop/gui/gtk_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;
using settings::AppSettings;

using test::eventually;

// The running application, with every event it sends recorded.
class RecordingApp final : public platform::App {
public:
    explicit RecordingApp(platform::App& real) : real_(real) {}

    void emit(std::string_view event, const json::Json& payload) override
    {
        {
            std::lock_guard lock(mutex_);
            sent_.emplace_back(std::string(event), json::compact(payload));
        }
        real_.emit(event, payload);
    }
    std::shared_ptr<platform::Window> window(std::string_view label) override { return real_.window(label); }
    std::expected<std::shared_ptr<platform::Window>, std::string> create_window(const platform::WindowConfig& config) override
    {
        return real_.create_window(config);
    }
    std::vector<platform::Monitor> monitors() const override { return real_.monitors(); }
    std::optional<platform::Monitor> primary_monitor() const override { return real_.primary_monitor(); }
    void exit(int code) override { real_.exit(code); }
    void run_on_main(std::function<void()> job) override { real_.run_on_main(std::move(job)); }
    std::expected<void, std::string> open_url(std::string_view url) override { return real_.open_url(url); }

    std::vector<std::pair<std::string, std::string>> sent() const
    {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    void forget()
    {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }

private:
    platform::App& real_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> sent_;
};

// Counts finished writes of settings.json (written aside, then renamed into place).
class SettingsWrites {
public:
    explicit SettingsWrites(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        std::filesystem::create_directories(folder);
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~SettingsWrites() { ::close(fd_); }

    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) {
                return count_;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string_view(event->name) == "settings.json") {
                    ++count_;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
    int count_ = 0;
};

class FloatingWindowsTest : public ::testing::Test {
protected:
    FloatingWindowsTest()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            old_config_ = old;
        }
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    ~FloatingWindowsTest() override
    {
        runtime_.stop();
        if (old_config_) {
            ::setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    std::filesystem::path file() const { return dir_.path() / "com.tavrin.vessa" / "settings.json"; }

    void start_with(const AppSettings& saved)
    {
        ASSERT_TRUE(settings::save_settings_file(file(), saved).has_value());
        state_ = runtime_.block_on(load_engine_state({}, nullptr, nullptr, {}));
    }

    AppSettings live() { return runtime_.block_on(get_settings(state_)); }
    AppSettings in_file() { return settings::load_settings_file(file()); }

    template <class T>
    T await(boost::asio::awaitable<T> task)
    {
        return runtime_.block_on(std::move(task));
    }

    // Runs the event loop with a hidden "main" window (when asked) and `scenario` on a thread of
    // its own; the loop ends when the scenario returns.
    void run(const std::function<void(RecordingApp&)>& scenario, bool with_main = true)
    {
        platform::FrameworkConfig config;
        config.application_id = "org.vessa.FloatingTest" + std::to_string(random_u64() % 1000000000);
        config.arguments = {"vessa"};
        config.find_asset = [](std::string_view path) -> std::optional<platform::PageAsset> {
            if (path == "/index.html") {
                return platform::PageAsset{"text/html", "<!doctype html><html><body>floating</body></html>"};
            }
            return std::nullopt;
        };
        if (with_main) {
            config.windows.push_back(platform::WindowConfig{.label = "main", .title = "Vessa", .visible = true});
        }
        std::thread worker;
        platform::App* running = nullptr;
        config.setup = [&](platform::App& app) -> std::expected<void, std::string> {
            running = &app;
            worker = std::thread([&app, &scenario] {
                RecordingApp recording(app);
                scenario(recording);
                app.exit(0);
            });
            return {};
        };
        config.on_window_event = [this](platform::App&, platform::Window& window, const platform::WindowEvent& event) {
            on_window_event(window, event, state_, runtime_.executor());
        };
        const guint watchdog = g_timeout_add_seconds(test::kPageWatchdogSeconds, [](gpointer data) -> gboolean {
            if (auto* app = *static_cast<platform::App**>(data)) {
                app->exit(9);
            }
            return G_SOURCE_REMOVE;
        }, &running);
        const int code = platform::run_framework(std::move(config));
        g_source_remove(watchdog);
        if (worker.joinable()) {
            worker.join();
        }
        EXPECT_EQ(code, 0);
    }

    test::TempDir dir_;
    std::optional<std::string> old_config_;
    Runtime runtime_;
    std::shared_ptr<state::EngineState> state_;
};

std::optional<platform::Position> position_of(platform::App& app, std::string_view label)
{
    auto window = app.window(label);
    return window ? window->outer_position() : std::nullopt;
}

TEST_F(FloatingWindowsTest, OpensAtTheSavedSpotAndSavesTheLastMoveOnce)
{
    AppSettings saved;
    saved.widget.enabled = true;
    saved.widget.x = 100;
    saved.widget.y = 120;
    start_with(saved);
    run([&](RecordingApp& app) {
        // Watched from before the window opens: opening it is its first move, and the save of that
        // move lands half a second later or, on a busy machine, whenever it gets its turn.
        SettingsWrites writes(file().parent_path());
        ASSERT_TRUE(apply_widget_settings(app, live().widget).has_value());
        ASSERT_TRUE(eventually([&] { return position_of(app, "widget") == platform::Position{100, 120}; }))
            << position_of(app, "widget").value_or(platform::Position{-1, -1}).x;
        auto widget = app.window("widget");
        EXPECT_TRUE(widget->is_visible());
        EXPECT_EQ(widget->outer_size(), (platform::Size{280, 156}));
        ASSERT_EQ(app.sent().size(), 1u);
        EXPECT_EQ(app.sent()[0].first, "widget:settings-changed");
        EXPECT_EQ(app.sent()[0].second, json::compact(live().widget.to_json()));

        // The opening move is saved once, at the saved spot; the drag's writes are counted after it.
        ASSERT_TRUE(eventually([&] { return writes.count() == 1; }));
        EXPECT_EQ(in_file().widget.x, 100.0);

        // A drag: three moves in quick succession, saved once, with the last spot, after a pause.
        const auto moves_before = window_move_counter(FloatingWindow::widget).load();
        for (int step = 1; step <= 3; ++step) {
            widget->set_position({100 + 50 * step, 120 + 10 * step});
            std::this_thread::sleep_for(60ms);
        }
        EXPECT_TRUE(eventually([&] { return position_of(app, "widget") == platform::Position{250, 150}; }));
        // The window's spot changes at once, its configure events come when the display server sends
        // them; a busy one may also merge moves that come close together into one.
        EXPECT_TRUE(eventually([&] { return window_move_counter(FloatingWindow::widget).load() > moves_before; }));
        EXPECT_LE(window_move_counter(FloatingWindow::widget).load(), moves_before + 3);
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(writes.count(), 1) << "saved before the pause";
        EXPECT_TRUE(eventually([&] { return in_file().widget.x == 250.0; }));
        std::this_thread::sleep_for(700ms);
        EXPECT_EQ(writes.count(), 2);
        EXPECT_EQ(in_file().widget.y, 150.0);
        EXPECT_EQ(live().widget.x, 250.0);
        // The save sends nothing.
        EXPECT_EQ(app.sent().size(), 1u);

        // The far-off spot of a minimised window is not a move. Given on the main thread, where the
        // window's own events come from, so that a configure event of the drag that a busy display
        // server delivers only now cannot land between the two counts.
        auto counts = std::make_shared<std::promise<std::pair<std::uint64_t, std::uint64_t>>>();
        auto counted = counts->get_future();
        app.run_on_main([counts, widget, state = state_, executor = runtime_.executor()] {
            const auto before = window_move_counter(FloatingWindow::widget).load();
            on_window_event(*widget, {platform::WindowEventKind::moved, {-32000, -32000}, {}}, state, executor);
            on_window_event(*widget, {platform::WindowEventKind::moved, {10, -30000}, {}}, state, executor);
            counts->set_value({before, window_move_counter(FloatingWindow::widget).load()});
        });
        ASSERT_EQ(counted.wait_for(30s), std::future_status::ready);
        const auto [before_off_screen, after_off_screen] = counted.get();
        EXPECT_EQ(after_off_screen, before_off_screen);
    });
}

TEST_F(FloatingWindowsTest, SpotOffEveryMonitorOpensAtTheDefault)
{
    AppSettings saved;
    start_with(saved);
    run([&](RecordingApp& app) {
        const auto monitors = app.monitors();
        ASSERT_FALSE(monitors.empty());
        double right = 0;
        for (const auto& monitor : monitors) {
            right = std::max(right, (monitor.position.x + monitor.size.width) / monitor.scale_factor);
        }
        settings::WidgetSettings widget;
        widget.enabled = true;
        widget.x = right - 100;  // the 280-pixel widget would stick out
        widget.y = 100;
        ASSERT_TRUE(apply_widget_settings(app, widget).has_value());
        settings::OverlaySettings overlay;
        overlay.enabled = true;
        overlay.x = 300;  // without y
        ASSERT_TRUE(apply_overlay_settings(app, overlay).has_value());
        EXPECT_TRUE(eventually([&] { return position_of(app, "widget") == platform::Position{48, 48}; }));
        EXPECT_TRUE(eventually([&] { return position_of(app, "overlay") == platform::Position{48, 48}; }));
        EXPECT_EQ(app.window("overlay")->outer_size(), (platform::Size{150, 56}));
        // Shown again later, an existing window stays where it is.
        app.window("widget")->set_position({200, 210});
        ASSERT_TRUE(eventually([&] { return position_of(app, "widget") == platform::Position{200, 210}; }));
        widget.x = 10;
        widget.y = 10;
        ASSERT_TRUE(apply_widget_settings(app, widget).has_value());
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(position_of(app, "widget"), (platform::Position{200, 210}));
    });
}

TEST_F(FloatingWindowsTest, CloseHidesEveryWindowAndKeepsIt)
{
    AppSettings saved;
    saved.overlay.enabled = true;
    start_with(saved);
    run([&](RecordingApp& app) {
        ASSERT_TRUE(apply_overlay_settings(app, live().overlay).has_value());
        for (std::string label : {"main", "overlay"}) {
            auto window = app.window(label);
            ASSERT_TRUE(window);
            ASSERT_TRUE(eventually([&] { return window->is_visible(); })) << label;
            app.run_on_main([window] {
                gtk_window_close(dynamic_cast<platform::gui::GtkAppWindow&>(*window).gtk_window());
            });
            EXPECT_TRUE(eventually([&] { return !window->is_visible(); })) << label;
            EXPECT_EQ(app.window(label), window) << label;
        }
        // Turned on again, the same window comes back.
        ASSERT_TRUE(apply_overlay_settings(app, live().overlay).has_value());
        EXPECT_TRUE(eventually([&] { return app.window("overlay")->is_visible(); }));
    });
}

TEST_F(FloatingWindowsTest, CommandsSaveThenApplyAndKeepTheStoredPosition)
{
    AppSettings saved;
    saved.widget.x = 120;
    saved.widget.y = 130;
    saved.hidden_groups = {"Games"};
    start_with(saved);
    run([&](RecordingApp& app) {
        settings::WidgetSettings sent;
        sent.enabled = true;
        sent.pinned = false;
        sent.opacity = 0.5f;
        sent.x = 999;  // the page never moves the window
        sent.y = 5;
        ASSERT_TRUE(await(update_widget_settings(state_, app, sent)).has_value());
        auto expected = sent;
        expected.x = 120;
        expected.y = 130;
        EXPECT_EQ(live().widget, expected);
        EXPECT_EQ(in_file().widget, expected);
        EXPECT_EQ(in_file().hidden_groups, saved.hidden_groups);
        EXPECT_TRUE(eventually([&] { return position_of(app, "widget") == platform::Position{120, 130}; }));
        ASSERT_EQ(app.sent().size(), 1u);
        EXPECT_EQ(app.sent()[0].first, "widget:settings-changed");
        EXPECT_EQ(app.sent()[0].second, json::compact(expected.to_json()));

        // The overlay off while it never existed: fine, and still announced.
        app.forget();
        settings::OverlaySettings overlay;
        overlay.opacity = 0.25f;
        ASSERT_TRUE(await(update_overlay_settings(state_, app, overlay)).has_value());
        EXPECT_EQ(app.window("overlay"), nullptr);
        ASSERT_EQ(app.sent().size(), 1u);
        EXPECT_EQ(app.sent()[0].first, "overlay:settings-changed");
        EXPECT_EQ(app.sent()[0].second, R"({"enabled":false,"opacity":0.25,"targetId":"wan","x":null,"y":null})");
        EXPECT_EQ(in_file().overlay.opacity, 0.25f);

        // enter_widget_mode: the widget on and saved, "main" hidden.
        ASSERT_TRUE(await(update_widget_settings(state_, app, settings::WidgetSettings{})).has_value());
        EXPECT_TRUE(eventually([&] { return !app.window("widget")->is_visible(); }));
        ASSERT_TRUE(eventually([&] { return app.window("main")->is_visible(); }));
        ASSERT_TRUE(await(enter_widget_mode(state_, app)).has_value());
        EXPECT_TRUE(eventually([&] { return app.window("widget")->is_visible(); }));
        EXPECT_TRUE(eventually([&] { return !app.window("main")->is_visible(); }));
        EXPECT_TRUE(in_file().widget.enabled);

        // The file cannot be written: the command fails with the save's text and changes nothing;
        // the tray's toggle keeps its change in memory but leaves the window alone.
        app.forget();
        // The widget's move as it showed is saved half a second later: a save landing between the
        // removal and the file would make the folder again. Until the file is what holds.
        const auto folder = file().parent_path();
        for (int attempt = 0; attempt < 50 && !std::filesystem::is_regular_file(folder); ++attempt) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            std::ofstream(folder) << "a file where the folder should be";
        }
        ASSERT_TRUE(std::filesystem::is_regular_file(folder));
        const auto before = live();
        overlay.enabled = true;
        const auto failed = await(update_overlay_settings(state_, app, overlay));
        ASSERT_FALSE(failed.has_value());
        EXPECT_TRUE(failed.error().starts_with("couldn't create settings directory: ")) << failed.error();
        EXPECT_EQ(live(), before);
        EXPECT_EQ(app.window("overlay"), nullptr);
        const auto off = await(set_widget_enabled(state_, app, false));
        ASSERT_FALSE(off.has_value());
        EXPECT_FALSE(live().widget.enabled);
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(app.window("widget")->is_visible());
        EXPECT_TRUE(app.sent().empty());
    });
}

TEST_F(FloatingWindowsTest, TrayTogglesFlipTheWindows)
{
    start_with(AppSettings{});
    // No main window at all: entering widget mode still succeeds.
    run([&](RecordingApp& app) {
        const auto actions = tray_actions_for(
            app, [&] { toggle_floating_window(app, state_, runtime_.executor(), FloatingWindow::widget); },
            [&] { toggle_floating_window(app, state_, runtime_.executor(), FloatingWindow::overlay); });
        on_tray_menu(actions, "widget");
        EXPECT_TRUE(eventually([&] { return app.window("widget") && app.window("widget")->is_visible(); }));
        EXPECT_TRUE(eventually([&] { return in_file().widget.enabled; }));
        on_tray_menu(actions, "overlay");
        EXPECT_TRUE(eventually([&] { return app.window("overlay") && app.window("overlay")->is_visible(); }));
        EXPECT_TRUE(eventually([&] { return in_file().overlay.enabled; }));
        on_tray_menu(actions, "widget");
        on_tray_menu(actions, "overlay");
        EXPECT_TRUE(eventually([&] { return !app.window("widget")->is_visible(); }));
        EXPECT_TRUE(eventually([&] { return !app.window("overlay")->is_visible(); }));
        EXPECT_TRUE(eventually([&] { return !in_file().widget.enabled && !in_file().overlay.enabled; }));
        EXPECT_TRUE(eventually([&] { return app.sent().size() == 4u; }));
        // The two toggles ran side by side: each announced its own window once more.
        const auto sent = app.sent();
        std::set<std::string> last_two{sent[2].first, sent[3].first};
        EXPECT_EQ(last_two, (std::set<std::string>{"widget:settings-changed", "overlay:settings-changed"}));

        EXPECT_EQ(app.window("main"), nullptr);
        ASSERT_TRUE(await(enter_widget_mode(state_, app)).has_value());
        EXPECT_TRUE(eventually([&] { return app.window("widget")->is_visible(); }));
    }, false);
}

// Position saves, widget commands and settings saves at once: no change is lost, and the file
// ends as the live settings.
TEST_F(FloatingWindowsTest, PositionSavesNeverUndoOtherChanges)
{
    start_with(AppSettings{});
    run([&](RecordingApp& app) {
        constexpr int kRounds = 10;
        std::vector<boost::asio::awaitable<void>> tasks;
        const auto sequence = window_move_counter(FloatingWindow::overlay).load();
        for (int round = 0; round < kRounds; ++round) {
            tasks.push_back(save_window_position(state_, FloatingWindow::overlay, sequence, {10.0 + round, 20.0}));
            tasks.push_back([](std::shared_ptr<state::EngineState> state, int round) -> boost::asio::awaitable<void> {
                AppSettings wanted;
                wanted.speed_test_bytes = 1000 + static_cast<std::uint64_t>(round);
                wanted.hidden_groups = {"round"};
                co_await update_settings(state, wanted, nullptr);
            }(state_, round));
            tasks.push_back([](std::shared_ptr<state::EngineState> state, platform::App& app,
                                int round) -> boost::asio::awaitable<void> {
                settings::WidgetSettings widget;
                widget.opacity = 0.5f + 0.01f * static_cast<float>(round);
                co_await update_widget_settings(state, app, widget);
            }(state_, app, round));
        }
        // The settings saves land while the position saves wait their pause, and after it.
        tasks.push_back([](std::shared_ptr<state::EngineState> state) -> boost::asio::awaitable<void> {
            co_await sleep_for(std::chrono::milliseconds(kPositionSaveDelayMs));
            AppSettings wanted;
            wanted.speed_test_bytes = 777;
            wanted.hidden_groups = {"last"};
            co_await update_settings(state, wanted, nullptr);
        }(state_));
        runtime_.block_on(run_all(std::move(tasks)));

        const auto settings = live();
        EXPECT_EQ(settings.hidden_groups, std::vector<std::string>{"last"});
        EXPECT_EQ(settings.speed_test_bytes, 777u);
        ASSERT_TRUE(settings.overlay.x.has_value());
        EXPECT_EQ(settings.overlay.y, 20.0);
        EXPECT_GT(settings.widget.opacity, 0.49f);
        EXPECT_EQ(in_file(), settings);
    });
}

} // namespace
} // namespace vessa::desktop
