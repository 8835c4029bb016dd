// The whole program, started as a user would start it on a machine without a display, driven
// through its headless WebSocket bridge: start-up, setup, the dispatcher, a second start, quitting
// and the signals that end it; and its command-line answers.
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "core/storage/sqlite.hpp"
#include "desktop/self_update_build.hpp"
#include "tests/support/headless_bridge.hpp"
#include "tests/support/running_vessa.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::desktop {
namespace {

using json::Json;
using namespace std::chrono_literals;

using test::RunningVessa;

TEST(StartupDesktopTest, HeadlessProgramAnswersThroughItsBridgeAndQuitsWithZero)
{
    ASSERT_TRUE(std::filesystem::exists(test::vessa_program_path())) << test::vessa_program_path();
    vessa::test::TempDir home;
    RunningVessa vessa(home.path(), {});
    const auto address = vessa.wait_for_address(60s);
    ASSERT_TRUE(address.has_value()) << "the program printed no address";
    test::HeadlessBridge bridge(address->first, address->second);

    // Tests run as root, so the program may open its ICMP sockets.
    EXPECT_EQ(bridge.call("get_ping_mode")["value"], "icmp");
    const auto spaced = bridge.call("get_ping_mode ");
    EXPECT_EQ(spaced["ok"], false);
    EXPECT_EQ(spaced["error"], "Command get_ping_mode  not found");
    EXPECT_EQ(bridge.call("Quit_App")["error"], "Command Quit_App not found");
    EXPECT_EQ(bridge.call("tool_subnet_split", {{"input", "10.0.0.0/8"}, {"newPrefix", -1}})["error"],
        "invalid args `newPrefix` for command `tool_subnet_split`: invalid value: integer `-1`, expected an 8-bit "
        "unsigned integer");
    EXPECT_EQ(bridge.call("tool_subnet_calc", Json::array())["error"],
        "invalid args `input` for command `tool_subnet_calc`: command tool_subnet_calc missing required key input");
    EXPECT_EQ(bridge.call("plugin:process|exit")["error"], "Command plugin:process|exit not allowed by ACL");
    const auto settings = bridge.call("get_settings", {{"unused", true}});
    EXPECT_EQ(settings["ok"], true);
    EXPECT_EQ(settings["value"]["speedTestBytes"], 25000000);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "config" / "com.tavrin.vessa" / "history.sqlite"));

    // The hold-test commands answer their records; these inputs end before any connection.
    const auto hold = bridge.call("hold_test", {{"input", {{"site", "site.example"}, {"path", "no-slash"}}}});
    ASSERT_EQ(hold["ok"], true) << hold.dump();
    EXPECT_EQ(json::compact(hold["value"]),
        R"({"site":"site.example","path":"","address":null,"result":{"code":null,"resetLater":false,"totalBytes":0,)"
        R"("controlsOk":0,"controls":0},"connections":[],"exchanges":[],"timeline":[],"ms":0,"error":"bad_path"})");
    const auto malformed = bridge.call("hold_test", {{"input", 7}});
    EXPECT_EQ(malformed["ok"], false);
    EXPECT_NE(malformed["error"].get<std::string>().find("struct HoldInput"), std::string::npos) << malformed.dump();
    const auto compare = bridge.call("hold_compare", {{"site", " not a site! "}, {"control", "https://Control.example/x"}});
    ASSERT_EQ(compare["ok"], true) << compare.dump();
    EXPECT_EQ(compare["value"]["site"], "not a site!");
    EXPECT_EQ(compare["value"]["control"], "control.example");
    EXPECT_TRUE(compare["value"]["address"].is_null());
    EXPECT_EQ(compare["value"]["code"], "not_comparable");
    EXPECT_EQ(compare["value"]["siteTest"]["error"], "bad_site");
    EXPECT_FALSE(compare["value"].contains("controlTest"));

    // A second start hands its command line over, says where the running program is and ends.
    RunningVessa second(home.path(), {});
    EXPECT_EQ(second.wait_for_address(30s), address) << "the second start printed no address";
    EXPECT_EQ(second.wait_for_exit(30s), 0);

    EXPECT_EQ(bridge.call("quit_app")["value"], nullptr);
    EXPECT_EQ(vessa.wait_for_exit(30s), 0);
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs the program with `arguments` and a time limit (a program that starts instead of answering
// would otherwise hold the test), keeping one of its streams: "2>&1 >/dev/null" keeps standard
// error, "2>/dev/null" standard output.
CommandResult run_program(const std::string& arguments, const std::string& keep)
{
    vessa::test::TempDir home;
    const std::string command = "env -i HOME=" + home.path().string() + " VESSA_HEADLESS=1 ASAN_OPTIONS=detect_leaks=0 "
        + "timeout 30 " + test::vessa_program_path().string() + " " + arguments + " " + keep;
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe)) {
        result.output += chunk.data();
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(StartupDesktopTest, HelpVersionAndUnknownOptionsAnswerAndEndBeforeAnythingStarts)
{
    ASSERT_TRUE(std::filesystem::exists(test::vessa_program_path())) << test::vessa_program_path();
    constexpr std::string_view kUsageStart = "Usage: vessa [--mini] [--wait-pid=PID]\n";
    for (const char* help : {"--help", "-h", "--mini --help"}) {
        SCOPED_TRACE(help);
        const auto out = run_program(help, "2>/dev/null");
        EXPECT_EQ(out.status, 0);
        EXPECT_TRUE(out.output.starts_with(kUsageStart)) << out.output;
        EXPECT_NE(out.output.find("--version"), std::string::npos);
        EXPECT_EQ(run_program(help, "2>&1 >/dev/null").output, "");
    }
    const auto version = run_program("--version", "2>/dev/null");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "Vessa " + std::string(self_update_build().version) + "\n");

    for (const char* unknown : {"--Mini", "--bogus", "-x", "extra"}) {
        SCOPED_TRACE(unknown);
        const auto error = run_program(unknown, "2>&1 >/dev/null");
        EXPECT_EQ(error.status, 2);
        EXPECT_TRUE(error.output.starts_with("vessa: unknown option '" + std::string(unknown) + "'\n\n")) << error.output;
        EXPECT_NE(error.output.find(kUsageStart), std::string::npos);
        EXPECT_EQ(run_program(unknown, "2>/dev/null").output, "") << "nothing on standard output";
    }
}

// A logout (SIGHUP, or SIGTERM from the session), `kill` and Ctrl-C end the program as its quit
// does: a long-run test's samples, which are written to the history every ten seconds, reach it
// up to the last round before the signal.
TEST(StartupDesktopTest, EndingSignalsEndLikeQuitAndKeepWhatWasJustMeasured)
{
    ASSERT_TRUE(std::filesystem::exists(test::vessa_program_path())) << test::vessa_program_path();
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        vessa::test::TempDir home;
        RunningVessa vessa(home.path(), {});
        const auto address = vessa.wait_for_address(60s);
        ASSERT_TRUE(address.has_value()) << "the program printed no address";
        test::HeadlessBridge bridge(address->first, address->second);
        const Json config = {{"targets", Json::array({Json{{"key", "host:loopback"}, {"host", "127.0.0.1"}}})},
            {"interval_ms", 1000}, {"duration_s", 0}};
        const auto started = bridge.call("longrun_start", {{"config", config.dump()}});
        ASSERT_EQ(started["ok"], true) << started.dump();
        // The first round goes out at once and loopback answers within a moment; the first write
        // is ten seconds away. Half of that leaves a busy machine seconds for the round, and the
        // signal still finds its samples unwritten.
        std::this_thread::sleep_for(5s);

        vessa.send_signal(signal_number);
        EXPECT_EQ(vessa.wait_for_exit(60s), 0) << "the program died from the signal instead of ending";

        auto history = storage::SqliteConnection::open(home.path() / "config" / "com.tavrin.vessa" / "history.sqlite");
        ASSERT_TRUE(history.has_value()) << history.error();
        auto count = history->prepare("SELECT count(*) FROM longrun_samples WHERE target = 'host:loopback'");
        ASSERT_TRUE(count.has_value()) << count.error();
        ASSERT_EQ(count->step(), true);
        EXPECT_GE(count->column_int64(0), 1) << "the buffered samples were lost";
    }
}

} // namespace
} // namespace vessa::desktop
