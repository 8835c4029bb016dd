#include "desktop/gui/tray/tray_icon.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/desktop/gui/tray/tray_bus_helpers.hpp"

namespace vessa::platform {
namespace {

using test::eventually;
using test::FakeWatcher;
using test::MainLoopThread;
using test::TrayHostClient;

// What the icon told the application, from the main loop's thread.
struct Recorded {
    std::mutex lock;
    std::vector<std::string> menu;
    std::vector<TrayIconEvent> icon_events;
    std::vector<std::string> unavailable;

    template <class T>
    std::vector<T> copy(const std::vector<T>& from)
    {
        std::lock_guard guard(lock);
        return from;
    }
};

TrayIconConfig sample_config(const std::shared_ptr<Recorded>& recorded)
{
    TrayIconConfig config;
    config.id = "sample-tray";
    config.title = "Sample";
    config.image = {2, 1, {1, 2, 3, 4, 250, 251, 252, 253}};
    config.tooltip = "starting";
    config.menu = {
        {"first", "First", true, false},
        {"second", "Snake_case", true, false},
        {"", "", true, true},
        {"off", "Disabled", false, false},
        {"last", "Last", true, false},
    };
    config.on_menu = [recorded](const std::string& id) {
        std::lock_guard guard(recorded->lock);
        recorded->menu.push_back(id);
    };
    config.on_icon_event = [recorded](TrayIconEvent event) {
        std::lock_guard guard(recorded->lock);
        recorded->icon_events.push_back(event);
    };
    config.on_unavailable = [recorded](std::string_view message) {
        std::lock_guard guard(recorded->lock);
        recorded->unavailable.emplace_back(message);
    };
    return config;
}

class StatusNotifierTest : public ::testing::Test {
protected:
    std::shared_ptr<TrayIcon> create(TrayIconConfig config)
    {
        return main_.run([&] {
            auto icon = create_tray_icon(std::move(config));
            EXPECT_TRUE(icon) << icon.error();
            return icon ? *icon : nullptr;
        });
    }

    void destroy(std::shared_ptr<TrayIcon>& icon)
    {
        main_.run([&] { icon.reset(); });
    }

    MainLoopThread main_;
    std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
};

TEST_F(StatusNotifierTest, RegistersWithTheWatcherAndPublishesItsProperties)
{
    FakeWatcher watcher;
    auto icon = create(sample_config(recorded_));
    ASSERT_TRUE(icon);
    const std::string name = icon->bus_name();
    EXPECT_TRUE(name.starts_with("org.kde.StatusNotifierItem-")) << name;
    ASSERT_TRUE(eventually([&] { return watcher.registered() == std::vector<std::string>{name}; }));

    TrayHostClient host(name);
    EXPECT_EQ(host.string_property("Id"), "sample-tray");
    EXPECT_EQ(host.string_property("Title"), "Sample");
    EXPECT_EQ(host.string_property("Status"), "Active");
    EXPECT_EQ(host.string_property("Category"), "ApplicationStatus");
    EXPECT_EQ(host.string_property("Menu"), "/MenuBar");
    EXPECT_EQ(host.string_property("ItemIsMenu"), "false");
    EXPECT_EQ(host.tooltip(), "starting");

    // RGBA in, ARGB in network byte order out.
    auto pixmaps = host.icon_pixmaps();
    ASSERT_EQ(pixmaps.size(), 1u);
    EXPECT_EQ(pixmaps[0].width, 2);
    EXPECT_EQ(pixmaps[0].height, 1);
    EXPECT_EQ(pixmaps[0].argb, (std::vector<std::uint8_t>{4, 1, 2, 3, 253, 250, 251, 252}));

    // A tray host's standard tools see the same item.
    const std::string command = "gdbus call --session --dest " + name
        + " --object-path /StatusNotifierItem --method org.freedesktop.DBus.Properties.Get"
          " org.kde.StatusNotifierItem Id 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    EXPECT_EQ(output, "(<'sample-tray'>,)\n");

    destroy(icon);
}

TEST_F(StatusNotifierTest, TooltipAndPictureChangesAreAnnounced)
{
    FakeWatcher watcher;
    auto icon = create(sample_config(recorded_));
    ASSERT_TRUE(icon);
    TrayHostClient host(icon->bus_name());

    icon->set_tooltip("Vessa by Tavrin - 23ms - Score 87");
    EXPECT_TRUE(eventually([&] { return host.tooltip() == "Vessa by Tavrin - 23ms - Score 87"; }));
    EXPECT_TRUE(eventually([&] { return host.signal_count("NewToolTip") == 1; }));

    icon->set_image({1, 1, {10, 20, 30, 40}});
    EXPECT_TRUE(eventually([&] {
        auto pixmaps = host.icon_pixmaps();
        return pixmaps.size() == 1 && pixmaps[0].argb == std::vector<std::uint8_t>{40, 10, 20, 30};
    }));
    EXPECT_TRUE(eventually([&] { return host.signal_count("NewIcon") == 1; }));

    // A picture whose size does not match its pixels is not published half-way.
    icon->set_image({4, 4, {1, 2, 3}});
    EXPECT_TRUE(eventually([&] { return host.icon_pixmaps().empty(); }));
    destroy(icon);
}

TEST_F(StatusNotifierTest, ClicksOnTheIconReachTheHandler)
{
    FakeWatcher watcher;
    auto icon = create(sample_config(recorded_));
    ASSERT_TRUE(icon);
    TrayHostClient host(icon->bus_name());

    host.activate();
    host.secondary_activate();
    host.activate();
    EXPECT_TRUE(eventually([&] { return recorded_->copy(recorded_->icon_events).size() == 3; }));
    EXPECT_EQ(recorded_->copy(recorded_->icon_events),
        (std::vector<TrayIconEvent>{TrayIconEvent::primary_click, TrayIconEvent::secondary_click,
            TrayIconEvent::primary_click}));
    destroy(icon);
}

TEST_F(StatusNotifierTest, MenuLayoutClicksAndRelabelling)
{
    FakeWatcher watcher;
    auto icon = create(sample_config(recorded_));
    ASSERT_TRUE(icon);
    TrayHostClient host(icon->bus_name());

    std::uint32_t revision = 0;
    auto menu = host.menu(&revision);
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0].label, "First");
    EXPECT_EQ(menu[1].label, "Snake__case");  // "_" doubled: our texts have no mnemonics
    EXPECT_EQ(menu[2].type, "separator");
    EXPECT_EQ(menu[3].label, "Disabled");
    EXPECT_FALSE(menu[3].enabled);
    EXPECT_TRUE(menu[4].enabled);

    // Clicks on enabled items only; a separator or a disabled item does nothing.
    host.click(menu[0].id);
    host.click(menu[2].id);
    host.click(menu[3].id);
    host.click(menu[4].id);
    EXPECT_TRUE(eventually([&] { return recorded_->copy(recorded_->menu).size() == 2; }));
    EXPECT_EQ(recorded_->copy(recorded_->menu), (std::vector<std::string>{"first", "last"}));

    // An unknown item is an error to the host.
    std::string failure;
    GVariant* reply = host.call("/MenuBar", "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", 99, "clicked", g_variant_new_int32(0), 0u), &failure);
    EXPECT_EQ(reply, nullptr);
    EXPECT_NE(failure.find("no menu item with id 99"), std::string::npos) << failure;

    icon->set_menu_text("first", "Premier");
    icon->set_menu_text("nothing", "ignored");
    EXPECT_TRUE(eventually([&] { return host.menu()[0].label == "Premier"; }));
    std::uint32_t later = 0;
    host.menu(&later);
    EXPECT_GT(later, revision);
    EXPECT_TRUE(eventually([&] { return host.signal_count("ItemsPropertiesUpdated") == 1; }));
    destroy(icon);
}

TEST_F(StatusNotifierTest, WithoutAWatcherSaysSoOnceAndRegistersWhenOneStarts)
{
    auto icon = create(sample_config(recorded_));
    ASSERT_TRUE(icon);
    ASSERT_TRUE(eventually([&] { return recorded_->copy(recorded_->unavailable).size() == 1; }));
    EXPECT_NE(recorded_->copy(recorded_->unavailable)[0].find("no tray is available"), std::string::npos);

    {
        FakeWatcher watcher;
        EXPECT_TRUE(eventually([&] { return watcher.registered() == std::vector<std::string>{icon->bus_name()}; }));
    }
    // The host went away and came back: the item registers again, and nothing more is said.
    FakeWatcher restarted;
    EXPECT_TRUE(eventually([&] { return restarted.registered() == std::vector<std::string>{icon->bus_name()}; }));
    EXPECT_EQ(recorded_->copy(recorded_->unavailable).size(), 1u);

    // Meanwhile the item kept working.
    TrayHostClient host(icon->bus_name());
    icon->set_tooltip("still here");
    EXPECT_TRUE(eventually([&] { return host.tooltip() == "still here"; }));
    destroy(icon);
}

TEST_F(StatusNotifierTest, WithoutAWatcherTheDefaultReportGoesToStandardErrorOnce)
{
    TrayIconConfig config = sample_config(recorded_);
    config.on_unavailable = nullptr;
    testing::internal::CaptureStderr();
    auto icon = create(std::move(config));
    ASSERT_TRUE(icon);
    // Give the bus time to answer the name watch; then a watcher comes and goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        FakeWatcher watcher;
        EXPECT_TRUE(eventually([&] { return watcher.registered().size() == 1; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    destroy(icon);
    const std::string output = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (std::size_t at = output.find("no tray is available"); at != std::string::npos;
         at = output.find("no tray is available", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << output;
}

} // namespace
} // namespace vessa::platform
