// Whether something between this computer and the internet reads or rewrites traffic: a TLS probe
// that records who issued the certificate a well-known site presents (through the configured
// proxy when there is one), and a plain-HTTP probe that compares a vendor's connectivity-check
// answer with what that address always returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/proxy/check_proxy.hpp"
#include "core/tlsinspect/der_reader.hpp"

namespace vessa::interception {

struct TlsProbeTarget {
    std::string host;                 // a DNS name
    std::vector<std::string> issuers; // lower-case fragments of the authorities that really issue its certificates
};

enum class TlsProbeKind { ok, unknown_issuer, wrong_name, other_certificate, failed };

struct TlsProbeResult {
    std::string host;
    std::optional<std::string> issuer_cn;
    std::optional<std::string> issuer_org;
    std::optional<std::string> error;
    std::uint32_t ms = 0;
    bool unexpected_issuer = false;
    TlsProbeKind kind = TlsProbeKind::failed;
};

enum class BodyMatch { exact, contains };

struct IntegrityTarget {
    BodyMatch body_match = BodyMatch::exact;
    std::string expected_body;
    std::string label;
    std::string url; // plain http
    std::uint16_t expected_status = 200;
    bool via_allowed = false;
};

enum class IntegrityVerdict { ok, body_differs, status_differs, redirected, injected, failed };

struct IntegrityResult {
    std::string label;
    std::string url;
    std::string status_line;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body_excerpt;
    std::vector<std::string> markers;
    std::optional<std::string> location;
    std::optional<std::string> error;
    std::uint64_t body_bytes = 0;
    std::optional<std::uint16_t> status;
    std::uint32_t ms = 0;
    bool truncated = false;
    IntegrityVerdict verdict = IntegrityVerdict::failed;
};

json::Json to_json(const TlsProbeResult& result);
json::Json to_json(const IntegrityResult& result);

boost::asio::awaitable<TlsProbeResult> probe_tls_interception(std::optional<proxy::ProxyServer> proxy, TlsProbeTarget target);
boost::asio::awaitable<IntegrityResult> check_http_integrity(std::optional<proxy::ProxyServer> proxy, IntegrityTarget target);

// The issuer's common name and organization of a DER certificate; both absent when the walk
// meets an element it cannot read. A later attribute of a kind replaces an earlier one.
std::pair<std::optional<std::string>, std::optional<std::string>> certificate_issuer(tlsinspect::Bytes der);

// Whether the issuer names hold none of the expected fragments (false when there are no names).
bool issuer_unexpected(const std::optional<std::string>& common_name, const std::optional<std::string>& organization,
    const std::vector<std::string>& fragments);

// The markers of a proxy or an injection: added headers (only without a configured proxy) and
// script or frame tags in the body.
std::vector<std::string> integrity_markers(const std::vector<std::pair<std::string, std::string>>& headers,
    std::string_view body, bool proxy_in_use, bool via_allowed);

} // namespace vessa::interception
