#include "desktop/engine/tray.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/tray/tray_icon.hpp"
#include "desktop/engine/event_sink.hpp"
#include "tests/desktop/gui/tray/tray_bus_helpers.hpp"

namespace vessa::desktop {
namespace {

using test::eventually;
using test::FakeWatcher;
using test::MainLoopThread;
using test::TrayHostClient;

class FakeWindow final : public platform::Window {
public:
    std::atomic<bool> visible{true};
    std::atomic<int> focus_count{0};

    const std::string& label() const override { return label_; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    void set_focus() override { ++focus_count; }
    void unminimize() override {}
    void set_always_on_top(bool) override {}
    void set_position(platform::Position) override {}
    void set_size(platform::Size) override {}
    bool is_visible() const override { return visible; }
    std::optional<platform::Position> outer_position() const override { return std::nullopt; }
    std::optional<platform::Size> outer_size() const override { return std::nullopt; }
    std::optional<platform::Monitor> current_monitor() const override { return std::nullopt; }
    double scale_factor() const override { return 1.0; }

private:
    std::string label_ = "main";
};

struct Emitted {
    std::string event;
    std::string payload;
};

class FakeApp final : public platform::App {
public:
    std::shared_ptr<FakeWindow> main_window = std::make_shared<FakeWindow>();
    bool has_main = true;
    std::atomic<int> exit_code{-1};
    // Called as each event goes out, before it is recorded.
    std::function<void(std::string_view)> on_emit;

    void emit(std::string_view event, const json::Json& payload) override
    {
        if (on_emit) {
            on_emit(event);
        }
        std::lock_guard guard(lock_);
        emitted_.push_back({std::string(event), json::compact(payload)});
    }
    std::shared_ptr<platform::Window> window(std::string_view label) override
    {
        return label == "main" && has_main ? main_window : nullptr;
    }
    std::expected<std::shared_ptr<platform::Window>, std::string> create_window(const platform::WindowConfig&) override
    {
        return std::unexpected("not in this test");
    }
    std::vector<platform::Monitor> monitors() const override { return {}; }
    std::optional<platform::Monitor> primary_monitor() const override { return std::nullopt; }
    void exit(int code) override { exit_code = code; }
    void run_on_main(std::function<void()> job) override { job(); }
    std::expected<void, std::string> open_url(std::string_view) override { return {}; }

    std::vector<Emitted> emitted() const
    {
        std::lock_guard guard(lock_);
        return emitted_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Emitted> emitted_;
};

std::vector<std::uint8_t> argb_of(const tray::TrayPicture& rgba)
{
    std::vector<std::uint8_t> argb;
    for (std::size_t at = 0; at < rgba.size(); at += 4) {
        argb.insert(argb.end(), {rgba[at + 3], rgba[at], rgba[at + 1], rgba[at + 2]});
    }
    return argb;
}

monitor::VessaMetrics metrics_with(std::optional<double> latency, std::uint8_t score, monitor::ScoreState level)
{
    monitor::VessaMetrics metrics;
    metrics.timestamp_ms = 1000;
    metrics.active_target.id = "wan";
    metrics.active_target.latency_ms = latency;
    metrics.vessa_score = {score, level, std::nullopt};
    return metrics;
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrayBuild build;
        build.version = "1.2.3";
        build.picture = {1, 1, {9, 8, 7, 6}};
        build.actions = tray_actions_for(app_, [this] { ++widget_toggles_; }, [this] { ++overlay_toggles_; });
        const auto built = main_.run([&] { return build_tray(std::move(build)); });
        ASSERT_TRUE(built) << built.error();
        ASSERT_TRUE(find_tray_icon());
        host_ = std::make_unique<TrayHostClient>(find_tray_icon()->bus_name());
    }

    void TearDown() override
    {
        host_.reset();
        main_.run([] {
            release_tray();
            set_tray_texts(tray::TrayTexts{});
        });
    }

    // Lets the icon's queued changes and their signals reach the host.
    void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

    FakeWatcher watcher_;
    MainLoopThread main_;
    FakeApp app_;
    std::atomic<int> widget_toggles_{0};
    std::atomic<int> overlay_toggles_{0};
    std::unique_ptr<TrayHostClient> host_;
};

TEST_F(TrayTest, BuiltWithItsMenuAndStartingTooltip)
{
    EXPECT_TRUE(eventually([&] { return watcher_.registered().size() == 1; }));
    EXPECT_EQ(host_->string_property("Id"), "vessa-tray");
    EXPECT_EQ(host_->tooltip(), "Vessa by Tavrin - starting up...");
    const auto pixmaps = host_->icon_pixmaps();
    ASSERT_EQ(pixmaps.size(), 1u);
    EXPECT_EQ(pixmaps[0].argb, (std::vector<std::uint8_t>{6, 9, 8, 7}));

    const auto menu = host_->menu();
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].label, "Show / Hide Vessa");
    EXPECT_EQ(menu[1].label, "Mini widget on / off");
    EXPECT_EQ(menu[2].label, "Game overlay on / off");
    EXPECT_EQ(menu[3].type, "separator");
    EXPECT_EQ(menu[4].label, "Vessa 1.2.3");
    EXPECT_FALSE(menu[4].enabled);
    EXPECT_EQ(menu[5].label, "Quit");
    EXPECT_EQ(current_tray_texts(), tray::TrayTexts{});
}

TEST_F(TrayTest, MetricsRefreshTheTrayBeforeTheEventGoesOut)
{
    auto sink = new_event_sink(app_);
    std::vector<std::string> tooltip_at_emit;
    app_.on_emit = [&](std::string_view) { tooltip_at_emit.push_back(host_->tooltip()); };

    // From a worker thread, as the monitor's tick calls it.
    const auto metrics = metrics_with(23.2, 87, monitor::ScoreState::instant);
    sink->emit_metrics(metrics);
    ASSERT_EQ(app_.emitted().size(), 1u);
    EXPECT_EQ(app_.emitted()[0].event, "vessa:metrics-update");
    EXPECT_EQ(app_.emitted()[0].payload, json::compact(monitor::to_json(metrics)));
    EXPECT_EQ(tooltip_at_emit, std::vector<std::string>{"Vessa by Tavrin - 23ms - Score 87"});
    EXPECT_TRUE(eventually([&] {
        const auto pixmaps = host_->icon_pixmaps();
        return pixmaps.size() == 1 && pixmaps[0].width == 32
            && pixmaps[0].argb == argb_of(tray::draw_tray_icon(87, monitor::ScoreState::instant));
    }));
    EXPECT_TRUE(eventually([&] { return host_->signal_count("NewIcon") == 1; }));

    // The same score and level again: only the tooltip changes.
    sink->emit_metrics(metrics_with(std::nullopt, 87, monitor::ScoreState::instant));
    EXPECT_EQ(tooltip_at_emit.back(), "Vessa by Tavrin - timeout - Score 87");
    settle();
    EXPECT_EQ(host_->signal_count("NewIcon"), 1u);

    // The same score at another level needs the other colour.
    sink->emit_metrics(metrics_with(30.0, 87, monitor::ScoreState::degraded));
    EXPECT_TRUE(eventually([&] {
        const auto pixmaps = host_->icon_pixmaps();
        return pixmaps.size() == 1 && pixmaps[0].argb == argb_of(tray::draw_tray_icon(87, monitor::ScoreState::degraded));
    }));
    EXPECT_TRUE(eventually([&] { return host_->signal_count("NewIcon") == 2; }));

    sink->emit_metrics(metrics_with(30.0, 100, monitor::ScoreState::degraded));
    EXPECT_TRUE(eventually([&] { return host_->signal_count("NewIcon") == 3; }));
    EXPECT_EQ(app_.emitted().size(), 4u);
}

TEST_F(TrayTest, NewTextsRelabelTheMenuAtOnceAndTheTooltipAtTheNextTick)
{
    auto sink = new_event_sink(app_);
    sink->emit_metrics(metrics_with(5.0, 90, monitor::ScoreState::instant));
    EXPECT_TRUE(eventually([&] { return host_->tooltip() == "Vessa by Tavrin - 5ms - Score 90"; }));

    tray::TrayTexts french{"Afficher / masquer", "Mini widget", "Superposition", "Quitter",
        "Vessa - {latency} - note {score}", "délai dépassé"};
    // The command runs on the main thread, inline in the dispatcher.
    EXPECT_EQ(main_.run([&] { return set_tray_texts(french); }), nullptr);
    const auto menu = host_->menu();
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].label, "Afficher / masquer");
    EXPECT_EQ(menu[1].label, "Mini widget");
    EXPECT_EQ(menu[2].label, "Superposition");
    EXPECT_EQ(menu[4].label, "Vessa 1.2.3");
    EXPECT_EQ(menu[5].label, "Quitter");
    EXPECT_EQ(current_tray_texts(), french);
    settle();
    EXPECT_EQ(host_->tooltip(), "Vessa by Tavrin - 5ms - Score 90");

    sink->emit_metrics(metrics_with(std::nullopt, 90, monitor::ScoreState::instant));
    EXPECT_TRUE(eventually([&] { return host_->tooltip() == "Vessa - délai dépassé - note 90"; }));
}

TEST_F(TrayTest, LeftClickTogglesTheMainWindow)
{
    app_.main_window->visible = true;
    host_->activate();
    EXPECT_TRUE(eventually([&] { return !app_.main_window->visible; }));
    host_->activate();
    EXPECT_TRUE(eventually([&] { return app_.main_window->visible.load(); }));
    EXPECT_EQ(app_.main_window->focus_count, 1);

    // A middle click does nothing.
    host_->secondary_activate();
    settle();
    EXPECT_TRUE(app_.main_window->visible);

    // Nor does a left click without the main window.
    app_.has_main = false;
    host_->activate();
    settle();
    EXPECT_TRUE(app_.main_window->visible);
}

TEST_F(TrayTest, MenuItemsRunTheirActions)
{
    const auto menu = host_->menu();
    ASSERT_EQ(menu.size(), 6u);
    host_->click(menu[1].id);
    host_->click(menu[2].id);
    host_->click(menu[2].id);
    host_->click(menu[4].id);  // "version" does nothing
    EXPECT_TRUE(eventually([&] { return widget_toggles_ == 1 && overlay_toggles_ == 2; }));

    host_->click(menu[0].id);
    EXPECT_TRUE(eventually([&] { return !app_.main_window->visible; }));
    EXPECT_EQ(app_.exit_code, -1);
    host_->click(menu[5].id);
    EXPECT_TRUE(eventually([&] { return app_.exit_code == 0; }));
}

TEST_F(TrayTest, ToolEventsGoToEveryWindow)
{
    auto sink = new_event_sink(app_);
    sink->emit_tool_event(TracerouteError{"0123456789abcdef", VessaError::ipv4_only()});
    sink->emit_tool_event(TracerouteFinished{"0123456789abcdef", false});
    const auto emitted = app_.emitted();
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0].event, "tools:traceroute-error");
    EXPECT_EQ(emitted[0].payload, R"({"runId":"0123456789abcdef","error":{"code":"ipv4_only"}})");
    EXPECT_EQ(emitted[1].event, "tools:traceroute-finished");
    EXPECT_EQ(emitted[1].payload, R"({"runId":"0123456789abcdef","cancelled":false})");
    // Tool events leave the tray alone.
    settle();
    EXPECT_EQ(host_->signal_count("NewToolTip"), 0u);
}

} // namespace
} // namespace vessa::desktop
