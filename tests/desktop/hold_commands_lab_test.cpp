// The hold-test commands through the dispatcher on the lab's client: the records the page gets,
// a malformed argument, and a comparison whose site no resolver knows.
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/hold_site_server.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

class HoldCommandsLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"limited.example. 300 IN A 203.0.113.21"});
        lab->start_server<lab::HoldSiteServer>("docs", lab->trust().issue({"limited.example"}), "203.0.113.21",
            lab::HoldSiteSettings{.status = 429});
    }

    std::pair<bool, Json> call(std::string name, Json arguments)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
            ManagedState managed;
            managed.engine = state::make_engine_state(state::EngineStateInputs{});
            test::TestApp app;
            auto call = test::make_call(std::move(name), std::move(arguments));
            EXPECT_TRUE(dispatch_command(app, call->call, managed, command_table(), runtime.executor()));
            EXPECT_TRUE(call->reply->wait());
            return std::pair{call->reply->rejected(), call->reply->value()};
        });
    }

    std::optional<lab::LabNetwork> lab;
};

TEST_F(HoldCommandsLabTest, HoldTestAnswersItsReport)
{
    const auto [rejected, report] = call("hold_test", Json::parse(R"({"input":{"site":"https://Limited.example/x"}})"));
    ASSERT_FALSE(rejected) << report.dump();
    EXPECT_EQ(report["site"], "limited.example");
    EXPECT_EQ(report["path"], "/");
    EXPECT_FALSE(report.contains("largePath"));
    EXPECT_EQ(report["address"], "203.0.113.21");
    EXPECT_EQ(json::compact(report["result"]),
        R"({"code":"site_refused","resetLater":false,"totalBytes":)" + std::to_string(report["result"]["totalBytes"].get<std::uint64_t>()) +
        R"(,"controlsOk":0,"controls":0})");
    ASSERT_EQ(report["exchanges"].size(), 1u);
    EXPECT_EQ(report["exchanges"][0]["status"], 429);
    EXPECT_EQ(report["exchanges"][0]["challenged"], true);
    EXPECT_FALSE(report.contains("error"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"site", "path", "address", "result", "connections", "exchanges", "timeline", "ms"}));

    const auto [again_rejected, again] = call("hold_test", Json::parse(R"({"input":["limited.example",null,null]})"));
    ASSERT_FALSE(again_rejected);
    EXPECT_EQ(again["error"], "cooldown");

    const auto [bad_rejected, bad] = call("hold_test", Json::parse(R"({"input":"limited.example"})"));
    EXPECT_TRUE(bad_rejected);
    EXPECT_NE(bad.get<std::string>().find("struct HoldInput"), std::string::npos) << bad.dump();
}

TEST_F(HoldCommandsLabTest, ComparisonOfASiteNoResolverKnows)
{
    const auto [rejected, report] = call("hold_compare", Json::parse(R"({"site":"unknown.example","control":"limited.example"})"));
    ASSERT_FALSE(rejected) << report.dump();
    EXPECT_EQ(report["code"], "not_comparable");
    EXPECT_TRUE(report["address"].is_null());
    EXPECT_FALSE(report.contains("controlTest"));
    EXPECT_EQ(report["siteTest"]["error"], "no_address");
    EXPECT_EQ(report["siteTest"]["result"]["code"], "site_failed");
    EXPECT_EQ(report["siteTest"]["largePath"], "/");
}

} // namespace
} // namespace vessa::desktop
