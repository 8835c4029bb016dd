// The speed test from the lab's client to a lab CDN speed service and a lab test-file host over
// HTTPS, through the provider line, shaped with a token bucket where the rate matters.
#include "core/runtime/runtime.hpp"
#include "core/speedtest/speed_test.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/link_shaper.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_speed_server.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/trust_anchors_parsed.hpp"

#include <gtest/gtest.h>

namespace vessa::speedtest {
namespace {

using namespace std::chrono_literals;

const SpeedEndpoints kEndpoints{"https://speed.cloudflare.com/__down", "https://speed.cloudflare.com/__up",
                                "https://speed.hetzner.de/1GB.bin"};

class SpeedTestLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        test::parse_trust_anchors_now();
        lab.emplace();
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"speed.cloudflare.com. 300 IN A 203.0.113.20", "speed.hetzner.de. 300 IN A 203.0.113.30"});
        cdn = &lab->start_server<lab::FakeSpeedServer>("docs", lab->trust().issue({"speed.cloudflare.com"}), "203.0.113.20");
        file = &lab->start_server<lab::FakeSpeedServer>("docs", lab->trust().issue({"speed.hetzner.de"}), "203.0.113.30");
    }

    // The limits of a case that does not check them: a window and a stall no load reaches, so that
    // what a case counts is never cut short (on a crowded machine a 2 MB download over the lab's
    // TLS outran the program's 10 s window). The program's own limits are checked where asked.
    static SpeedLimits patient()
    {
        return SpeedLimits{.download_window = std::chrono::seconds(300), .upload_stall = std::chrono::seconds(300)};
    }

    Result<SpeedTestResult> measure(std::uint64_t bytes, SpeedLimits limits = patient())
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(measure_speed(bytes, kEndpoints, limits));
        });
    }

    Result<DownloadMeasure> download(const std::string& url, std::optional<std::string> range, std::uint64_t limit)
    {
        return lab->run_in_with_mounts("client", [&] { return timed_download(url, range, limit, patient()); });
    }

    std::optional<lab::LabNetwork> lab;
    lab::FakeSpeedServer* cdn = nullptr;
    lab::FakeSpeedServer* file = nullptr;
};

TEST_F(SpeedTestLabTest, DownloadThenUploadSizedByTheRate)
{
    const auto result = measure(3'000'000);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_GT(result->download_mbps, 0.0);
    EXPECT_GT(result->upload_mbps, 0.0);
    EXPECT_GT(result->timestamp_ms, 1'700'000'000'000u);

    const auto requests = cdn->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].head.starts_with("GET /__down?bytes=3000000 HTTP/1.1\r\n")) << requests[0].head;
    EXPECT_EQ(requests[0].body_sent, 3'000'000u);
    EXPECT_TRUE(requests[1].head.starts_with("POST /__up HTTP/1.1\r\n")) << requests[1].head;
    EXPECT_EQ(requests[1].body_received, upload_size(result->download_mbps, 3'000'000));
    EXPECT_EQ(requests[1].head.find("Expect:"), std::string::npos);
    EXPECT_TRUE(file->requests().empty());
}

TEST_F(SpeedTestLabTest, RefusedCdnFallsBackToTheFileByRange)
{
    cdn->set({.download_status = 429});
    const auto result = measure(2'000'000);
    ASSERT_TRUE(result) << result.error().to_text();
    const auto fetched = file->requests();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(fetched[0].head.starts_with("GET /1GB.bin ")) << fetched[0].head;
    EXPECT_NE(fetched[0].head.find("Range: bytes=0-1999999\r\n"), std::string::npos) << fetched[0].head;
    EXPECT_EQ(fetched[0].body_sent, 2'000'000u);
    // The upload still goes to the CDN.
    EXPECT_EQ(cdn->requests().size(), 2u);
}

TEST_F(SpeedTestLabTest, FileThatIgnoresTheRangeIsReadOnlyAsFarAsAsked)
{
    file->set({.ignore_range = true});
    const auto measured = download("https://speed.hetzner.de/1GB.bin", range_for(2'000'000), 2'000'000);
    ASSERT_TRUE(measured) << measured.error().to_text();
    EXPECT_EQ(measured->bytes, 2'000'000u);
    // The server streams on into the socket's buffers until it notices; nowhere near the gigabyte.
    EXPECT_LT(file->requests().at(0).body_sent, 100'000'000u);
}

TEST_F(SpeedTestLabTest, ShortBodiesAreRefusals)
{
    cdn->set({.body_limit = 5'120});
    file->set({.body_limit = 5'120});
    auto result = measure(25'000'000);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), VessaError::speed_test_rejected("only 5120 bytes"));
    ASSERT_EQ(file->requests().size(), 1u);
    EXPECT_NE(file->requests()[0].head.find("Range: bytes=0-24999999\r\n"), std::string::npos);

    // Nothing asked: the CDN gives nothing, the file its one byte.
    cdn->set({});
    file->set({});
    result = measure(0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), VessaError::speed_test_rejected("only 1 bytes"));
    EXPECT_NE(file->requests().back().head.find("Range: bytes=0-0\r\n"), std::string::npos);
}

TEST_F(SpeedTestLabTest, UploadRefusedTwiceFailsTheWholeTest)
{
    cdn->set({.refused_uploads = 2});
    const auto start = std::chrono::steady_clock::now();
    const auto result = measure(1'000'000);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), ErrorCode::speed_test_rejected);
    EXPECT_NE(result.error().text_parameter().find("429"), std::string::npos) << result.error().text_parameter();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(cdn->requests().size(), 3u);

    cdn->set({.refused_uploads = 1});
    EXPECT_TRUE(measure(1'000'000));
}

// The window and the stall are seconds longer than the load allowances in the bounds: either doubled
// ends seconds past its bound. The transfer looks at them once a second. Before each comes the
// measurement's start in the lab, and before the stall the download and the upload's body too: a
// load allowance for the start, and a wider one for the stall's three steps, which a crowded
// machine took 6 s past their idle time to get through.
TEST_F(SpeedTestLabTest, StalledServersAreLeftInTime)
{
    constexpr auto checks = 1s;
    constexpr auto steps_before_the_stall = 8s;
    const SpeedLimits limits{.download_window = 6s, .upload_stall = 16s, .upload_retry_wait = 2s};
    cdn->set({.never_answer_download = true});
    file->set({.never_answer_download = true});
    auto start = std::chrono::steady_clock::now();
    auto result = measure(1'000'000, limits);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), VessaError::network("no response within 6 s"));
    EXPECT_GE(took, 6s);
    EXPECT_LE(took, 6s + checks + 2 * test::kLoadAllowance);
    EXPECT_TRUE(file->requests().empty()); // a silent CDN is a network fault, not a refusal

    // The stall counts from when the transfer's speed, averaged over its last 5 s, drops under a
    // byte a second: 5 s after the body has gone.
    cdn->set({.never_answer_upload = true});
    start = std::chrono::steady_clock::now();
    result = measure(1'000'000, limits);
    took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), ErrorCode::network);
    EXPECT_GE(took, 16s);
    EXPECT_LE(took, 5s + 16s + checks + steps_before_the_stall);
}

TEST_F(SpeedTestLabTest, TrickleStillGivesARateWhenTheWindowCloses)
{
    // The window is long enough that a crowded machine's late start still sees the trickle begin.
    cdn->set({.trickle = 50ms});
    const auto start = std::chrono::steady_clock::now();
    const auto result = measure(25'000'000, SpeedLimits{.download_window = 10s});
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
    // At most 1,000 bytes every 50 ms over 10 s.
    EXPECT_LE(result->download_mbps, 200'000.0 * 8 / 1e6 / 10.0 * 1.5);
    EXPECT_TRUE(file->requests().empty());
}

TEST_F(SpeedTestLabTest, NothingListeningIsANetworkError)
{
    const SpeedEndpoints nowhere{"https://203.0.113.99/__down", "https://203.0.113.99/__up", "https://203.0.113.99/1GB.bin"};
    const auto result = lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        return runtime.block_on(measure_speed(1'000'000, nowhere));
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), ErrorCode::network);
    // The failure names the server in words, not in libcurl's.
    EXPECT_NE(result.error().text_parameter().find("203.0.113.99"), std::string::npos) << result.error().text_parameter();
}

TEST_F(SpeedTestLabTest, ANameThatDoesNotResolveIsNamed)
{
    const SpeedEndpoints unknown{"https://nowhere.example.net/__down", "https://nowhere.example.net/__up",
        "https://nowhere.example.net/1GB.bin"};
    const auto result = lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        return runtime.block_on(measure_speed(1'000'000, unknown));
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), VessaError::network("the name nowhere.example.net did not resolve"));
}

TEST_F(SpeedTestLabTest, ShapedLineIsNotOutrun)
{
    lab::shape_egress(*lab, "isp1", "lan0", 20.0);
    lab::shape_egress(*lab, "modem", "wan0", 10.0);
    const auto result = measure(4'000'000);
    ASSERT_TRUE(result) << result.error().to_text();
    // Upper bounds only: the bucket's burst lets the first 25 kB through at once.
    EXPECT_LT(result->download_mbps, 20.0 * 1.2);
    EXPECT_LT(result->upload_mbps, 10.0 * 1.2);
}

// A line far slower up than down (ADSL, LTE, satellite): the upload sized by the download rate
// takes longer than half a minute, and is measured to its end rather than cut. 12,000,000 bytes
// asked at 20 Mbit/s down give an upload of 4,000,000 bytes, at least 32 s on 1 Mbit/s up; the
// default 25,000,000 would upload 8,333,333 bytes, over a minute.
TEST_F(SpeedTestLabTest, SlowUplinkIsMeasuredToTheEnd)
{
    lab::shape_egress(*lab, "isp1", "lan0", 20.0);
    lab::shape_egress(*lab, "modem", "wan0", 1.0);
    const auto start = std::chrono::steady_clock::now();
    const auto result = measure(12'000'000);
    ASSERT_TRUE(result) << result.error().to_text();
    const auto requests = cdn->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body_received, upload_size(result->download_mbps, 12'000'000));
    // More than 30 s of upload at 1 Mbit/s.
    EXPECT_GT(requests[1].body_received, 3'750'000u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_LT(result->upload_mbps, 1.0 * 1.2);
    EXPECT_GT(result->download_mbps, result->upload_mbps * 5);
}

} // namespace
} // namespace vessa::speedtest
