#include "core/censorship/site_report.hpp"

#include <array>
#include <utility>

#include "core/json/record_reader.hpp"

namespace vessa::censorship {

namespace site_report_detail {

constexpr std::array<std::string_view, 12> kVerdictTexts = {"ok", "dns_poisoned", "dns_failed", "not_found",
    "ip_blocked", "tls_blocked", "tls_intercepted", "site_misconfigured", "dns_and_connection_blocked",
    "certificate_expired", "http_failed", "server_refused"};
constexpr std::array<std::string_view, 3> kHintTexts = {"vpn", "region", "bot_check"};
constexpr std::array<std::string_view, 5> kScopeTexts = {"full", "domestic_only", "international_only", "no_dns",
    "offline"};
constexpr std::array<std::string_view, 6> kCertIssueTexts = {"expired", "not_valid_yet", "unknown_issuer",
    "wrong_name", "revoked", "other"};

template <class E, std::size_t N>
std::optional<E> enum_from_text(const std::array<std::string_view, N>& texts, std::string_view text)
{
    for (std::size_t at = 0; at < N; ++at) {
        if (texts[at] == text) {
            return static_cast<E>(at);
        }
    }
    return std::nullopt;
}

template <std::size_t N>
std::string variant_error(const std::array<std::string_view, N>& texts, std::string_view found)
{
    std::string accepted;
    for (std::size_t at = 0; at < N; ++at) {
        accepted += (at == 0 ? "`" : ", `") + std::string(texts[at]) + "`";
    }
    return "unknown variant `" + std::string(found) + "`, expected one of " + accepted;
}

// Reads an enumeration written as one of `texts`.
template <class E, std::size_t N>
json::Decoded<E> read_enum(const json::Json& value, const std::array<std::string_view, N>& texts)
{
    if (!value.is_string()) {
        return std::unexpected(json::invalid_type(value, "a string"));
    }
    const auto& text = value.get_ref<const std::string&>();
    if (auto found = enum_from_text<E>(texts, text)) {
        return *found;
    }
    return std::unexpected(variant_error(texts, text));
}

// A field that must be present; its error names the key.
template <class T>
std::optional<std::string> take(const json::RecordReader& reader, std::string_view key, T& target)
{
    auto decoded = reader.required<T>(key);
    if (!decoded) {
        return std::move(decoded.error());
    }
    target = std::move(*decoded);
    return std::nullopt;
}

// An enumeration field (optional enumerations accept null).
template <class E, std::size_t N>
std::optional<std::string> take_enum(const json::RecordReader& reader, std::string_view key, E& target,
    const std::array<std::string_view, N>& texts)
{
    const json::Json* member = reader.find(key);
    if (member == nullptr) {
        return json::missing_field(key);
    }
    auto decoded = read_enum<E>(*member, texts);
    if (!decoded) {
        return "`" + std::string(key) + "`: " + decoded.error();
    }
    target = *decoded;
    return std::nullopt;
}

template <class E, std::size_t N>
std::optional<std::string> take_optional_enum(const json::RecordReader& reader, std::string_view key,
    std::optional<E>& target, const std::array<std::string_view, N>& texts)
{
    const json::Json* member = reader.find(key);
    if (member == nullptr || member->is_null()) {
        target.reset();
        return std::nullopt;
    }
    E value{};
    if (auto error = take_enum(reader, key, value, texts)) {
        return error;
    }
    target = value;
    return std::nullopt;
}

template <class E, std::size_t N>
void put_optional_enum(json::Json& out, std::string_view key, const std::optional<E>& value,
    const std::array<std::string_view, N>& texts)
{
    if (value) {
        out[std::string(key)] = texts[static_cast<std::size_t>(*value)];
    } else {
        out[std::string(key)] = nullptr;
    }
}

template <class T>
void put_optional_record(json::Json& out, std::string_view key, const std::optional<T>& value)
{
    if (value) {
        json::Json inner;
        to_json(inner, *value);
        out[std::string(key)] = std::move(inner);
    } else {
        out[std::string(key)] = nullptr;
    }
}

template <class T>
json::Json record_list(const std::vector<T>& values)
{
    json::Json list = json::Json::array();
    for (const auto& value : values) {
        json::Json one;
        to_json(one, value);
        list.push_back(std::move(one));
    }
    return list;
}

// Runs the field readers in order and stops at the first error.
template <class... Errors>
std::optional<std::string> first_error(Errors&&... errors)
{
    std::optional<std::string> found;
    ((found = found ? found : std::move(errors)), ...);
    return found;
}

} // namespace site_report_detail

using namespace site_report_detail;

std::string_view site_verdict_text(SiteVerdict verdict)
{
    return kVerdictTexts[static_cast<std::size_t>(verdict)];
}
std::string_view site_hint_text(SiteHint hint)
{
    return kHintTexts[static_cast<std::size_t>(hint)];
}
std::string_view reach_scope_text(ReachScope scope)
{
    return kScopeTexts[static_cast<std::size_t>(scope)];
}
std::optional<SiteVerdict> site_verdict_from_text(std::string_view text)
{
    return enum_from_text<SiteVerdict>(kVerdictTexts, text);
}
std::optional<SiteHint> site_hint_from_text(std::string_view text)
{
    return enum_from_text<SiteHint>(kHintTexts, text);
}
std::optional<ReachScope> reach_scope_from_text(std::string_view text)
{
    return enum_from_text<ReachScope>(kScopeTexts, text);
}

json::Decoded<SiteVerdict> site_verdict_from_json(const json::Json& value)
{
    return read_enum<SiteVerdict>(value, kVerdictTexts);
}
json::Decoded<SiteHint> site_hint_from_json(const json::Json& value)
{
    return read_enum<SiteHint>(value, kHintTexts);
}
json::Decoded<ReachScope> reach_scope_from_json(const json::Json& value)
{
    return read_enum<ReachScope>(value, kScopeTexts);
}
json::Decoded<CertIssue> cert_issue_from_json(const json::Json& value)
{
    return read_enum<CertIssue>(value, kCertIssueTexts);
}

void to_json(json::Json& out, const SystemDnsStep& step)
{
    out = json::Json::object();
    out["ok"] = step.ok;
    out["ms"] = step.ms;
    out["addresses"] = step.addresses;
    out["bogus"] = step.bogus;
    json::put_nullable(out, "error", step.error);
}

void to_json(json::Json& out, const DohStep& step)
{
    out = json::Json::object();
    out["ok"] = step.ok;
    out["addresses"] = step.addresses;
    json::put_nullable(out, "via", step.via);
    json::put_nullable(out, "error", step.error);
}

void to_json(json::Json& out, const Step& step)
{
    out = json::Json::object();
    out["ok"] = step.ok;
    out["ms"] = step.ms;
    json::put_nullable(out, "error", step.error);
}

void to_json(json::Json& out, const TlsStep& step)
{
    out = json::Json::object();
    out["ok"] = step.ok;
    out["ms"] = step.ms;
    json::put_nullable(out, "error", step.error);
    put_optional_enum(out, "certificate", step.certificate, kCertIssueTexts);
}

void to_json(json::Json& out, const HttpStep& step)
{
    out = json::Json::object();
    out["ok"] = step.ok;
    out["ms"] = step.ms;
    json::put_nullable(out, "status", step.status);
    json::put_nullable(out, "error", step.error);
    put_optional_enum(out, "hint", step.hint, kHintTexts);
}

void to_json(json::Json& out, const SiteReport& report)
{
    out = json::Json::object();
    out["site"] = report.site;
    out["verdict"] = site_verdict_text(report.verdict);
    out["worksWithOtherDns"] = report.works_with_other_dns;
    out["dnsDiffers"] = report.dns_differs;
    to_json(out["systemDns"], report.system_dns);
    to_json(out["doh"], report.doh);
    out["otherDns"] = record_list(report.other_dns);
    json::put_nullable(out, "address", report.address);
    if (report.address_network) {
        out["addressNetwork"] = report.address_network->to_json();
    } else {
        out["addressNetwork"] = nullptr;
    }
    put_optional_record(out, "tcp", report.tcp);
    put_optional_record(out, "tls", report.tls);
    put_optional_record(out, "http", report.http);
    out["ms"] = report.ms;
    json::put_nullable(out, "loadMs", report.load_ms);
    out["dnsSlow"] = report.dns_slow;
    if (report.hold) {
        out["hold"] = *report.hold;
    }
}

void to_json(json::Json& out, const Controls& controls)
{
    out = json::Json::object();
    out["domestic"] = controls.domestic;
    out["international"] = controls.international;
}

void to_json(json::Json& out, const Assessment& assessment)
{
    out = json::Json::object();
    out["country"] = assessment.country;
    out["scope"] = reach_scope_text(assessment.scope);
    out["domesticReached"] = assessment.domestic_reached;
    out["domestic"] = record_list(assessment.domestic);
    out["internationalReached"] = assessment.international_reached;
    out["international"] = record_list(assessment.international);
    out["custom"] = assessment.custom;
}

json::Decoded<SystemDnsStep> SystemDnsStep::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"ok", "ms", "addresses", "bogus", "error"};
    auto reader = json::RecordReader::open(value, "struct SystemDnsStep", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    SystemDnsStep step;
    if (auto error = first_error(take(*reader, "ok", step.ok), take(*reader, "ms", step.ms),
            take(*reader, "addresses", step.addresses), take(*reader, "bogus", step.bogus),
            reader->read_or("error", step.error))) {
        return std::unexpected(*error);
    }
    return step;
}

json::Decoded<DohStep> DohStep::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"ok", "addresses", "via", "error"};
    auto reader = json::RecordReader::open(value, "struct DohStep", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    DohStep step;
    if (auto error = first_error(take(*reader, "ok", step.ok), take(*reader, "addresses", step.addresses),
            reader->read_or("via", step.via), reader->read_or("error", step.error))) {
        return std::unexpected(*error);
    }
    return step;
}

json::Decoded<Step> Step::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"ok", "ms", "error"};
    auto reader = json::RecordReader::open(value, "struct Step", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    Step step;
    if (auto error = first_error(take(*reader, "ok", step.ok), take(*reader, "ms", step.ms),
            reader->read_or("error", step.error))) {
        return std::unexpected(*error);
    }
    return step;
}

json::Decoded<TlsStep> TlsStep::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"ok", "ms", "error", "certificate"};
    auto reader = json::RecordReader::open(value, "struct TlsStep", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    TlsStep step;
    if (auto error = first_error(take(*reader, "ok", step.ok), take(*reader, "ms", step.ms),
            reader->read_or("error", step.error),
            take_optional_enum(*reader, "certificate", step.certificate, kCertIssueTexts))) {
        return std::unexpected(*error);
    }
    return step;
}

json::Decoded<HttpStep> HttpStep::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"ok", "ms", "status", "error", "hint"};
    auto reader = json::RecordReader::open(value, "struct HttpStep", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    HttpStep step;
    if (auto error = first_error(take(*reader, "ok", step.ok), take(*reader, "ms", step.ms),
            reader->read_or("status", step.status), reader->read_or("error", step.error),
            take_optional_enum(*reader, "hint", step.hint, kHintTexts))) {
        return std::unexpected(*error);
    }
    return step;
}

json::Decoded<SiteReport> SiteReport::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"site", "verdict", "worksWithOtherDns", "dnsDiffers",
        "systemDns", "doh", "otherDns", "address", "addressNetwork", "tcp", "tls", "http", "ms", "loadMs",
        "dnsSlow", "hold"};
    auto reader = json::RecordReader::open(value, "struct SiteReport", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    SiteReport report;
    if (auto error = first_error(take(*reader, "site", report.site),
            take_enum(*reader, "verdict", report.verdict, kVerdictTexts),
            take(*reader, "worksWithOtherDns", report.works_with_other_dns),
            take(*reader, "dnsDiffers", report.dns_differs), take(*reader, "systemDns", report.system_dns),
            take(*reader, "doh", report.doh), take(*reader, "otherDns", report.other_dns),
            reader->read_or("address", report.address),
            reader->read_or("addressNetwork", report.address_network), reader->read_or("tcp", report.tcp),
            reader->read_or("tls", report.tls), reader->read_or("http", report.http),
            take(*reader, "ms", report.ms), reader->read_or("loadMs", report.load_ms),
            reader->read_or("dnsSlow", report.dns_slow))) {
        return std::unexpected(*error);
    }
    if (const json::Json* hold = reader->find("hold"); hold != nullptr && !hold->is_null()) {
        report.hold = *hold;
    }
    return report;
}

json::Decoded<Controls> Controls::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"domestic", "international"};
    auto reader = json::RecordReader::open(value, "struct Controls", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    Controls controls;
    if (auto error = first_error(take(*reader, "domestic", controls.domestic),
            take(*reader, "international", controls.international))) {
        return std::unexpected(*error);
    }
    return controls;
}

json::Decoded<Assessment> Assessment::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"country", "scope", "domesticReached", "domestic",
        "internationalReached", "international", "custom"};
    auto reader = json::RecordReader::open(value, "struct Assessment", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    Assessment assessment;
    if (auto error = first_error(take(*reader, "country", assessment.country),
            take_enum(*reader, "scope", assessment.scope, kScopeTexts),
            take(*reader, "domesticReached", assessment.domestic_reached),
            take(*reader, "domestic", assessment.domestic),
            take(*reader, "internationalReached", assessment.international_reached),
            take(*reader, "international", assessment.international), reader->read_or("custom", assessment.custom))) {
        return std::unexpected(*error);
    }
    return assessment;
}

} // namespace vessa::censorship
