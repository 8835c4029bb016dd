// Whole hold tests through a lab middlebox that behaves as networks that cut, kill or throttle
// long-held connections do, and against a healthy site: one scenario per behaviour, each with the
// code the test must give. The scenarios run side by side, each on its own middlebox address.
#include "core/holdtest/hold_commands.hpp"
#include "core/holdtest/hold_run.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/hold_middlebox.hpp"
#include "tests/lab/servers/hold_site_server.hpp"

#include <gtest/gtest.h>

namespace vessa::holdtest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHealthySite = "203.0.113.20";
constexpr const char* kLimitingSite = "203.0.113.21";
constexpr const char* kClosingSite = "203.0.113.22";
constexpr const char* kLargePageSite = "203.0.113.23";

struct Scenario {
    std::string name;
    std::string address;          // where the test connects
    std::optional<lab::MiddleboxRule> middlebox; // in front of `upstream`
    std::string upstream = kHealthySite;
    std::optional<std::string> large_path;
    HoldCode code;
};

// The idle rules kill seconds away from the test's own times: the burst pauses a quarter of a
// second between requests and the quiet periods are 5 and 15 s, so a busy machine's late timers
// never move a kill to the other side of one.
std::vector<Scenario> scenarios()
{
    const std::string large = "/__down?bytes=100000";
    return {
        {"healthy site", kHealthySite, std::nullopt, kHealthySite, large, HoldCode::hold_ok},
        // Each page of this site is 100,000 bytes: the control connection's second request is cut
        // too, part way, which tells a cut on volume from a cut on time by bytes alone.
        {"cut after 150,000 bytes", "203.0.113.31", lab::MiddleboxRule{.cut_after_bytes = 150'000}, kLargePageSite, large,
            HoldCode::cut_after_bytes},
        {"cut after 2 s", "203.0.113.32", lab::MiddleboxRule{.cut_after_time = 2'000ms}, kHealthySite, std::nullopt,
            HoldCode::cut_after_time},
        {"idle connections killed within 5 s", "203.0.113.33", lab::MiddleboxRule{.kill_idle_after = 2'500ms},
            kHealthySite, large, HoldCode::idle_killed},
        {"idle connections killed within 15 s", "203.0.113.34", lab::MiddleboxRule{.kill_idle_after = 10'000ms},
            kHealthySite, large, HoldCode::idle_killed},
        {"throttled to 20,000 bytes a second", "203.0.113.35",
            lab::MiddleboxRule{.throttle_bytes_per_second = 20'000}, kHealthySite, large, HoldCode::throttled},
        {"rate limited with 429", kLimitingSite, std::nullopt, kLimitingSite, large, HoldCode::site_refused},
        {"keep-alive connections closed after every response", kClosingSite, std::nullopt, kClosingSite, large,
            HoldCode::hold_ok},
    };
}

class HoldRunLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        credentials = lab->trust().issue({"site.example", "blocked.example", "everything.example", "control.example"});
        // Names it does not know get NXDOMAIN at once.
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"blocked.example. 300 IN A 203.0.113.41", "everything.example. 300 IN A 203.0.113.42",
                "control.example. 300 IN A 203.0.113.20"});
        lab->start_server<lab::HoldSiteServer>("docs", credentials, kHealthySite);
        lab->start_server<lab::HoldSiteServer>("docs", credentials, kLimitingSite, lab::HoldSiteSettings{.status = 429});
        lab->start_server<lab::HoldSiteServer>("docs", credentials, kClosingSite, lab::HoldSiteSettings{.close_after = 1});
        lab->start_server<lab::HoldSiteServer>("docs", credentials, kLargePageSite,
            lab::HoldSiteSettings{.page_bytes = 100'000});
    }

    template <class F>
    auto in_client(F&& body)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
            return runtime.block_on(body());
        });
    }

    std::optional<lab::LabNetwork> lab;
    lab::ServerCredentials credentials;
};

boost::asio::awaitable<std::vector<HoldReport>> run_scenarios(std::vector<Scenario> list)
{
    std::vector<boost::asio::awaitable<HoldReport>> runs;
    for (const auto& scenario : list) {
        runs.push_back(run_hold_test(HoldInput{"site.example", "/", scenario.large_path}, parse_ip(scenario.address), true));
    }
    auto running = run_all(std::move(runs));
    co_return co_await std::move(running);
}

TEST_F(HoldRunLabTest, EveryMiddleboxBehaviourGetsItsCode)
{
    const auto list = scenarios();
    for (const auto& scenario : list) {
        if (scenario.middlebox) {
            lab->start_server<lab::HoldMiddlebox>("docs", scenario.address, scenario.upstream, *scenario.middlebox);
        }
    }
    const Instant began = MonotonicClock::now();
    const auto reports = in_client([&] { return run_scenarios(list); });
    ASSERT_EQ(reports.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& scenario = list[i];
        const auto& report = reports[i];
        SCOPED_TRACE(scenario.name + ": " + json::compact(to_json(report)));
        EXPECT_EQ(report.result.code, scenario.code);
        EXPECT_EQ(report.error, std::nullopt);
        EXPECT_EQ(report.address, scenario.address);
        EXPECT_TRUE(std::is_sorted(report.connections.begin(), report.connections.end(),
            [](const Connection& a, const Connection& b) { return a.index < b.index; }));
        EXPECT_GE(report.ms, report.exchanges.empty() ? 0u : report.exchanges.back().done_ms);
        switch (scenario.code) {
        case HoldCode::hold_ok:
            EXPECT_EQ(report.result.controls_ok, 3);
            break;
        case HoldCode::cut_after_bytes:
        case HoldCode::cut_after_time:
            EXPECT_TRUE(report.result.bytes_before_cut);
            EXPECT_TRUE(report.result.ms_before_cut);
            break;
        case HoldCode::throttled:
            ASSERT_TRUE(report.result.kbps);
            // A busy machine only slows the relay further, so the rate has no floor here; its
            // accuracy is the benchmark's.
            EXPECT_LE(*report.result.kbps, 199u);
            break;
        case HoldCode::site_refused:
            EXPECT_EQ(report.result.controls, 0);
            EXPECT_EQ(report.exchanges.size(), 1u);
            break;
        default:
            break;
        }
    }
    // A healthy run holds its phases: the quiet periods alone take 20 s, the paced request 2.5 s more.
    EXPECT_GE(reports[0].ms, 22'500u);
    EXPECT_FALSE(reports[0].timeline.empty());
    EXPECT_EQ(reports[0].result.kbps.has_value(), true);
    const auto& idle5 = reports[3].result;
    EXPECT_EQ(idle5.idle_s, 5u);
    EXPECT_EQ(reports[4].result.idle_s, 15u);
    // Connections closed after every response are replaced three times, then the burst ends.
    std::vector<std::uint8_t> indexes;
    for (const auto& row : reports[7].connections) {
        indexes.push_back(row.index);
    }
    EXPECT_EQ(indexes, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(std::none_of(reports[7].exchanges.begin(), reports[7].exchanges.end(),
        [](const Exchange& exchange) { return exchange.phase == ExchangePhase::idle; }));
    EXPECT_LT(MonotonicClock::now() - began, 120s);
}

TEST_F(HoldRunLabTest, EarlyEnds)
{
    struct Case {
        HoldInput input;
        std::string error;
        std::string site;
        std::string path;
    };
    const std::vector<Case> cases = {
        {{"site.example", "/a b", std::nullopt}, "bad_path", "site.example", ""},
        {{"not a site!", "/a b", std::nullopt}, "bad_path", "not a site!", ""},
        {{"site.example", "/", "nope"}, "bad_path", "site.example", "/"},
        {{"  not a site!  ", std::nullopt, std::nullopt}, "bad_site", "not a site!", "/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.input.site);
        const auto report = in_client([&] { return run_hold_test(test.input, std::nullopt, true); });
        EXPECT_EQ(report.error, test.error);
        EXPECT_EQ(report.site, test.site);
        EXPECT_EQ(report.path, test.path);
        EXPECT_EQ(report.ms, 0u);
        EXPECT_EQ(report.result.code, std::nullopt);
        EXPECT_TRUE(report.connections.empty());
        EXPECT_EQ(report.large_path, std::nullopt);
    }
    // No resolver answers for this name: no address, no connection.
    const auto unresolved = in_client([&] { return run_hold_test(HoldInput{"nowhere.example"}, std::nullopt, true); });
    EXPECT_EQ(unresolved.error, "no_address");
    EXPECT_EQ(unresolved.result.code, HoldCode::site_failed);
    EXPECT_TRUE(unresolved.connections.empty());
    EXPECT_EQ(unresolved.address, std::nullopt);
}

TEST_F(HoldRunLabTest, ComparisonTellsACutByNameFromACutByAddress)
{
    lab->start_server<lab::HoldMiddlebox>("docs", "203.0.113.41", kLargePageSite,
        lab::MiddleboxRule{.only_server_name = "blocked.example", .cut_after_bytes = 150'000});
    lab->start_server<lab::HoldMiddlebox>("docs", "203.0.113.42", kLargePageSite,
        lab::MiddleboxRule{.cut_after_bytes = 150'000});
    const auto reports = in_client([&]() -> boost::asio::awaitable<std::vector<CompareReport>> {
        std::vector<boost::asio::awaitable<CompareReport>> comparisons;
        comparisons.push_back(hold_compare("blocked.example", "https://control.example/page"));
        comparisons.push_back(hold_compare("everything.example", "control.example"));
        auto running = run_all(std::move(comparisons));
        co_return co_await std::move(running);
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, CompareCode::cut_by_name) << json::compact(to_json(reports[0]));
    EXPECT_EQ(reports[0].address, "203.0.113.41");
    EXPECT_EQ(reports[0].control, "control.example");
    ASSERT_TRUE(reports[0].control_test);
    EXPECT_EQ(reports[0].control_test->address, "203.0.113.41");
    EXPECT_EQ(reports[1].code, CompareCode::cut_by_address) << json::compact(to_json(reports[1]));

    // The site was tested: a second comparison or test of it within 600 s is refused at once.
    const auto again = in_client([&] { return hold_compare("blocked.example", "control.example"); });
    EXPECT_EQ(again.code, CompareCode::not_comparable);
    EXPECT_EQ(again.site_test.error, "cooldown");
    EXPECT_EQ(again.control_test, std::nullopt);
    EXPECT_EQ(again.ms, 0u);
    const auto test_again = in_client([&] { return hold_test(HoldInput{"blocked.example"}); });
    EXPECT_EQ(test_again.error, "cooldown");
    const auto json = to_json(again);
    EXPECT_FALSE(json.contains("controlTest"));
    EXPECT_TRUE(json["address"].is_null());
}

TEST_F(HoldRunLabTest, AMistypedInputDoesNotTakeTheCooldown)
{
    const auto mistyped = in_client([&] { return hold_test(HoldInput{"mistyped.example", "no-slash", std::nullopt}); });
    EXPECT_EQ(mistyped.error, "bad_path");
    // The corrected input runs at once (it finds no address here, which is not a refusal).
    const auto corrected = in_client([&] { return hold_test(HoldInput{"mistyped.example", "/", std::nullopt}); });
    EXPECT_EQ(corrected.error, "no_address");
    const auto refused = in_client([&] { return hold_test(HoldInput{"mistyped.example", "/", std::nullopt}); });
    EXPECT_EQ(refused.error, "cooldown");
}

} // namespace
} // namespace vessa::holdtest
