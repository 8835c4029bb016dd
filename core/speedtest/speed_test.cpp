#include "core/speedtest/speed_test.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <curl/curl.h>

#include "core/common/clock.hpp"
#include "core/common/curl_easy.hpp"
#include "platform/base/random.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::speedtest {

namespace {

using Clock = std::chrono::steady_clock;

double rate_mbps(std::uint64_t bytes, double seconds)
{
    return static_cast<double>(bytes) * 8.0 / 1'000'000.0 / std::max(seconds, 0.001);
}

// Settings both directions share: straight to the service (no proxy from the environment, no
// redirects), the system's trust anchors, a failure status ends the transfer before its body.
void common_options(CURL* handle, const std::string& url, char* error)
{
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set_program_trust_anchors(handle);
}

// The server's name (or address) in a URL; the URL itself when it has none.
std::string host_of(const std::string& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK
        || curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) {
        return url;
    }
    std::string text(host);
    curl_free(host);
    return text;
}

// What failed, in the user's words and naming the server; libcurl's own text for the rarer
// failures.
std::string error_text(CURLcode code, const char* buffer, const std::string& url)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the name " + host_of(url) + " did not resolve";
    case CURLE_COULDNT_CONNECT:
        return "could not connect to " + host_of(url);
    case CURLE_OPERATION_TIMEDOUT:
        return host_of(url) + " did not answer in time";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return "no secure connection to " + host_of(url);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return "the connection to " + host_of(url) + " broke off";
    default:
        return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
    }
}

long response_status(CURL* handle)
{
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::string status_error_text(long status, const std::string& url)
{
    return "HTTP status " + std::to_string(status) + " for " + url;
}

struct DownloadState {
    Clock::time_point deadline;
    std::uint64_t limit = 0;
    std::uint64_t bytes = 0;
    Clock::time_point last_read;
    bool stopped = false; // we ended the transfer: enough bytes, or the window closed
};

std::size_t count_body(char*, std::size_t size, std::size_t count, void* user)
{
    auto* state = static_cast<DownloadState*>(user);
    const std::size_t length = size * count;
    const auto now = Clock::now();
    state->last_read = now;
    // A server that ignores the byte range streams on: what is past the request is not read.
    const std::uint64_t room = state->limit - state->bytes;
    state->bytes += std::min<std::uint64_t>(length, room);
    if (length >= room || now >= state->deadline) {
        state->stopped = true;
        return 0;
    }
    return length;
}

int watch_window(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* state = static_cast<DownloadState*>(user);
    if (Clock::now() >= state->deadline) {
        state->stopped = true;
        return 1;
    }
    return 0;
}

std::size_t drop_body(char*, std::size_t, std::size_t, void*)
{
    return 0; // the upload's answer is not read
}

// Notes when the first line of the answer's head arrives: libcurl's own "start transfer" time is
// taken when the request body starts to go out, not when the server has taken it all.
std::size_t note_head(char*, std::size_t size, std::size_t count, void* user)
{
    auto* arrived = static_cast<std::optional<Clock::time_point>*>(user);
    if (!*arrived) {
        *arrived = Clock::now();
    }
    return size * count;
}

std::vector<char> random_payload(std::uint64_t size)
{
    std::vector<char> payload(size);
    std::mt19937_64 generator(random_u64());
    std::size_t at = 0;
    for (; at + 8 <= payload.size(); at += 8) {
        const std::uint64_t value = generator();
        std::memcpy(payload.data() + at, &value, 8);
    }
    for (; at < payload.size(); ++at) {
        payload[at] = static_cast<char>(generator());
    }
    return payload;
}

} // namespace

json::Json SpeedTestResult::to_json() const
{
    json::Json object = json::Json::object();
    object["downloadMbps"] = download_mbps;
    object["uploadMbps"] = upload_mbps;
    object["timestampMs"] = timestamp_ms;
    return object;
}

std::uint64_t upload_size(double download_mbps, std::uint64_t requested)
{
    const double by_rate = download_mbps * 125'000.0 * 5.0;
    std::uint64_t size = 0;
    if (std::isnan(by_rate) || by_rate <= 0.0) {
        size = 0;
    } else if (by_rate >= 18446744073709551615.0) {
        size = std::numeric_limits<std::uint64_t>::max();
    } else {
        size = static_cast<std::uint64_t>(by_rate);
    }
    size = std::min(size, requested / 3);
    return std::clamp(size, kSmallestUpload, kLargestUpload);
}

std::string range_for(std::uint64_t count)
{
    return "bytes=0-" + std::to_string(count == 0 ? 0 : count - 1);
}

Result<DownloadMeasure> timed_download(const std::string& url, std::optional<std::string> range, std::uint64_t limit,
                              const SpeedLimits& limits)
{
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        return std::unexpected(VessaError::network("couldn't create the HTTP client"));
    }
    CURL* handle = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    common_options(handle, url, error);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    if (range) {
        curl_easy_setopt(handle, CURLOPT_RANGE, range->substr(6).c_str());
    }
    const auto start = Clock::now();
    DownloadState state{start + limits.download_window, limit, 0, start, false};
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &count_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    // The progress callback runs about once a second even while nothing arrives, so a server
    // that never answers or stalls mid-body is left when the window closes.
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &watch_window);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(handle);
    const long status = response_status(handle);
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        return std::unexpected(VessaError::speed_test_rejected(status_error_text(status, url)));
    }
    if (code != CURLE_OK && !state.stopped) {
        if (status == 0 || state.bytes < kSmallestDownload) {
            return std::unexpected(VessaError::network(error_text(code, error, url)));
        }
    }
    if (status == 0) {
        // The window closed before any answer came.
        return std::unexpected(VessaError::network("no response within " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.download_window).count()) + " s"));
    }
    const auto end = state.stopped && Clock::now() >= state.deadline ? state.deadline : state.last_read;
    const double seconds = std::chrono::duration<double>(std::max(end, start) - start).count();
    const bool window_passed = Clock::now() - start >= limits.download_window;
    if (state.bytes < kSmallestDownload && !window_passed) {
        return std::unexpected(VessaError::speed_test_rejected("only " + std::to_string(state.bytes) + " bytes"));
    }
    return DownloadMeasure{rate_mbps(state.bytes, seconds), state.bytes, seconds};
}

Result<double> timed_upload(const std::string& url, std::uint64_t size, const SpeedLimits& limits)
{
    CurlEasy easy(curl_easy_init());
    // No form content type, and no 100-continue pause before a large body.
    CurlList headers(curl_slist_append(nullptr, "Content-Type: application/octet-stream"));
    if (headers) {
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
    }
    if (!easy || !headers) {
        return std::unexpected(VessaError::network("couldn't create the HTTP client"));
    }
    const std::vector<char> payload = random_payload(size);
    CURL* handle = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    common_options(handle, url, error);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &drop_body);
    std::optional<Clock::time_point> head_at;
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &note_head);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &head_at);
    // Less than a byte a second over the stall time, body or answer, is a stalled transfer.
    const auto stall = std::chrono::duration_cast<std::chrono::seconds>(limits.upload_stall).count();
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::int64_t>(stall, 1)));

    const auto start = Clock::now();
    const CURLcode code = curl_easy_perform(handle);
    const long status = response_status(handle);
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        return std::unexpected(VessaError::speed_test_rejected(status_error_text(status, url)));
    }
    // Refusing the answer's body ends the transfer with a write error once the head is in.
    if (status == 0 || !head_at || (code != CURLE_OK && code != CURLE_WRITE_ERROR)) {
        return std::unexpected(VessaError::network(error_text(code, error, url)));
    }
    return rate_mbps(size, std::chrono::duration<double>(*head_at - start).count());
}

boost::asio::awaitable<Result<SpeedTestResult>> measure_speed(std::uint64_t requested, SpeedEndpoints endpoints,
                                                              SpeedLimits limits)
{
    const std::uint64_t count = std::min(requested, kLargestDownload);
    auto cdn = [url = endpoints.download + "?bytes=" + std::to_string(count), count, limits] {
        return timed_download(url, std::nullopt, count, limits);
    };
    Result<DownloadMeasure> download = co_await run_blocking(std::move(cdn));
    if (!download && download.error().code() == ErrorCode::speed_test_rejected) {
        auto fallback = [url = endpoints.fallback, count, limits] {
            // Range asks for `count` bytes (one byte for a count of 0), and no more is read.
            return timed_download(url, range_for(count), std::max<std::uint64_t>(count, 1), limits);
        };
        download = co_await run_blocking(std::move(fallback));
    }
    if (!download) {
        co_return std::unexpected(download.error());
    }

    const std::uint64_t size = upload_size(download->mbps, count);
    auto upload_job = [url = endpoints.upload, size, limits] { return timed_upload(url, size, limits); };
    Result<double> upload = co_await run_blocking(upload_job);
    if (!upload && upload.error().code() == ErrorCode::speed_test_rejected) {
        co_await sleep_for(limits.upload_retry_wait);
        upload = co_await run_blocking(upload_job);
    }
    if (!upload) {
        co_return std::unexpected(upload.error());
    }
    co_return SpeedTestResult{download->mbps, *upload, now_unix_ms()};
}

boost::asio::awaitable<Result<SpeedTestResult>> run_speed_test(std::shared_ptr<state::EngineState> state,
                                                               std::optional<std::uint64_t> bytes)
{
    std::uint64_t count = 0;
    if (bytes) {
        count = *bytes;
    } else {
        count = (co_await state->settings.copy()).speed_test_bytes;
    }
    // The call is a statement of its own: g++ 12 destroys a by-value default argument twice when the call sits
    // inside the co_await expression.
    auto measuring = measure_speed(count);
    co_return co_await std::move(measuring);
}

} // namespace vessa::speedtest
