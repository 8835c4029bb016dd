#include "desktop/app/page_bridge.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vessa::platform {
namespace {

// What a page was answered.
struct RecordedReply : Reply {
    std::optional<Json> resolved;
    std::optional<Json> rejected;
    void resolve(Json value) override { resolved = std::move(value); }
    void reject(Json value) override { rejected = std::move(value); }
};

struct RecordingPage : PageSession {
    using PageSession::PageSession;
    std::vector<std::string> delivered;
    void deliver(const std::string& message) override { delivered.push_back(message); }
    void deliver_from_any_thread(std::string message) override { delivered.push_back(std::move(message)); }
};

struct NoWindowsApp : App {
    ~NoWindowsApp() override { end_lifetime(); }
    void emit(std::string_view, const Json&) override {}
    std::shared_ptr<Window> window(std::string_view) override { return nullptr; }
    std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowConfig&) override
    {
        return std::unexpected("no windows here");
    }
    std::vector<Monitor> monitors() const override { return {}; }
    std::optional<Monitor> primary_monitor() const override { return std::nullopt; }
    void exit(int) override {}
    void run_on_main(std::function<void()> job) override { job(); }
    std::expected<void, std::string> open_url(std::string_view) override { return {}; }
};

// Every file dialog answers `chosen` at once.
struct ChoosingServices : FrameworkServices {
    std::string chosen;
    void choose_files(std::string_view, const FileDialog&,
        std::function<void(std::expected<std::vector<std::string>, std::string>)> done) override
    {
        done(std::vector<std::string>{chosen});
    }
    void show_message(std::string_view, const std::string&, const std::string&, bool,
        std::function<void(std::expected<bool, std::string>)> done) override
    {
        done(true);
    }
    void start_dragging(std::string_view) override {}
    void toggle_maximize(std::string_view) override {}
    std::optional<Size> inner_size(std::string_view) override { return std::nullopt; }
    std::expected<void, std::string> open_url_for(PageSession&, std::string_view) override { return {}; }
    std::expected<void, std::string> restart() override { return std::unexpected("no restart here"); }
};

class PageBridgeTest : public ::testing::Test {
protected:
    PageBridgeTest()
    {
        config.allow_framework_command = [](std::string_view, std::string_view) { return true; };
        bridge.add_page(main_page);
        bridge.add_page(widget_page);
    }

    std::shared_ptr<RecordedReply> call(const std::shared_ptr<RecordingPage>& page, std::string command, Json arguments)
    {
        auto reply = std::make_shared<RecordedReply>();
        bridge.handle(page, PageRequest{std::nullopt, std::move(command), std::move(arguments), {}}, reply);
        return reply;
    }

    NoWindowsApp app;
    FrameworkConfig config;
    ChoosingServices services;
    PageBridge bridge{app, config, services};
    std::shared_ptr<RecordingPage> main_page = std::make_shared<RecordingPage>("main");
    std::shared_ptr<RecordingPage> widget_page = std::make_shared<RecordingPage>("widget");
};

TEST_F(PageBridgeTest, APathChosenInOneWindowsSaveDialogIsWritableFromThatWindowOnly)
{
    const test::TempDir folder;
    const std::string path = (folder.path() / "export.csv").string();
    services.chosen = path;
    ASSERT_EQ(call(main_page, "plugin:dialog|save", Json::object())->resolved, Json(path));

    const auto from_widget = call(widget_page, "plugin:fs|write_text_file", {{"path", path}, {"contents", "forged"}});
    ASSERT_TRUE(from_widget->rejected);
    EXPECT_EQ(*from_widget->rejected, "forbidden path: " + path + " was not chosen in a save dialog");
    EXPECT_FALSE(std::filesystem::exists(path));

    const auto from_main = call(main_page, "plugin:fs|write_text_file", {{"path", path}, {"contents", "a,b\n"}});
    EXPECT_TRUE(from_main->resolved) << from_main->rejected.value_or(Json()).dump();
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "a,b\n");

    // A path from an open dialog is for reading only.
    const std::string opened = (folder.path() / "sites.txt").string();
    services.chosen = opened;
    ASSERT_EQ(call(main_page, "plugin:dialog|open", Json::object())->resolved, Json(opened));
    EXPECT_TRUE(call(main_page, "plugin:fs|write_text_file", {{"path", opened}, {"contents", "x"}})->rejected);
}

TEST_F(PageBridgeTest, PagesCannotForgeTheNativeSidesWindowEvents)
{
    for (const char* event : {"window:focus", "window:blur"}) {
        call(widget_page, "plugin:event|listen", {{"event", event}, {"handler", 1}});
        for (const char* command : {"plugin:event|emit", "plugin:event|emit_to"}) {
            SCOPED_TRACE(std::string(command) + " " + event);
            const auto reply = call(main_page, command, {{"event", event}, {"target", "widget"}, {"payload", nullptr}});
            ASSERT_TRUE(reply->rejected);
            EXPECT_EQ(*reply->rejected, std::string("event ") + event + " is reserved for the native side");
        }
    }
    EXPECT_TRUE(widget_page->delivered.empty());

    // The native side still tells a window about its focus.
    bridge.emit_to("widget", "window:blur", nullptr);
    ASSERT_EQ(widget_page->delivered.size(), 1u);
    EXPECT_EQ(widget_page->delivered[0], event_message("window:blur", nullptr));
}

TEST_F(PageBridgeTest, TheUpdatersCommandsReachTheApplicationOnlyWhenAllowed)
{
    std::vector<std::string> handled;
    config.on_command = [&](App&, Call call) {
        handled.push_back(call.command + " from " + call.window_label);
        if (call.command == "plugin:updater|install") {
            return false;
        }
        call.reply->resolve(nullptr);
        return true;
    };
    EXPECT_TRUE(call(main_page, "plugin:updater|check", Json::object())->resolved);
    EXPECT_EQ(*call(main_page, "plugin:updater|install", Json::object())->rejected, "Command plugin:updater|install not found");
    config.allow_framework_command = [](std::string_view command, std::string_view label) {
        return !command.starts_with("plugin:updater|") || label == "main";
    };
    EXPECT_EQ(*call(widget_page, "plugin:updater|check", Json::object())->rejected,
        "Command plugin:updater|check not allowed by ACL");
    EXPECT_EQ(handled, (std::vector<std::string>{"plugin:updater|check from main", "plugin:updater|install from main"}));
}

} // namespace
} // namespace vessa::platform
