#include "core/tlsinspect/tls_inspect.hpp"

#include <chrono>
#include <ranges>
#include <utility>

#include "core/common/address_text.hpp"
#include "core/common/ascii_text.hpp"
#include "core/common/clock.hpp"
#include "core/json/record_reader.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/run_all.hpp"
#include "core/tls/tls_configs.hpp"
#include "core/tlsinspect/tls_probe.hpp"

namespace vessa::tlsinspect {
namespace {

constexpr std::chrono::seconds kResolveLimit{5};
constexpr std::size_t kLongestName = 253;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kExpiresSoonDays = 14;

std::optional<std::uint16_t> parse_port(std::string_view text)
{
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool is_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

std::string_view error_word_probe(const std::expected<ProbeOutcome, ProbeError>& probe)
{
    return probe ? std::string_view() : std::string_view(probe.error().code);
}

// A limited probe's answer: true when it completed, unknown when nothing could be reached.
std::optional<bool> version_support(const std::expected<ProbeOutcome, ProbeError>& probe)
{
    if (probe) {
        return true;
    }
    const auto code = error_word_probe(probe);
    if (code == "connect_failed" || code == "connect_timeout" || code == "timeout") {
        return std::nullopt;
    }
    return false;
}

} // namespace

json::Decoded<InspectRequest> InspectRequest::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"host", "sni"};
    auto reader = json::RecordReader::open(value, "struct InspectRequest", kFields, json::RecordReader::Shape::object_only);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    InspectRequest request;
    if (auto error = reader->read_or("host", request.host)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("sni", request.sni)) {
        return std::unexpected(*error);
    }
    return request;
}

std::optional<HostAndPort> parse_inspect_host(std::string_view typed)
{
    std::string_view text = trim_ascii_space(typed);
    if (auto scheme = text.find("://"); scheme != std::string_view::npos) {
        text.remove_prefix(scheme + 3);
    }
    text = text.substr(0, text.find_first_of("/?#"));
    if (auto at = text.find('@'); at != std::string_view::npos) {
        text.remove_prefix(at + 1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string inside(text.substr(1, close - 1));
        auto address = parse_ip(inside);
        if (!address || !address->is_v6()) {
            return std::nullopt;
        }
        const auto after = text.substr(close + 1);
        if (after.empty()) {
            return HostAndPort{inside, 443};
        }
        if (after.front() != ':') {
            return std::nullopt;
        }
        auto port = parse_port(after.substr(1));
        if (!port) {
            return std::nullopt;
        }
        return HostAndPort{inside, *port};
    }
    if (auto address = parse_ip(std::string(text)); address && address->is_v6()) {
        return HostAndPort{std::string(text), 443};
    }
    std::string_view name = text;
    std::uint16_t port = 443;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        auto parsed = parse_port(text.substr(colon + 1));
        name = text.substr(0, colon);
        if (!parsed || name.empty()) {
            return std::nullopt;
        }
        port = *parsed;
    }
    if (name.size() > kLongestName || !std::ranges::all_of(name, is_name_character)) {
        return std::nullopt;
    }
    while (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        return std::nullopt;
    }
    return HostAndPort{std::string(name), port};
}

Verdict certificate_verdict(const CertInfo& leaf, const std::optional<CertIssue>& issue, std::int64_t now_seconds)
{
    // Rounded down, not towards zero: an hour past the end is day −1, not day 0.
    const std::int64_t remaining = leaf.not_after - now_seconds;
    std::int64_t days = remaining / kSecondsPerDay;
    if (remaining % kSecondsPerDay != 0 && remaining < 0) {
        --days;
    }
    Verdict verdict{days, ""};
    if (issue) {
        switch (*issue) {
        case CertIssue::not_valid_yet:
            verdict.verdict = "not_yet_valid";
            break;
        case CertIssue::unknown_issuer:
            verdict.verdict = "untrusted_issuer";
            break;
        case CertIssue::wrong_name:
            verdict.verdict = "wrong_name";
            break;
        case CertIssue::revoked:
            verdict.verdict = "revoked";
            break;
        case CertIssue::other:
            verdict.verdict = "invalid";
            break;
        case CertIssue::expired:
            verdict.verdict = "expired";
            break;
        }
    } else if (days < 0) {
        verdict.verdict = "expired";
    } else if (days < kExpiresSoonDays) {
        verdict.verdict = "expires_soon";
    } else {
        verdict.verdict = "valid";
    }
    return verdict;
}

ChainFindings read_presented_chain(const std::vector<DerBytes>& presented, const std::optional<CertIssue>& issue,
    std::int64_t now_seconds)
{
    ChainFindings findings;
    for (const auto& der : presented) {
        if (auto summary = summarize_certificate(der)) {
            findings.chain.push_back(std::move(*summary));
        }
    }
    // A leaf we cannot read still leaves the rest of the chain to count from: the first
    // certificate shown is the one the expiry refers to.
    if (!findings.chain.empty()) {
        auto verdict = certificate_verdict(findings.chain.front(), issue, now_seconds);
        findings.days_left = verdict.days_left;
        findings.verdict = std::move(verdict.verdict);
    }
    return findings;
}

json::Json to_json(const InspectReport& report)
{
    json::Json out = json::Json::object();
    out["host"] = report.host;
    out["port"] = report.port;
    json::put_nullable(out, "sni", report.sni);
    json::put_nullable(out, "address", report.address);
    json::put_nullable(out, "error", report.error);
    json::put_nullable(out, "errorDetail", report.error_detail);
    json::put_nullable(out, "handshakeMs", report.handshake_ms);
    json::put_nullable(out, "protocol", report.protocol);
    json::put_nullable(out, "cipher", report.cipher);
    json::put_nullable(out, "alpn", report.alpn);
    json::Json chain = json::Json::array();
    for (const auto& certificate : report.chain) {
        chain.push_back(to_json(certificate));
    }
    out["chain"] = std::move(chain);
    if (report.trust) {
        json::Json trust = json::Json::object();
        trust["ok"] = report.trust->ok;
        serialize_cert_issue(trust, "issue", report.trust->issue);
        out["trust"] = std::move(trust);
    } else {
        out["trust"] = nullptr;
    }
    json::put_nullable(out, "verdict", report.verdict);
    json::put_nullable(out, "daysLeft", report.days_left);
    json::put_nullable(out, "tls12", report.tls12);
    json::put_nullable(out, "tls13", report.tls13);
    return out;
}

boost::asio::awaitable<InspectReport> tool_tls_inspect(InspectRequest request)
{
    InspectReport report;
    auto target = parse_inspect_host(request.host);
    if (!target) {
        report.error = "bad_host";
        co_return report;
    }
    report.host = target->host;
    report.port = target->port;
    if (request.sni) {
        const auto sni = trim_ascii_space(*request.sni);
        if (!sni.empty()) {
            report.sni = std::string(sni);
        }
    }
    auto address = co_await lookup_preferring_ipv4(report.host, kResolveLimit);
    if (!address) {
        report.error = "resolve_failed";
        co_return report;
    }
    report.address = address_text(*address);

    const std::string server_name = report.sni.value_or(report.host);
    if (!server_name_acceptable(server_name)) {
        report.error = "bad_host";
        co_return report;
    }
    std::vector<boost::asio::awaitable<std::expected<ProbeOutcome, ProbeError>>> probes;
    probes.push_back(tls_probe(*address, report.port, server_name, TlsVersions::tls12_and_13));
    probes.push_back(tls_probe(*address, report.port, server_name, TlsVersions::tls12_only));
    probes.push_back(tls_probe(*address, report.port, server_name, TlsVersions::tls13_only));
    auto results = co_await run_all(std::move(probes));
    report.tls12 = version_support(results[1]);
    report.tls13 = version_support(results[2]);
    auto& main = results[0];
    if (!main) {
        report.error = main.error().code;
        report.error_detail = main.error().detail;
        co_return report;
    }
    report.handshake_ms = main->handshake_ms;
    report.protocol = main->protocol;
    report.cipher = main->cipher;
    report.alpn = main->alpn;
    std::optional<CertIssue> issue;
    if (main->failure) {
        issue = certificate_issue_kind(*main->failure);
    }
    report.trust = Trust{!issue.has_value(), issue};
    auto findings = read_presented_chain(main->chain, issue, static_cast<std::int64_t>(now_unix_ms() / 1000));
    report.chain = std::move(findings.chain);
    report.verdict = std::move(findings.verdict);
    report.days_left = findings.days_left;
    co_return report;
}

} // namespace vessa::tlsinspect
