// The clock check: asks NTP servers once or twice each (SNTP, one UDP socket per server) how far
// this machine's clock is from theirs, and turns the middle offset into a verdict.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/ntp/ntp_packet.hpp"

namespace vessa::ntp {

// One server's answer. JSON keys in this order, absent values as null: `server`, `address`,
// `error`, `offsetMs`, `delayMs`, `stratum`, `refId`; then `errorDetail` only when there is one.
struct NtpResult {
    std::string server;                 // exactly as given
    std::optional<std::string> address; // the address asked; none when resolution failed
    // "resolve_failed", "io", "timeout", "bad_response", "kiss", "unsynchronised"; none on success
    std::optional<std::string> error;
    std::optional<double> offset_ms;
    std::optional<double> delay_ms;
    std::optional<std::uint8_t> stratum;
    std::optional<std::string> ref_id;
    // For "io": what failed, in words that name the address ("no route to 192.0.2.1").
    std::optional<std::string> error_detail;

    json::Json to_json() const;
    friend bool operator==(const NtpResult&, const NtpResult&) = default;
};

// `kind` ("ok", "drift", "off", "no_answer"), `offsetMs` (null for "no_answer"), `answered`.
struct NtpVerdict {
    std::string kind;
    std::optional<double> offset_ms;
    std::uint64_t answered = 0;

    json::Json to_json() const;
    friend bool operator==(const NtpVerdict&, const NtpVerdict&) = default;
};

// `results` in the order of the request's servers, then `verdict`.
struct NtpReport {
    std::vector<NtpResult> results;
    NtpVerdict verdict;

    json::Json to_json() const;
};

// The middle of the offsets that came back: under 1 s "ok", under 60 s "drift", else "off".
NtpVerdict ntp_verdict(const std::vector<NtpResult>& results);

// What a query needs from outside that tests replace.
struct NtpQueryOptions {
    // The wall clock, in Unix nanoseconds.
    std::function<UnixNanos()> wall_clock;
    std::uint16_t port = 123;
    // A name that takes longer to resolve fails as "resolve_failed": a dead resolver must not keep
    // the whole check waiting for the system's own retries.
    std::chrono::steady_clock::duration lookup_limit = std::chrono::seconds(4);
    std::chrono::steady_clock::duration attempt_wait = std::chrono::milliseconds(1'500);
};

// The system's wall clock in Unix nanoseconds.
UnixNanos system_wall_clock();

// One server: at most two requests, each waited for 1.5 s. Never fails; problems are in `error`.
boost::asio::awaitable<NtpResult> ntp_query(std::string server, NtpQueryOptions options = {});

// The command tool_ntp_check: every server at once; the report once all have answered or given up.
boost::asio::awaitable<NtpReport> tool_ntp_check(std::vector<std::string> servers);
boost::asio::awaitable<NtpReport> ntp_check(std::vector<std::string> servers, NtpQueryOptions options);

} // namespace vessa::ntp
