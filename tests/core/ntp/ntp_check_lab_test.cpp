// The clock check against lab NTP servers with known clock offsets and known faults, reached from
// the client through the home router and the provider chain.
#include "core/ntp/ntp_check.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_ntp_server.hpp"
#include "tests/support/load_allowance.hpp"

#include <gtest/gtest.h>

namespace vessa::ntp {
namespace {

using namespace std::chrono_literals;

// How far a measured offset may be from the server's true one: half the round trip the exchange
// measured (all of it may have fallen on one way, as when a crowded machine runs the server's or
// the client's thread late), and a little for reading the clocks. The lab's links add no delay, so
// on an idle machine this is a few milliseconds; the offsets told apart here are seconds apart.
double tolerance_ms(const NtpResult& result)
{
    return *result.delay_ms / 2.0 + 20.0;
}

class NtpCheckLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        dns = &lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"time.lab.test. 300 IN A 8.8.8.8", "time.lab.test. 300 IN AAAA 2001:4860:4860::8888"});
    }

    NtpReport check(std::vector<std::string> servers, NtpQueryOptions options = {})
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(ntp_check(servers, options));
        });
    }

    std::optional<lab::LabNetwork> lab;
    lab::FakeDnsServer* dns = nullptr;
};

TEST_F(NtpCheckLabTest, KnownOffsetsAndTheirVerdict)
{
    lab->start_server<lab::FakeNtpServer>("cloudflare", "1.1.1.1");
    lab->start_server<lab::FakeNtpServer>("google", "8.8.8.8", lab::NtpServerSettings{.offset = 2500ms});
    lab->start_server<lab::FakeNtpServer>("quad9", "9.9.9.9", lab::NtpServerSettings{.offset = -90s});
    lab->start_server<lab::FakeNtpServer>("opendns", "2620:119:35::35", lab::NtpServerSettings{.stratum = 1});

    const auto report = check({"1.1.1.1", " time.lab.test ", "9.9.9.9", "[2620:119:35::35]"});
    ASSERT_EQ(report.results.size(), 4u);
    const double expected[] = {0.0, 2'500.0, -90'000.0, 0.0};
    const char* addresses[] = {"1.1.1.1", "8.8.8.8", "9.9.9.9", "2620:119:35::35"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& result = report.results[i];
        EXPECT_EQ(result.error, std::nullopt) << i << " " << *result.error;
        EXPECT_EQ(result.address, addresses[i]);
        ASSERT_TRUE(result.offset_ms) << i;
        ASSERT_TRUE(result.delay_ms);
        EXPECT_GE(*result.delay_ms, 0.0);
        EXPECT_NEAR(*result.offset_ms, expected[i], tolerance_ms(result)) << i;
    }
    EXPECT_EQ(report.results[1].server, " time.lab.test ");
    EXPECT_EQ(report.results[1].stratum, 2);
    EXPECT_EQ(report.results[1].ref_id, "192.0.2.123");
    EXPECT_EQ(report.results[3].stratum, 1);
    EXPECT_EQ(report.results[3].ref_id, "GPS");
    // Four offsets: the middle is the mean of 0 and 0 (or so), "ok".
    EXPECT_EQ(report.verdict.kind, "ok");
    EXPECT_EQ(report.verdict.answered, 4u);
}

TEST_F(NtpCheckLabTest, FaultyServersEachReportTheirError)
{
    using lab::NtpBehaviour;
    lab->start_server<lab::FakeNtpServer>("cloudflare", "1.1.1.1", lab::NtpServerSettings{.behaviour = NtpBehaviour::kiss_rate});
    lab->start_server<lab::FakeNtpServer>("google", "8.8.8.8", lab::NtpServerSettings{.behaviour = NtpBehaviour::leap_alarm});
    lab->start_server<lab::FakeNtpServer>("quad9", "9.9.9.9", lab::NtpServerSettings{.behaviour = NtpBehaviour::wrong_origin});
    lab->start_server<lab::FakeNtpServer>("opendns", "208.67.222.222",
                                          lab::NtpServerSettings{.behaviour = NtpBehaviour::short_then_silent});
    lab->start_server<lab::FakeNtpServer>("opendns", "208.67.220.220", lab::NtpServerSettings{.behaviour = NtpBehaviour::silent});

    const auto start = std::chrono::steady_clock::now();
    const auto report = check({"1.1.1.1", "8.8.8.8", "9.9.9.9", "208.67.222.222", "208.67.220.220", "time.lab.test:123",
                               "203.0.113.1"});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(report.results.size(), 7u);
    struct Expected {
        std::optional<std::string> address;
        std::string error;
        std::optional<std::string> ref_id;
    };
    const Expected expected[] = {
        {"1.1.1.1", "kiss", "RATE"},
        {"8.8.8.8", "unsynchronised", "192.0.2.123"},
        {"9.9.9.9", "bad_response", std::nullopt},
        {"208.67.222.222", "bad_response", std::nullopt},
        {"208.67.220.220", "timeout", std::nullopt},
        {std::nullopt, "resolve_failed", std::nullopt},
        // Nothing listens on the docs host: its port unreachable ends the wait at once.
        {"203.0.113.1", "io", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& result = report.results[i];
        EXPECT_EQ(result.address, expected[i].address) << i;
        EXPECT_EQ(result.error, expected[i].error) << i;
        EXPECT_EQ(result.ref_id, expected[i].ref_id) << i;
        EXPECT_EQ(result.offset_ms, std::nullopt) << i;
        EXPECT_EQ(result.stratum, std::nullopt) << i;
    }
    // The failure says what happened, naming the address.
    EXPECT_EQ(report.results[6].error_detail, "nothing answers on port 123 of 203.0.113.1");
    EXPECT_EQ(report.results[0].error_detail, std::nullopt);
    EXPECT_EQ(report.verdict.kind, "no_answer");
    // The wrong-origin and silent servers are asked twice, 1.5 s each.
    EXPECT_GE(took, 3s);
}

TEST_F(NtpCheckLabTest, AcrossTheEraWrapOf2036)
{
    // The machine's clock and the server's both read 2036-03-01, the server 2.5 s ahead.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::chrono::nanoseconds to_2036 = std::chrono::seconds(2'087'942'400) - now;
    lab->start_server<lab::FakeNtpServer>("cloudflare", "1.1.1.1", lab::NtpServerSettings{.offset = to_2036 + 2500ms});

    NtpQueryOptions options;
    options.wall_clock = [to_2036] { return system_wall_clock() + static_cast<UnixNanos>(to_2036.count()); };
    const auto report = check({"1.1.1.1"}, options);
    ASSERT_EQ(report.results.size(), 1u);
    ASSERT_TRUE(report.results[0].offset_ms) << *report.results[0].error;
    ASSERT_TRUE(report.results[0].delay_ms);
    EXPECT_NEAR(*report.results[0].offset_ms, 2'500.0, tolerance_ms(report.results[0]));
    EXPECT_EQ(report.verdict.kind, "drift");
}

TEST_F(NtpCheckLabTest, NameLookupIsBounded)
{
    // The resolver never answers: the system would retry for 10 s and more.
    dns->set_silent("time.lab.test.", true);
    lab->start_server<lab::FakeNtpServer>("google", "8.8.8.8");
    // Timed inside: the runtime's end waits for the abandoned lookup to give up by itself.
    std::chrono::steady_clock::duration took{};
    const auto report = lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        const auto start = std::chrono::steady_clock::now();
        auto answer = runtime.block_on(ntp_check({"time.lab.test", "8.8.8.8"}, {}));
        took = std::chrono::steady_clock::now() - start;
        return answer;
    });
    EXPECT_EQ(report.results[0].error, "resolve_failed");
    EXPECT_EQ(report.results[0].address, std::nullopt);
    EXPECT_EQ(report.results[1].error, std::nullopt);
    // The lookup's 4 s, written out so that a limit changed in the code does not move the bound;
    // the same limit doubled ends seconds past it.
    EXPECT_GE(took, 4s);
    EXPECT_LE(took, 4s + test::kLoadAllowance);
}

} // namespace
} // namespace vessa::ntp
