// The page shim of the browser transport in a real browser: headless Chromium opens the printed
// address and the page talks to the native side only through window.__VESSA__.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/base/random.hpp"
#include "desktop/app/headless/headless.hpp"
#include "tests/support/injected_page.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace vessa::platform {
namespace {

using json::Json;

constexpr std::string_view kIndex = R"(<!doctype html><html><head><meta charset="utf-8"></head>
<body><script src="/test.js"></script></body></html>)";

constexpr std::string_view kScript = R"JS(
(async () => {
  const bridge = window.__VESSA__;
  const result = { label: bridge.label, transport: bridge.transport };
  try { result.echo = await bridge.invoke("echo", { a: [1, "x"] }); } catch (e) { result.echoError = String(e); }
  try { await bridge.invoke("nope"); } catch (e) { result.unknown = e; }
  try { await bridge.invoke("fail"); } catch (e) { result.failure = e; }
  const start = performance.now();
  for (let i = 0; i < 200; i++) await bridge.invoke("echo", { i });
  result.callMs = (performance.now() - start) / 200;
  result.events = [];
  const release = await bridge.listen("tick", (payload) => result.events.push(payload.n));
  const messages = [];
  let finish;
  const finished = new Promise((resolve) => { finish = resolve; });
  const ref = bridge.channel((message) => { messages.push(message.n); if (messages.length === 300) finish(); });
  await bridge.invoke("stream", { onEvent: ref });
  await finished;
  release();
  result.ordered = messages.every((n, i) => n === i);
  await bridge.invoke("report", result);
})();
)JS";

const std::filesystem::path kChromium = "/usr/bin/chromium";

// Headless Chromium with a profile of its own showing `url`, ended when this goes.
class HeadlessChromium {
public:
    explicit HeadlessChromium(const std::string& url)
    {
        std::vector<std::string> arguments = {kChromium.string(), "--headless=new", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--user-data-dir=" + profile_.path().string(), url};
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    }
    ~HeadlessChromium()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

private:
    test::TempDir profile_;
    pid_t pid_ = 0;
};

TEST(HeadlessBrowser, PageShimWorksInChromium)
{
    if (!std::filesystem::exists(kChromium)) {
        GTEST_SKIP() << "chromium is not installed";
    }
    std::promise<Json> reported;
    auto report = reported.get_future();
    App* running = nullptr;

    FrameworkConfig config;
    config.application_id = "org.vessa.BrowserTest" + std::to_string(random_u64() % 1000000000);
    config.arguments = {"vessa"};
    config.windows.push_back(WindowConfig{.label = "main", .visible = true});
    config.find_asset = [](std::string_view path) -> std::optional<PageAsset> {
        if (path == "/index.html") {
            return PageAsset{"text/html; charset=utf-8", std::string(kIndex)};
        }
        if (path == "/test.js") {
            return PageAsset{"text/javascript", std::string(kScript)};
        }
        return std::nullopt;
    };
    config.allow_framework_command = [](std::string_view, std::string_view) { return true; };
    config.setup = [&](App& app) -> std::expected<void, std::string> {
        running = &app;
        return {};
    };
    config.on_command = [&](App& app, Call call) {
        const Json& args = *call.arguments;
        if (call.command == "echo") {
            call.reply->resolve(args);
        } else if (call.command == "fail") {
            call.reply->reject(Json{{"code", "no_ports"}});
        } else if (call.command == "stream") {
            auto channel = call.channel(std::stoull(args["onEvent"].get<std::string>().substr(12)));
            call.reply->resolve(channel != nullptr);
            app.emit("tick", Json{{"n", 1}});
            if (channel) {
                std::thread([channel] {
                    for (int index = 0; index < 300; ++index) {
                        channel->send(Json{{"n", index}});
                    }
                }).detach();
            }
        } else if (call.command == "report") {
            call.reply->resolve(nullptr);
            reported.set_value(args);
        } else {
            return false;
        }
        return true;
    };
    std::promise<HeadlessAddress> listening;
    HeadlessOptions options;
    options.on_listening = [&](const HeadlessAddress& address) { listening.set_value(address); };
    auto server = std::async(std::launch::async, [&] { return run_headless(std::move(config), options); });
    const HeadlessAddress address = listening.get_future().get();

    bool done = false;
    {
        HeadlessChromium browser(address.url);
        done = report.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
    running->exit(0);
    EXPECT_EQ(server.get(), 0);
    ASSERT_TRUE(done) << "the page never reported";

    const Json result = report.get();
    EXPECT_EQ(result["label"], "main");
    EXPECT_EQ(result["transport"], "websocket");
    EXPECT_EQ(json::compact(result["echo"]), R"({"a":[1,"x"]})");
    EXPECT_EQ(result["unknown"], "Command nope not found");
    EXPECT_EQ(json::compact(result["failure"]), R"({"code":"no_ports"})");
    EXPECT_EQ(json::compact(result["events"]), "[1]");
    EXPECT_EQ(result["ordered"], true);
    std::printf("page call round trip over the WebSocket: %.3f ms\n", result["callMs"].get<double>());
}

// Markup that reaches a page from outside must not run even if a view ever put it in as HTML: the
// served policy lets only the page's own script files run.
TEST(HeadlessBrowser, InjectedScriptDoesNotRunInChromium)
{
    if (!std::filesystem::exists(kChromium)) {
        GTEST_SKIP() << "chromium is not installed";
    }
    std::mutex mutex;
    test::InjectedPageReport report;
    std::promise<void> settled;
    bool settled_set = false;
    App* running = nullptr;

    FrameworkConfig config;
    config.application_id = "org.vessa.BrowserPolicyTest" + std::to_string(random_u64() % 1000000000);
    config.arguments = {"vessa"};
    config.windows.push_back(WindowConfig{.label = "main", .visible = true});
    config.find_asset = &test::injected_page_asset;
    config.allow_framework_command = [](std::string_view, std::string_view) { return true; };
    config.setup = [&](App& app) -> std::expected<void, std::string> {
        running = &app;
        return {};
    };
    config.on_command = [&](App&, Call call) {
        std::lock_guard lock(mutex);
        report.record(call);
        if (!settled_set && report.settled()) {
            settled_set = true;
            settled.set_value();
        }
        return true;
    };
    std::promise<HeadlessAddress> listening;
    HeadlessOptions options;
    options.on_listening = [&](const HeadlessAddress& address) { listening.set_value(address); };
    auto server = std::async(std::launch::async, [&] { return run_headless(std::move(config), options); });
    const HeadlessAddress address = listening.get_future().get();

    bool done = false;
    {
        HeadlessChromium browser(address.url);
        done = settled.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
    running->exit(0);
    EXPECT_EQ(server.get(), 0);
    ASSERT_TRUE(done) << "the page never settled";

    std::lock_guard lock(mutex);
    EXPECT_TRUE(report.loaded);
    EXPECT_TRUE(report.injected.empty()) << report.injected.front();
    EXPECT_GE(report.violations.size(), 2U);
    for (const auto& directive : report.violations) {
        EXPECT_TRUE(directive.starts_with("script-src")) << directive;
    }
}

} // namespace
} // namespace vessa::platform
