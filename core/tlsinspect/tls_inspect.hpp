// The TLS certificate tool: what a server presents on its TLS port, whether the web PKI trusts it
// and why not, how long the handshake takes, and which of TLS 1.2 and 1.3 the server accepts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"
#include "core/tlsinspect/cert_info.hpp"
#include "core/tlsinspect/cert_issue.hpp"
#include "core/tlsinspect/recording_verifier.hpp"

namespace vessa::tlsinspect {

struct InspectRequest {
    std::string host;               // what the user typed
    std::optional<std::string> sni; // the server name to send instead of the host

    static json::Decoded<InspectRequest> from_json(const json::Json& value);
};

struct Trust {
    bool ok = false;
    std::optional<CertIssue> issue;
};

struct InspectReport {
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> sni;
    std::optional<std::string> address;
    std::optional<std::string> error;
    std::optional<std::string> error_detail;
    std::optional<double> handshake_ms;
    std::optional<std::string> protocol;
    std::optional<std::string> cipher;
    std::optional<std::string> alpn;
    std::vector<CertInfo> chain;
    std::optional<Trust> trust;
    std::optional<std::string> verdict;
    std::optional<std::int64_t> days_left;
    std::optional<bool> tls12;
    std::optional<bool> tls13;
};

json::Json to_json(const InspectReport& report);

struct HostAndPort {
    std::string host;
    std::uint16_t port = 443;
    friend bool operator==(const HostAndPort&, const HostAndPort&) = default;
};

// The host and port from what the user typed (a name or address, optionally with a scheme, a
// user part, a port, a path, a query or a fragment); nothing when it is refused.
std::optional<HostAndPort> parse_inspect_host(std::string_view typed);

// Whole days until `leaf` expires, rounded down (negative once expired), and the verdict.
struct Verdict {
    std::int64_t days_left = 0;
    std::string verdict;
};
Verdict certificate_verdict(const CertInfo& leaf, const std::optional<CertIssue>& issue, std::int64_t now_seconds);

// The presented chain as shown: the summaries of the readable certificates in the order presented,
// with the days left and the verdict from the first of them; both absent when none is readable.
struct ChainFindings {
    std::vector<CertInfo> chain;
    std::optional<std::string> verdict;
    std::optional<std::int64_t> days_left;
};
ChainFindings read_presented_chain(const std::vector<DerBytes>& presented, const std::optional<CertIssue>& issue,
    std::int64_t now_seconds);

// tool_tls_inspect. Never fails: every failure is reported inside the result.
boost::asio::awaitable<InspectReport> tool_tls_inspect(InspectRequest request);

} // namespace vessa::tlsinspect
