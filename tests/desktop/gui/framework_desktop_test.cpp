// The desktop transport for real: GTK windows with WebKit views under Xvfb, pages from a test
// asset source, calls through WebKit's script messages, a session bus from dbus-run-session.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/random.hpp"
#include "desktop/app/framework.hpp"
#include "desktop/gui/gtk_app.hpp"
#include "tests/support/injected_page.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/process_memory.hpp"
#include "tests/support/temp_dir.hpp"

// GLib keeps old blocks of its quark table on purpose when the table grows (readers take no
// lock), and a file chooser grows it. Those blocks come from GLib's library constructor; telling
// them from real leaks needs the whole allocation stack, which the fast unwinder cannot walk
// through GLib, so the desktop tests unwind fully (tests/lsan.supp names the constructor).
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace vessa::platform {
namespace {

using json::Json;

constexpr std::string_view kIndex = R"(<!doctype html><html><head><meta charset="utf-8">
<script src="/test.js"></script></head><body><p id="text">Vessa test page</p></body></html>)";

// Reports what the page sees, then takes part in the event and channel round trips.
constexpr std::string_view kScript = R"JS(
(async () => {
  const bridge = window.__VESSA__;
  const result = { label: bridge.label, transport: bridge.transport, languages: navigator.languages,
    number: new Intl.NumberFormat().format(1234.5), location: location.href };
  try { result.echo = await bridge.invoke("echo", { a: 1, text: "ü\u2028" }); } catch (e) { result.echoError = e; }
  try { await bridge.invoke("nope"); } catch (e) { result.unknown = e; }
  try { await bridge.invoke("fail"); } catch (e) { result.failure = e; }
  try { await bridge.invoke("plugin:process|exit", { code: 3 }); } catch (e) { result.acl = e; }
  const start = performance.now();
  for (let i = 0; i < 200; i++) await bridge.invoke("echo", { i });
  result.callMs = (performance.now() - start) / 200;
  await bridge.listen("tick", (payload) => bridge.invoke("got_tick", { label: bridge.label, payload }));
  const messages = [];
  const ref = bridge.channel((message) => {
    messages.push(message.n);
    if (messages.length === 500) bridge.invoke("got_channel", { label: bridge.label, messages });
  });
  await bridge.invoke("ready", result);
  await bridge.invoke("stream", { onEvent: ref });
  try { location.href = "http://127.0.0.1:9/elsewhere"; } catch (e) {}
})();
)JS";

FrameworkConfig page_config(std::string id, std::string_view script = kScript)
{
    FrameworkConfig config;
    config.application_id = std::move(id);
    config.arguments = {"vessa"};
    config.find_asset = [script](std::string_view path) -> std::optional<PageAsset> {
        if (path == "/index.html") {
            return PageAsset{"text/html", std::string(kIndex)};
        }
        if (path == "/test.js") {
            return PageAsset{"text/javascript", std::string(script)};
        }
        return std::nullopt;
    };
    config.allow_framework_command = [](std::string_view command, std::string_view) {
        return command != "plugin:process|exit";
    };
    return config;
}

std::string unique_id() { return "org.vessa.DesktopTest" + std::to_string(random_u64() % 1000000000); }

TEST(FrameworkDesktop, PagesCallEmitAndStreamThroughWebKit)
{
    std::mutex mutex;
    std::map<std::string, Json> ready;
    std::map<std::string, Json> ticks;
    std::map<std::string, Json> channels;
    std::vector<WindowEvent> main_events;
    App* app = nullptr;
    test::ProcessTreeMemory memory;
    std::string final_address;

    auto config = page_config(unique_id());
    config.windows.push_back(WindowConfig{.label = "main", .title = "Vessa", .size = {900, 700}, .visible = true});
    config.windows.push_back(WindowConfig{.label = "widget", .title = "Widget", .size = {280, 156}, .visible = false});
    config.setup = [&](App& running) -> std::expected<void, std::string> {
        app = &running;
        return {};
    };
    config.on_window_event = [&](App&, Window& window, const WindowEvent& event) {
        if (window.label() == "main") {
            main_events.push_back(event);
        }
    };
    auto finish_when_done = [&] {
        if (ticks.size() == 2 && channels.size() == 2) {
            // Three windows open: the two and a third floating one, all in one web process.
            app->create_window(WindowConfig{.label = "overlay", .title = "Overlay", .size = {150, 56}});
            g_timeout_add_seconds(3, [](gpointer data) -> gboolean {
                std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
                (*done)();
                return G_SOURCE_REMOVE;
            }, new std::function<void()>([&] {
                memory = test::memory_of_process_tree();
                auto* window = dynamic_cast<gui::GtkAppWindow*>(app->window("main").get());
                final_address = webkit_web_view_get_uri(window->web_view());
                app->exit(0);
            }));
        }
    };
    config.on_command = [&](App& running, Call call) {
        std::lock_guard lock(mutex);
        const Json& args = *call.arguments;
        if (call.command == "echo") {
            call.reply->resolve(args);
        } else if (call.command == "fail") {
            call.reply->reject(Json{{"code", "cannot_resolve"}, {"host", "x"}});
        } else if (call.command == "ready") {
            ready[call.window_label] = args;
            call.reply->resolve(nullptr);
            if (ready.size() == 2) {
                // From another thread, as the engine emits; the hidden widget must get it too.
                std::thread([&running] { running.emit("tick", Json{{"n", 42}}); }).detach();
            }
        } else if (call.command == "got_tick") {
            ticks[call.window_label] = args;
            call.reply->resolve(nullptr);
            finish_when_done();
        } else if (call.command == "stream") {
            auto reference = args["onEvent"].get<std::string>();
            auto channel = call.channel(std::stoull(reference.substr(12)));
            call.reply->resolve(channel != nullptr);
            if (channel) {
                std::thread([channel] {
                    for (int index = 0; index < 500; ++index) {
                        channel->send(Json{{"n", index}});
                    }
                }).detach();
            }
        } else if (call.command == "got_channel") {
            channels[call.window_label] = args["messages"];
            call.reply->resolve(nullptr);
            finish_when_done();
        } else {
            return false;
        }
        return true;
    };
    // Never hang the test run on a page that does not load.
    const guint watchdog = g_timeout_add_seconds(test::kPageWatchdogSeconds, [](gpointer data) -> gboolean {
        auto* running = *static_cast<App**>(data);
        if (running) {
            running->exit(9);
        }
        return G_SOURCE_REMOVE;
    }, &app);

    const int code = run_framework(std::move(config));
    g_source_remove(watchdog);
    ASSERT_EQ(code, 0);

    ASSERT_TRUE(ready.contains("main") && ready.contains("widget"));
    if (ready.contains("overlay")) {
        EXPECT_EQ(ready["overlay"]["label"], "overlay");
    }
    const Json& main = ready["main"];
    EXPECT_EQ(main["label"], "main");
    EXPECT_EQ(ready["widget"]["label"], "widget");
    EXPECT_EQ(main["transport"], "webkit");
    EXPECT_EQ(main["location"], "vessa://app/");
    EXPECT_EQ(json::compact(main["echo"]), R"({"a":1,"text":"ü)" "\xE2\x80\xA8" R"("})");
    EXPECT_EQ(main["unknown"], "Command nope not found");
    EXPECT_EQ(json::compact(main["failure"]), R"({"code":"cannot_resolve","host":"x"})");
    EXPECT_EQ(main["acl"], "Command plugin:process|exit not allowed by ACL");
    // LANG=C would leave the page with the language "C", on which Intl throws.
    ASSERT_TRUE(main["languages"].is_array());
    EXPECT_NE(main["languages"][0], "C");
    EXPECT_TRUE(main["number"].is_string());
    EXPECT_EQ(json::compact(ticks["widget"]), R"({"label":"widget","payload":{"n":42}})");
    EXPECT_EQ(json::compact(ticks["main"]), R"({"label":"main","payload":{"n":42}})");
    for (const auto& [label, messages] : channels) {
        ASSERT_EQ(messages.size(), 500u) << label;
        for (int index = 0; index < 500; ++index) {
            ASSERT_EQ(messages[index], index) << label;
        }
    }
    std::printf("page call round trip: %.3f ms (main), %.3f ms (hidden widget)\n", main["callMs"].get<double>(),
        ready["widget"]["callMs"].get<double>());
    std::printf("memory with three windows: %ld kB PSS in all, %d web process(es):%s\n", memory.total_kb,
        memory.web_processes, memory.breakdown.c_str());
    ::testing::Test::RecordProperty("call_ms", std::to_string(main["callMs"].get<double>()));
    ::testing::Test::RecordProperty("memory_kb", std::to_string(memory.total_kb));
    EXPECT_EQ(memory.web_processes, 1) << "floating windows must share the web process of main";
    // The page tried to leave for another address; the view stayed on our own page.
    EXPECT_EQ(final_address, "vessa://app/");
}

TEST(FrameworkDesktop, ClosingHidesTheWindowAndTheProgramGoesOn)
{
    std::vector<WindowEventKind> events;
    bool visible_after_close = true;
    auto config = page_config(unique_id());
    config.windows.push_back(WindowConfig{.label = "main", .title = "Vessa", .size = {600, 400}, .visible = true});
    config.on_window_event = [&](App&, Window&, const WindowEvent& event) { events.push_back(event.kind); };
    config.on_command = [&](App& app, Call call) {
        call.reply->resolve(nullptr);
        if (call.command == "ready") {
            auto* window = dynamic_cast<gui::GtkAppWindow*>(app.window("main").get());
            EXPECT_TRUE(window->is_visible());
            gtk_window_close(window->gtk_window());
            g_timeout_add(500, [](gpointer data) -> gboolean {
                auto* state = static_cast<std::pair<App*, bool*>*>(data);
                *state->second = state->first->window("main")->is_visible();
                state->first->exit(0);
                delete state;
                return G_SOURCE_REMOVE;
            }, new std::pair<App*, bool*>(&app, &visible_after_close));
        }
        return true;
    };
    EXPECT_EQ(run_framework(std::move(config)), 0);
    EXPECT_FALSE(visible_after_close);
    EXPECT_NE(std::ranges::find(events, WindowEventKind::close_requested), events.end());
}

// Exports: the page may write a file only where the user just chose to save one.
constexpr std::string_view kSaveScript = R"JS(
(async () => {
  const bridge = window.__VESSA__;
  const result = {};
  try {
    await bridge.invoke("plugin:fs|write_text_file", { path: "/tmp/vessa-not-chosen.txt", contents: "no" });
  } catch (e) { result.unchosen = e; }
  try {
    result.path = await bridge.invoke("plugin:dialog|save",
      { options: { defaultPath: "vessa-export.csv", filters: [{ name: "CSV", extensions: ["csv"] }] } });
    await bridge.invoke("plugin:fs|write_text_file", { path: result.path, contents: "a,b\n1,2\n" });
  } catch (e) { result.error = e; }
  await bridge.invoke("report", result);
})();
)JS";

// Fills in the save dialog on one tick and accepts it on the next ones. The chooser ignores an
// accept it is not ready for (still loading the folder, on a slow machine), so the accept is given
// again on every tick for as long as the dialog stays open.
gboolean answer_save_dialog(gpointer data)
{
    static bool filled = false;
    const auto* folder = static_cast<const std::filesystem::path*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry; entry = entry->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(entry->data) && gtk_widget_get_visible(GTK_WIDGET(entry->data))) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(entry->data);
            if (filled) {
                gtk_dialog_response(GTK_DIALOG(entry->data), GTK_RESPONSE_ACCEPT);
                continue;
            }
            filled = true;
            EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
            gtk_file_chooser_set_current_folder(chooser, folder->c_str());
            gchar* name = gtk_file_chooser_get_current_name(chooser);
            EXPECT_STREQ(name, "vessa-export.csv");
            g_free(name);
            gtk_file_chooser_set_current_name(chooser, "export.csv");
        }
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

TEST(FrameworkDesktop, SaveDialogOpensTheChosenPathToTheFileWrite)
{
    test::TempDir folder;
    Json report;
    auto config = page_config(unique_id(), kSaveScript);
    config.windows.push_back(WindowConfig{.label = "main", .title = "Vessa", .size = {800, 600}, .visible = true});
    config.on_command = [&](App& app, Call call) {
        if (call.command != "report") {
            return false;
        }
        report = *call.arguments;
        call.reply->resolve(nullptr);
        app.exit(0);
        return true;
    };
    App* running = nullptr;
    config.setup = [&](App& app) -> std::expected<void, std::string> {
        running = &app;
        return {};
    };
    const guint answering = g_timeout_add(100, answer_save_dialog, const_cast<std::filesystem::path*>(&folder.path()));
    const guint watchdog = g_timeout_add_seconds(test::kPageWatchdogSeconds, [](gpointer data) -> gboolean {
        (*static_cast<App**>(data))->exit(9);
        return G_SOURCE_REMOVE;
    }, &running);
    const int code = run_framework(std::move(config));
    g_source_remove(watchdog);
    if (g_main_context_find_source_by_id(nullptr, answering)) {
        g_source_remove(answering);
    }
    ASSERT_EQ(code, 0);
    EXPECT_EQ(report["unchosen"], "forbidden path: /tmp/vessa-not-chosen.txt was not chosen in a save dialog");
    EXPECT_FALSE(std::filesystem::exists("/tmp/vessa-not-chosen.txt"));
    const std::filesystem::path chosen = folder.path() / "export.csv";
    EXPECT_EQ(report["path"], chosen.string());
    std::ifstream file(chosen);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "a,b\n1,2\n");
}

TEST(FrameworkDesktop, PagesOfOtherOriginsNeverLoadNorCall)
{
    int foreign_calls = 0;
    std::string title;
    std::string address;
    auto config = page_config(unique_id());
    config.windows.push_back(WindowConfig{.label = "main", .title = "Vessa", .size = {600, 400}, .visible = true});
    config.on_command = [&](App& app, Call call) {
        if (call.command == "foreign") {
            ++foreign_calls;
        }
        call.reply->resolve(nullptr);
        if (call.command == "ready") {
            auto* window = dynamic_cast<gui::GtkAppWindow*>(app.window("main").get());
            // Straight into the view, past the navigation policy: a page of another origin.
            webkit_web_view_load_html(window->web_view(),
                "<script>window.__VESSA__.invoke('foreign', {}).then(() => { document.title = 'ran'; },"
                " (e) => { document.title = String(e); });</script>",
                "http://127.0.0.1:9/");
            g_timeout_add(2000, [](gpointer data) -> gboolean {
                auto* state = static_cast<std::tuple<App*, std::string*, std::string*>*>(data);
                auto* view = dynamic_cast<gui::GtkAppWindow*>(std::get<0>(*state)->window("main").get())->web_view();
                const char* current_title = webkit_web_view_get_title(view);
                *std::get<1>(*state) = current_title ? current_title : "";
                *std::get<2>(*state) = webkit_web_view_get_uri(view);
                std::get<0>(*state)->exit(0);
                delete state;
                return G_SOURCE_REMOVE;
            }, new std::tuple<App*, std::string*, std::string*>(&app, &title, &address));
        }
        return true;
    };
    EXPECT_EQ(run_framework(std::move(config)), 0);
    EXPECT_EQ(foreign_calls, 0);
    if (address.starts_with("http:")) {
        EXPECT_EQ(title, "Calls are accepted only from Vessa's own pages");
    }
    std::printf("foreign page: address %s, title \"%s\"\n", address.c_str(), title.c_str());
}

// Markup that reaches a page from outside must not run even if a view ever put it in as HTML: the
// page's policy lets only its own script files run.
TEST(FrameworkDesktop, InjectedScriptDoesNotRunInOurPages)
{
    test::InjectedPageReport report;
    auto config = page_config(unique_id());
    config.find_asset = &test::injected_page_asset;
    config.windows.push_back(WindowConfig{.label = "main", .title = "Vessa", .size = {600, 400}, .visible = true});
    config.on_command = [&](App& app, Call call) {
        report.record(call);
        if (report.settled()) {
            app.exit(0);
        }
        return true;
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
    EXPECT_TRUE(report.loaded) << "the page's own scripts did not run";
    EXPECT_TRUE(report.injected.empty()) << report.injected.front();
    EXPECT_GE(report.violations.size(), 2U);
    for (const auto& directive : report.violations) {
        EXPECT_TRUE(directive.starts_with("script-src")) << directive;
    }
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace vessa::platform
