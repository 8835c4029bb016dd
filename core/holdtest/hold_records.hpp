// The records of a hold test and of a hold comparison: what each connection attempt and each
// exchange found, the verdict with its figures, and the reports the page receives. Keys in
// declared order; each record says which absent values are left out and which are written null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/address.hpp"
#include "core/common/clock.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::holdtest {

// Connection indexes: 0 the held connection, 1 to 3 the control connections, 4 to 6 the held
// connection's replacements in the order opened.
inline constexpr std::uint8_t kHeldConnection = 0;
inline constexpr std::uint8_t kFirstReplacement = 4;
inline constexpr std::uint8_t kLastReplacement = 6;

inline bool is_control_connection(std::uint8_t index)
{
    return index >= 1 && index <= 3;
}

// What every connection and exchange of one test reads; filled once by the run.
struct HoldContext {
    std::string host;        // the normalised host (an address without brackets)
    Instant started;         // every millisecond figure of the test counts from here
    std::string user_agent;
    IpAddress address;       // where every connection goes
    bool follow_redirects = false;
    std::optional<IpAddress> host_ip; // the host text read as an address, when it is one
};

// One read that returned bytes.
struct ByteSample {
    std::uint32_t ms = 0;
    std::uint8_t conn = 0;
    std::uint32_t bytes = 0;

    friend bool operator==(const ByteSample&, const ByteSample&) = default;
};

struct Connection {
    std::uint8_t index = 0;
    bool ok = false;
    std::uint32_t tcp_ms = 0;
    std::uint32_t tls_ms = 0;
    std::uint32_t opened_ms = 0;
    std::optional<std::string> error;

    friend bool operator==(const Connection&, const Connection&) = default;
};

enum class ExchangePhase : std::uint8_t { burst, idle, control, paced };
enum class ExchangeEnd : std::uint8_t { complete, reset, timeout, closed, server_closed, failed };

std::string_view exchange_phase_text(ExchangePhase phase);
std::string_view exchange_end_text(ExchangeEnd end);

// An end that cuts the connection; complete and server_closed are no cuts.
bool is_cut(ExchangeEnd end);

struct Exchange {
    std::uint8_t conn = 0;
    ExchangePhase phase = ExchangePhase::burst;
    std::optional<std::uint32_t> idle_s;
    bool sent = true;
    std::uint32_t sent_ms = 0;
    std::optional<std::uint32_t> first_byte_ms;
    std::optional<std::uint32_t> last_byte_ms;
    std::uint32_t done_ms = 0;
    std::uint64_t bytes = 0;
    std::optional<std::uint16_t> status;
    bool challenged = false;
    ExchangeEnd end = ExchangeEnd::failed;
    std::optional<std::string> error;
    std::optional<std::string> location; // of a 3xx answer; for the run only, never written

    friend bool operator==(const Exchange&, const Exchange&) = default;
};

enum class HoldCode : std::uint8_t {
    hold_ok,
    cut_after_bytes,
    cut_after_time,
    idle_killed,
    throttled,
    site_failed,
    site_refused,
};

std::string_view hold_code_text(HoldCode code);
std::optional<HoldCode> hold_code_from_text(std::string_view text);
// A JSON string of one of the texts; else the reader's error listing them.
json::Decoded<HoldCode> hold_code_from_json(const json::Json& value);

struct HoldResult {
    std::optional<HoldCode> code;
    bool reset_later = false;
    std::optional<std::uint64_t> bytes_before_cut;
    std::optional<std::uint32_t> ms_before_cut;
    std::optional<std::uint32_t> idle_s;
    std::optional<std::uint32_t> reset_after_ms;
    std::uint64_t total_bytes = 0;
    std::optional<std::uint32_t> kbps;
    std::uint8_t controls_ok = 0;
    std::uint8_t controls = 0;

    // Requires `resetLater`, `totalBytes`, `controlsOk` and `controls`; shared reports read results
    // back through this.
    static json::Decoded<HoldResult> from_json(const json::Json& value);
    friend bool operator==(const HoldResult&, const HoldResult&) = default;
};

// The argument of hold_test: an object, or an array [site, path, largePath].
struct HoldInput {
    std::string site;
    std::optional<std::string> path;
    std::optional<std::string> large_path;

    static json::Decoded<HoldInput> from_json(const json::Json& value);
    friend bool operator==(const HoldInput&, const HoldInput&) = default;
};

using TimelinePoint = std::pair<std::uint32_t, std::uint32_t>; // [ms, bytes]

struct HoldReport {
    std::string site;
    std::string path;
    std::optional<std::string> large_path;
    std::optional<std::string> address;
    HoldResult result;
    std::vector<Connection> connections;
    std::vector<Exchange> exchanges;
    std::vector<TimelinePoint> timeline;
    std::uint32_t ms = 0;
    std::optional<std::string> error;

    friend bool operator==(const HoldReport&, const HoldReport&) = default;
};

enum class CompareCode : std::uint8_t { cut_by_name, cut_by_address, no_cut, not_comparable };

std::string_view compare_code_text(CompareCode code);

struct CompareReport {
    std::string site;
    std::string control;
    std::optional<std::string> address;
    CompareCode code = CompareCode::not_comparable;
    HoldReport site_test;
    std::optional<HoldReport> control_test;
    std::uint32_t ms = 0;
};

json::Json to_json(const Connection& connection);
json::Json to_json(const Exchange& exchange);
json::Json to_json(const HoldResult& result);
json::Json to_json(const HoldReport& report);
json::Json to_json(const CompareReport& report);

} // namespace vessa::holdtest
