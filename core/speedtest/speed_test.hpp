// The speed test: downloads a requested number of bytes from a CDN's speed-test service (falling
// back to a large test file read by byte range when the CDN refuses), then uploads a random
// payload sized by the measured download rate. The tools view and the diagnosis both run it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/error.hpp"
#include "core/json/json.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::speedtest {

// JSON keys in order: `downloadMbps`, `uploadMbps`, `timestampMs`.
struct SpeedTestResult {
    double download_mbps = 0.0;
    double upload_mbps = 0.0;
    std::uint64_t timestamp_ms = 0;

    json::Json to_json() const;
};

inline constexpr std::uint64_t kLargestDownload = 95'000'000;
inline constexpr std::uint64_t kSmallestDownload = 100'000;
inline constexpr std::uint64_t kSmallestUpload = 250'000;
inline constexpr std::uint64_t kLargestUpload = 20'000'000;

struct SpeedEndpoints {
    std::string download = "https://speed.cloudflare.com/__down";
    std::string upload = "https://speed.cloudflare.com/__up";
    // A file of at least 95,000,000 bytes that honours byte ranges.
    std::string fallback = "https://speed.hetzner.de/1GB.bin";
};

struct SpeedLimits {
    // Reading a download stops this long after its request was sent; a server that has not sent
    // its response head by then has failed.
    std::chrono::steady_clock::duration download_window = std::chrono::seconds(10);
    // The upload is sized by the download rate, so on a line much slower up than down it takes
    // minutes, and its length says nothing about whether it is still going. It is given up only
    // when nothing moves for this long (whole seconds), so the diagnosis waiting on it never hangs.
    std::chrono::steady_clock::duration upload_stall = std::chrono::seconds(20);
    std::chrono::steady_clock::duration upload_retry_wait = std::chrono::seconds(2);
};

// The upload size for a download rate and the requested count: what the rate moves in 5 s, at
// most a third of the request, then within 250,000 and 20,000,000 bytes.
std::uint64_t upload_size(double download_mbps, std::uint64_t requested);

// The Range header value that asks for the first `count` bytes ("bytes=0-" and count − 1).
std::string range_for(std::uint64_t count);

// What one timed download read.
struct DownloadMeasure {
    double mbps = 0.0;
    std::uint64_t bytes = 0; // body bytes read, never more than asked
    double seconds = 0.0;
};

// One timed GET: its measure, or `network` / `speed_test_rejected`. Reads at most `limit` bytes of
// the body, whatever the server sends. Blocking.
Result<DownloadMeasure> timed_download(const std::string& url, std::optional<std::string> range, std::uint64_t limit,
                              const SpeedLimits& limits);

// One timed POST of `size` random bytes: the rate in Mbps up to the response head. Blocking.
Result<double> timed_upload(const std::string& url, std::uint64_t size, const SpeedLimits& limits);

boost::asio::awaitable<Result<SpeedTestResult>> measure_speed(std::uint64_t requested, SpeedEndpoints endpoints = {},
                                                              SpeedLimits limits = {});

// The command run_speed_test: `bytes`, or the settings' speedTestBytes when it is missing.
boost::asio::awaitable<Result<SpeedTestResult>> run_speed_test(std::shared_ptr<state::EngineState> state,
                                                               std::optional<std::uint64_t> bytes);

} // namespace vessa::speedtest
