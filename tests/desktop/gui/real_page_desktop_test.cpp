// The web interface built into the program, in a WebKit window through our scheme: its module
// script and style sheet load, and the page reaches the native side through the bridge.
#include <set>

#include <gtest/gtest.h>

#include "platform/base/random.hpp"
#include "desktop/app_context.hpp"
#include "desktop/app/framework.hpp"
#include "desktop/gui/gtk_app.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/process_memory.hpp"

namespace vessa::platform {
namespace {

TEST(RealPageDesktop, BuiltInPageStartsAndCallsTheNativeSide)
{
    std::set<std::string> commands;
    test::ProcessTreeMemory memory;
    std::string tray_texts;
    auto config = FrameworkConfig{};
    config.application_id = "org.vessa.RealPageTest" + std::to_string(random_u64() % 1000000000);
    config.arguments = {"vessa"};
    config.windows.push_back(WindowConfig{.label = "main", .title = "Vessa by Tavrin", .size = {1320, 860}});
    config.find_asset = &desktop::built_in_page_asset;
    config.allow_framework_command = [](std::string_view, std::string_view) { return true; };
    config.on_command = [&](App& app, Call call) {
        commands.insert(call.command);
        if (call.command == "set_tray_texts" && call.window_label == "main" && tray_texts.empty()) {
            tray_texts = json::compact(*call.arguments);
            call.reply->resolve(nullptr);
            // The web interface in three windows, as with the widget and the overlay shown.
            app.create_window(WindowConfig{.label = "widget", .title = "Vessa Widget", .size = {280, 156}});
            app.create_window(WindowConfig{.label = "overlay", .title = "Vessa Overlay", .size = {150, 56}});
            g_timeout_add_seconds(5, [](gpointer data) -> gboolean {
                auto* state = static_cast<std::pair<App*, test::ProcessTreeMemory*>*>(data);
                *state->second = test::memory_of_process_tree();
                state->first->exit(0);
                delete state;
                return G_SOURCE_REMOVE;
            }, new std::pair<App*, test::ProcessTreeMemory*>(&app, &memory));
            return true;
        }
        return false;
    };
    App* running = nullptr;
    config.setup = [&](App& app) -> std::expected<void, std::string> {
        running = &app;
        return {};
    };
    const guint watchdog = g_timeout_add_seconds(test::kPageWatchdogSeconds, [](gpointer data) -> gboolean {
        (*static_cast<App**>(data))->exit(9);
        return G_SOURCE_REMOVE;
    }, &running);
    const int code = run_framework(std::move(config));
    g_source_remove(watchdog);
    EXPECT_EQ(code, 0) << "the page never sent its tray texts";
    EXPECT_NE(tray_texts.find("\"quit\":\"Quit\""), std::string::npos) << tray_texts;
    EXPECT_EQ(memory.web_processes, 1);
    std::printf("memory with the web interface in three windows: %ld kB PSS in all:%s\n", memory.total_kb,
        memory.breakdown.c_str());
}

} // namespace
} // namespace vessa::platform
