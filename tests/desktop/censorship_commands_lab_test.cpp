// The site-blocking checker's network commands through the dispatcher on the lab's client: a site
// check and a connectivity run with the resolvers read from the client's own configuration, the
// DNS interception report, and the network context and connection info from the CDN's trace and
// meta answers.
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/lab/censored_sites.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/support/dispatched_call.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

class CensorshipCommandsLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace(lab::censored_topology());
        auto zone = lab::censored_zone();
        zone.push_back("one.one.one.one. 300 IN A 1.1.1.1");
        zone.push_back("speed.cloudflare.com. 300 IN A 203.0.113.40");
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone);
        lab::start_censored_sites(*lab, false);
        // 1.1.1.1 answers DNS over HTTPS and the CDN trace.
        lab->start_server<lab::ScriptedHttpServer>("cloudflare", "1.1.1.1", 443,
            lab::ScriptedHttpServer::Responder([](const std::string& head) {
                if (head.starts_with("GET /cdn-cgi/trace")) {
                    return lab::http_reply(200, {}, "fl=1\nip=198.51.100.77\nloc=IR\n");
                }
                return lab::censored_doh_answer(head);
            }),
            lab::TlsServerOptions{lab->trust().issue({"cloudflare-dns.com", "one.one.one.one", "1.1.1.1"})});
        lab->start_server<lab::ScriptedHttpServer>("docs", "203.0.113.40", 443,
            std::map<std::string, lab::ScriptedReply>{
                {"/meta", lab::http_reply(200, {}, R"({"country":"IR","asn":64500,"asOrganization":"Lab Net"})")}},
            lab::TlsServerOptions{lab->trust().issue({"speed.cloudflare.com"})});
    }

    std::pair<bool, Json> call(std::string name, Json arguments)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 64});
            ManagedState managed;
            test::TestApp app;
            const auto answer = test::call_command(app, managed, runtime.executor(), std::move(name), std::move(arguments));
            return std::pair{answer.rejected, answer.value};
        });
    }

    std::optional<lab::LabNetwork> lab;
};

TEST_F(CensorshipCommandsLabTest, SiteCheckAndConnectivity)
{
    const auto [site_failed, site] = call("check_site", Json{{"site", "bogon.example"}});
    ASSERT_FALSE(site_failed) << site.dump();
    EXPECT_EQ(site["verdict"], "dns_poisoned");
    EXPECT_EQ(site["worksWithOtherDns"], true);
    // The client's configured resolver (the router, which is also its gateway) and the public
    // ones, which do not answer DNS here.
    ASSERT_EQ(site["otherDns"].size(), 5U) << site.dump();
    EXPECT_EQ(site["otherDns"][0]["server"]["address"], "192.168.1.1");
    EXPECT_EQ(site["otherDns"][0]["server"]["kind"], "system");
    EXPECT_EQ(site["otherDns"][0]["answer"], "fake");
    EXPECT_EQ(site["otherDns"][1]["server"]["name"], "Cloudflare");
    EXPECT_FALSE(site.contains("hold"));

    const auto [run_failed, run] = call("check_connectivity",
        Json{{"country", "IR"}, {"controls", Json::parse(R"([["healthy.example"],["sni.example"]])")}});
    ASSERT_FALSE(run_failed) << run.dump();
    EXPECT_EQ(run["scope"], "domestic_only");
    EXPECT_EQ(run["custom"], true);
    EXPECT_EQ(run["domesticReached"], 1);

    const auto [bad_failed, bad] = call("check_connectivity", Json{{"country", "IR"}, {"controls", "x"}});
    EXPECT_TRUE(bad_failed) << bad.dump();
}

TEST_F(CensorshipCommandsLabTest, InterceptionReportAndNetworkContext)
{
    const auto [report_failed, report] = call("dns_interception", Json::object());
    ASSERT_FALSE(report_failed) << report.dump();
    EXPECT_EQ(report["unroutedAnswered"], false);
    ASSERT_EQ(report["servers"].size(), 5U) << report.dump();
    EXPECT_EQ(report["servers"][0]["server"]["address"], "192.168.1.1");

    const auto [info_failed, info] = call("connection_info", Json::object());
    ASSERT_FALSE(info_failed) << info.dump();
    EXPECT_EQ(info["ip"], "198.51.100.77");
    EXPECT_EQ(info["country"], "IR");
    EXPECT_EQ(info["localIp"], "192.168.1.100");

    const auto [context_failed, context] = call("network_context", Json::object());
    ASSERT_FALSE(context_failed) << context.dump();
    EXPECT_EQ(context["country"], "IR");
}

} // namespace
} // namespace vessa::desktop
