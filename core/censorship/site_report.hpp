// The records of one site check and of the connectivity assessment: what each step of a check
// found, the verdict, and the two groups of control-site reports. They are the contract with the
// page, with saved runs and with shared reports: each type's JSON writer and strict reader sit
// here, keys in declared order, an absent optional written as null except where noted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/asndb/asn_database.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"
#include "core/resolverlookup/server_answer.hpp"
#include "core/tlsinspect/cert_issue.hpp"

namespace vessa::censorship {

using resolverlookup::AnswerKind;
using resolverlookup::ServerAnswer;
using resolvers::DnsServer;
using tlsinspect::CertIssue;

enum class SiteVerdict : std::uint8_t {
    ok,
    dns_poisoned,
    dns_failed,
    not_found,
    ip_blocked,
    tls_blocked,
    tls_intercepted,
    site_misconfigured,
    dns_and_connection_blocked,
    certificate_expired,
    http_failed,
    server_refused,
};

enum class SiteHint : std::uint8_t { vpn, region, bot_check };

enum class ReachScope : std::uint8_t { full, domestic_only, international_only, no_dns, offline };

std::string_view site_verdict_text(SiteVerdict verdict);
std::string_view site_hint_text(SiteHint hint);
std::string_view reach_scope_text(ReachScope scope);
std::optional<SiteVerdict> site_verdict_from_text(std::string_view text);
std::optional<SiteHint> site_hint_from_text(std::string_view text);
std::optional<ReachScope> reach_scope_from_text(std::string_view text);

// The same enumerations read from a JSON value: a string of one of the texts, else the reader's
// error listing the accepted texts.
json::Decoded<SiteVerdict> site_verdict_from_json(const json::Json& value);
json::Decoded<SiteHint> site_hint_from_json(const json::Json& value);
json::Decoded<ReachScope> reach_scope_from_json(const json::Json& value);
json::Decoded<CertIssue> cert_issue_from_json(const json::Json& value);

// The system resolver's answer for the site.
struct SystemDnsStep {
    bool ok = false;
    std::uint32_t ms = 0;
    std::vector<std::string> addresses;
    bool bogus = false; // some address is not publicly routable; implies ok
    std::optional<std::string> error;

    static json::Decoded<SystemDnsStep> from_json(const json::Json& value);
    friend bool operator==(const SystemDnsStep&, const SystemDnsStep&) = default;
};

// The DNS-over-HTTPS answer for the site.
struct DohStep {
    bool ok = false;
    std::vector<std::string> addresses;
    std::optional<std::string> via; // the endpoint that answered, or "literal"
    std::optional<std::string> error;

    static json::Decoded<DohStep> from_json(const json::Json& value);
    friend bool operator==(const DohStep&, const DohStep&) = default;
};

// The TCP step.
struct Step {
    bool ok = false;
    std::uint32_t ms = 0;
    std::optional<std::string> error;

    static json::Decoded<Step> from_json(const json::Json& value);
    friend bool operator==(const Step&, const Step&) = default;
};

struct TlsStep {
    bool ok = false;
    std::uint32_t ms = 0;
    std::optional<std::string> error;
    std::optional<CertIssue> certificate;

    static json::Decoded<TlsStep> from_json(const json::Json& value);
    friend bool operator==(const TlsStep&, const TlsStep&) = default;
};

struct HttpStep {
    bool ok = false; // a response head arrived, whatever its status
    std::uint32_t ms = 0;
    std::optional<std::uint16_t> status;
    std::optional<std::string> error;
    std::optional<SiteHint> hint;

    static json::Decoded<HttpStep> from_json(const json::Json& value);
    friend bool operator==(const HttpStep&, const HttpStep&) = default;
};

struct SiteReport {
    std::string site;
    SiteVerdict verdict = SiteVerdict::ok;
    bool works_with_other_dns = false;
    bool dns_differs = false;
    SystemDnsStep system_dns;
    DohStep doh;
    std::vector<ServerAnswer> other_dns;
    std::optional<std::string> address;
    std::optional<NetInfo> address_network;
    std::optional<Step> tcp;
    std::optional<TlsStep> tls;
    std::optional<HttpStep> http;
    std::uint32_t ms = 0;
    std::optional<std::uint32_t> load_ms;
    bool dns_slow = false;
    // A hold-test result attached to the site, as the hold test writes it; the key is left out
    // when there is none. The site check never sets it.
    std::optional<json::Json> hold;

    static json::Decoded<SiteReport> from_json(const json::Json& value);
    friend bool operator==(const SiteReport&, const SiteReport&) = default;
};

// The control-site lists of the connectivity check.
struct Controls {
    std::vector<std::string> domestic;
    std::vector<std::string> international;

    // An object, or a two-element array [domestic, international].
    static json::Decoded<Controls> from_json(const json::Json& value);
    friend bool operator==(const Controls&, const Controls&) = default;
};

struct Assessment {
    std::string country;
    ReachScope scope = ReachScope::no_dns;
    std::uint64_t domestic_reached = 0;
    std::vector<SiteReport> domestic;
    std::uint64_t international_reached = 0;
    std::vector<SiteReport> international;
    bool custom = false;

    static json::Decoded<Assessment> from_json(const json::Json& value);
    friend bool operator==(const Assessment&, const Assessment&) = default;
};

void to_json(json::Json& out, const SystemDnsStep& step);
void to_json(json::Json& out, const DohStep& step);
void to_json(json::Json& out, const Step& step);
void to_json(json::Json& out, const TlsStep& step);
void to_json(json::Json& out, const HttpStep& step);
void to_json(json::Json& out, const SiteReport& report);
void to_json(json::Json& out, const Controls& controls);
void to_json(json::Json& out, const Assessment& assessment);

} // namespace vessa::censorship
