// The public-address lookup against a lab trace server on 1.1.1.1 (certificate from the lab's CA,
// trusted through the client's system trust store), reached first by address and then by the name
// one.one.one.one through the client's resolver.
#include "core/publicip/cached_public_ip.hpp"
#include "core/publicip/lookup_public_ip.hpp"
#include "core/publicip/public_ip_commands.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/https_trace_server.hpp"
#include "tests/support/trust_anchors_parsed.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vessa {
namespace {

using namespace std::chrono_literals;
using Answer = std::expected<NetworkGeoInfo, std::string>;

class LookupPublicIpLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        test::parse_trust_anchors_now();
        lab.emplace();
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"one.one.one.one. 300 IN A 1.1.1.1"});
        trace = &lab->start_server<lab::HttpsTraceServer>("cloudflare",
            lab->trust().issue({"one.one.one.one", "1.1.1.1"}), "1.1.1.1");
    }

    Answer lookup()
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(lookup_public_ip());
        });
    }

    std::optional<lab::LabNetwork> lab;
    lab::HttpsTraceServer* trace = nullptr;
};

TEST_F(LookupPublicIpLabTest, TraceByAddressAnswersAddressAndCountry)
{
    const auto answer = lookup();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (NetworkGeoInfo{"203.0.113.7", "", "", "", "DE"}));
    EXPECT_EQ(trace->requests("1.1.1.1"), 1);
    EXPECT_EQ(trace->requests("one.one.one.one"), 0);
}

TEST_F(LookupPublicIpLabTest, UnknownLocationLeavesTheCountryEmpty)
{
    trace->set_default_reply({.body = "ip=2001:db8:d0c::7\nloc=XX\n"});
    const auto answer = lookup();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->ip, "2001:db8:d0c::7");
    EXPECT_EQ(answer->country, "");
}

TEST_F(LookupPublicIpLabTest, MalformedFirstAnswerFallsBackToTheHostName)
{
    trace->set_reply("1.1.1.1", {.body = "ip=not-an-address\nloc=DE\n"});
    const auto answer = lookup();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->ip, "203.0.113.7");
    EXPECT_EQ(trace->requests("1.1.1.1"), 1);
    EXPECT_EQ(trace->requests("one.one.one.one"), 1);
}

TEST_F(LookupPublicIpLabTest, OnlyTheLastAttemptsErrorIsReported)
{
    trace->set_default_reply({.body = "<html>captive portal</html>"});
    auto answer = lookup();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "unexpected response from IP lookup");

    trace->set_reply("1.1.1.1", {.status = 503, .body = "busy"});
    trace->set_reply("one.one.one.one", {.status = 404, .body = "ip=203.0.113.7\n"});
    answer = lookup();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "IP lookup returned HTTP 404");
}

TEST_F(LookupPublicIpLabTest, FirstTimesOutAfterFiveSecondsAndSecondAnswers503)
{
    trace->set_reply("1.1.1.1", {.delay = 7s});
    trace->set_reply("one.one.one.one", {.status = 503});
    const auto start = MonotonicClock::now();
    const auto answer = lookup();
    const auto took = MonotonicClock::now() - start;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "IP lookup returned HTTP 503");
    EXPECT_GE(took, 5s);
    // A first wait of 7 s or more would have got the slow answer and no 503: the answer shows the
    // first request was given up in time, however long a busy machine took over each. Past this
    // bound the second request, answered at once, would have waited as long as the slow answer.
    EXPECT_LT(took, 5s + 7s);
}

TEST_F(LookupPublicIpLabTest, ServerOutsideTheTrustStoreIsRefused)
{
    lab::TrustStore stranger;
    lab->start_server<lab::HttpsTraceServer>("google", stranger.issue({"one.one.one.one", "8.8.8.8"}), "8.8.8.8");
    auto answer = lab->run_in_with_mounts("client", [&] { return fetch_trace("https://8.8.8.8/cdn-cgi/trace", std::nullopt); });
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("certificate"), std::string::npos) << answer.error();
}

TEST_F(LookupPublicIpLabTest, ProxyFromTheEnvironmentAndAnExplicitProxy)
{
    // Nothing listens on the router's port 3128: going through the proxy fails there.
    ::setenv("https_proxy", "http://192.168.1.1:3128", 1);
    auto through_proxy = lookup();
    ::setenv("no_proxy", "1.1.1.1,one.one.one.one", 1);
    auto bypassed = lookup();
    ::unsetenv("https_proxy");
    ::unsetenv("no_proxy");
    ASSERT_FALSE(through_proxy);
    EXPECT_NE(through_proxy.error().find("3128"), std::string::npos) << through_proxy.error();
    EXPECT_TRUE(bypassed) << bypassed.error();

    auto explicit_proxy = lab->run_in_with_mounts("client", [&] {
        return fetch_trace("https://1.1.1.1/cdn-cgi/trace", ProxyEndpoint{"192.168.1.1", 1080, true});
    });
    ASSERT_FALSE(explicit_proxy);
    EXPECT_EQ(trace->requests("1.1.1.1"), 1); // only the bypassed lookup reached the server
}

TEST_F(LookupPublicIpLabTest, CommandsAnswerFromTheEnginesCachePerNetwork)
{
    state::EngineStateInputs inputs;
    inputs.network_interface.local_ip = "192.168.1.100";
    inputs.network_interface.gateway_ip = "192.168.1.1";
    auto engine = state::make_engine_state(std::move(inputs));
    Instant now;
    lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        const auto ip = runtime.block_on(get_public_ip(engine));
        ASSERT_TRUE(ip) << ip.error();
        EXPECT_EQ(*ip, "203.0.113.7");
        const auto geo = runtime.block_on(get_network_geo(engine));
        ASSERT_TRUE(geo) << geo.error();
        EXPECT_EQ(geo->country, "DE");
        EXPECT_EQ(trace->requests("1.1.1.1"), 1);

        const auto entry = runtime.block_on(engine->public_ip_cache.copy());
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->network_key, "192.168.1.100|192.168.1.1");

        // The same rules with a moved clock: renewed at 1,800 s; a failure keeps the entry.
        now = MonotonicClock::now() + 1800s;
        trace->set_default_reply({.status = 503});
        const auto failed = runtime.block_on(cached_public_ip(*engine, [&] { return now; }));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "IP lookup returned HTTP 503");
        EXPECT_EQ(runtime.block_on(get_public_ip(engine)), "203.0.113.7");
    });
}

} // namespace
} // namespace vessa
