// The whole program, started as a user would start it on a machine without a display, driven
// through its headless WebSocket bridge: start-up, setup, the dispatcher and quitting.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/json/json.hpp"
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

    // A second start hands its command line over and ends at once.
    RunningVessa second(home.path(), {"--Mini"});
    EXPECT_EQ(second.wait_for_exit(30s), 0);

    EXPECT_EQ(bridge.call("quit_app")["value"], nullptr);
    EXPECT_EQ(vessa.wait_for_exit(30s), 0);
}

} // namespace
} // namespace vessa::desktop
