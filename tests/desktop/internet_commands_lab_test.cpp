// The internet measurement commands through the dispatcher on the lab's client, each with its
// built-in endpoints (the lab owns their names and addresses): the clock check, the registration
// lookup, the NAT test, the speed test with the settings' byte count, and the IPv4/IPv6 test.
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_ntp_server.hpp"
#include "tests/lab/servers/fake_speed_server.hpp"
#include "tests/lab/servers/fake_stun_server.hpp"
#include "tests/lab/servers/fake_web_page_server.hpp"
#include "tests/lab/servers/https_trace_server.hpp"
#include "tests/support/dispatched_call.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using namespace std::chrono_literals;

class InternetCommandsLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"time.lab.test. 300 IN A 9.9.9.9", "rdap.org. 300 IN A 198.51.100.10",
                                     "stun.l.google.com. 300 IN A 8.8.8.8", "stun.cloudflare.com. 300 IN A 1.1.1.1",
                                     "speed.cloudflare.com. 300 IN A 203.0.113.20", "speed.hetzner.de. 300 IN A 203.0.113.30",
                                     "one.one.one.one. 300 IN A 1.1.1.1", "ipv6.google.com. 300 IN AAAA 2001:4860:4860::8888"});
    }

    // One call's reply, answered or rejected, made from the client.
    std::pair<bool, Json> call(std::string name, Json arguments, std::string local_ip = "192.168.1.100")
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
            state::EngineStateInputs inputs;
            inputs.settings.speed_test_bytes = 1'000'000;
            inputs.network_interface.local_ip = local_ip;
            ManagedState managed;
            managed.engine = state::make_engine_state(std::move(inputs));
            test::TestApp app;
            // A speed test's retries and fallback run past the default wait on a busy machine.
            const auto answer = test::call_command(app, managed, runtime.executor(), std::move(name), std::move(arguments),
                std::chrono::seconds(90));
            return std::pair{answer.rejected, answer.value};
        });
    }

    std::optional<lab::LabNetwork> lab;
};

TEST_F(InternetCommandsLabTest, ClockCheckAndRegistrationLookup)
{
    lab->start_server<lab::FakeNtpServer>("quad9", "9.9.9.9", lab::NtpServerSettings{.offset = -90s});
    const auto [ntp_rejected, ntp] = call("tool_ntp_check", Json::parse(R"({"servers":["time.lab.test"]})"));
    ASSERT_FALSE(ntp_rejected) << ntp.dump();
    EXPECT_EQ(ntp["results"][0]["address"], "9.9.9.9");
    EXPECT_EQ(ntp["verdict"]["kind"], "off");
    EXPECT_EQ(ntp["verdict"]["answered"], 1);

    const auto [empty_rejected, empty] = call("tool_ntp_check", Json::parse(R"({"servers":[]})"));
    EXPECT_FALSE(empty_rejected);
    EXPECT_EQ(json::compact(empty), R"({"results":[],"verdict":{"kind":"no_answer","offsetMs":null,"answered":0}})");
    const auto [missing_rejected, missing] = call("tool_ntp_check", Json::object());
    EXPECT_TRUE(missing_rejected);
    EXPECT_EQ(missing, Json("invalid args `servers` for command `tool_ntp_check`: command tool_ntp_check missing required key servers"));

    auto& bootstrap = lab->start_server<lab::FakeWebPageServer>("docs", "198.51.100.10", 443,
        lab::FakePage{.status = 404}, lab->trust().issue({"rdap.org"}));
    const auto [rdap_rejected, rdap] = call("tool_rdap_lookup", Json::parse(R"({"input":" AS64496 "})"));
    ASSERT_FALSE(rdap_rejected) << rdap.dump();
    EXPECT_EQ(rdap["kind"], "asn");
    EXPECT_EQ(rdap["query"], "AS64496");
    EXPECT_EQ(rdap["error"], "not_found");
    EXPECT_EQ(rdap["source"], "rdap.org");
    ASSERT_EQ(bootstrap.requests().size(), 1u);
    EXPECT_TRUE(bootstrap.requests()[0].starts_with("GET /autnum/64496 "));
}

TEST_F(InternetCommandsLabTest, NatTestReadsTheLocalAddressFromTheEngine)
{
    lab->start_server<lab::FakeStunServer>("google", lab::StunServerSettings{.address = "8.8.8.8", .port = 19302});
    lab->start_server<lab::FakeStunServer>("cloudflare", lab::StunServerSettings{.address = "1.1.1.1", .port = 3478});
    const auto [rejected, report] = call("tool_nat_test", Json::object(), "100.100.0.1");
    ASSERT_FALSE(rejected) << report.dump();
    EXPECT_EQ(report["error"], nullptr);
    EXPECT_EQ(report["mappedIp"], "192.168.1.100"); // the lab's router does not translate
    EXPECT_EQ(report["natType"], "cone");
    EXPECT_EQ(report["localCgnat"], true);
    EXPECT_EQ(report["mappedCgnat"], false);
}

TEST_F(InternetCommandsLabTest, SpeedTestUsesTheSettingsByteCount)
{
    auto& cdn = lab->start_server<lab::FakeSpeedServer>("docs", lab->trust().issue({"speed.cloudflare.com"}), "203.0.113.20");
    lab->start_server<lab::FakeSpeedServer>("docs", lab->trust().issue({"speed.hetzner.de"}), "203.0.113.30");
    auto [rejected, result] = call("run_speed_test", Json::parse(R"({"bytes":null})"));
    ASSERT_FALSE(rejected) << result.dump();
    EXPECT_GT(result["downloadMbps"].get<double>(), 0.0);
    EXPECT_TRUE(cdn.requests().at(0).head.starts_with("GET /__down?bytes=1000000 "));

    cdn.set({.download_status = 429, .refused_uploads = 3}); // the first call made one upload already
    std::tie(rejected, result) = call("run_speed_test", Json::parse(R"({"bytes":200000})"));
    EXPECT_TRUE(rejected);
    EXPECT_EQ(result["code"], "speed_test_rejected") << result.dump();
}

TEST_F(InternetCommandsLabTest, IpTestAnswersItsRecord)
{
    auto& v4 = lab->start_server<lab::HttpsTraceServer>("cloudflare", lab->trust().issue({"one.one.one.one", "1.1.1.1"}), "1.1.1.1");
    v4.set_default_reply({.body = "ip=203.0.113.7\nloc=DE\n"});
    lab->start_server<lab::FakeWebPageServer>("google", "2001:4860:4860::8888", 80, lab::FakePage{.status = 200});
    const auto [rejected, report] = call("tool_ip_test", Json::object());
    ASSERT_FALSE(rejected) << report.dump();
    EXPECT_EQ(report["publicV4"], "203.0.113.7");
    EXPECT_EQ(report["v6Endpoint"], "ok");
    EXPECT_EQ(report["ipv6"], "working");
}

} // namespace
} // namespace vessa::desktop
