#include "core/share/shared_report.hpp"

#include <cstdio>

#include "core/json/record_reader.hpp"

namespace vessa::share {

namespace shared_report_detail {

using json::Json;
using json::RecordReader;

template <class T>
using EnumReader = json::Decoded<T> (*)(const Json&);

// A member read with `read`; an optional one reads missing or null as none.
template <class T>
std::optional<std::string> read_required_enum(const RecordReader& reader, std::string_view key, T& target, EnumReader<T> read)
{
    const Json* member = reader.find(key);
    if (member == nullptr) {
        return json::missing_field(key);
    }
    auto decoded = read(*member);
    if (!decoded) {
        return "`" + std::string(key) + "`: " + decoded.error();
    }
    target = *decoded;
    return std::nullopt;
}

template <class T>
std::optional<std::string> read_optional_enum(const RecordReader& reader, std::string_view key, std::optional<T>& target,
    EnumReader<T> read)
{
    const Json* member = reader.find(key);
    if (member == nullptr || member->is_null()) {
        target.reset();
        return std::nullopt;
    }
    T value{};
    if (auto error = read_required_enum(reader, key, value, read)) {
        return error;
    }
    target = value;
    return std::nullopt;
}

template <class T>
std::optional<std::string> read_required_field(const RecordReader& reader, std::string_view key, T& target)
{
    auto decoded = reader.required<T>(key);
    if (!decoded) {
        return std::move(decoded.error());
    }
    target = std::move(*decoded);
    return std::nullopt;
}

template <class T>
void put_enum_or_null(Json& out, std::string_view key, const std::optional<T>& value, std::string_view (*text)(T))
{
    out[std::string(key)] = value ? Json(text(*value)) : Json(nullptr);
}

Json shared_hold_json(const SharedHold& hold)
{
    Json out = Json::object();
    out["code"] = holdtest::hold_code_text(hold.code);
    out["resetLater"] = hold.reset_later;
    json::put_if(out, "bytesBeforeCut", hold.bytes_before_cut);
    json::put_if(out, "msBeforeCut", hold.ms_before_cut);
    json::put_if(out, "idleS", hold.idle_s);
    json::put_if(out, "resetAfterMs", hold.reset_after_ms);
    out["totalBytes"] = hold.total_bytes;
    json::put_if(out, "kbps", hold.kbps);
    return out;
}

Json shared_site_json(const SharedSite& site)
{
    Json out = Json::object();
    out["site"] = site.site;
    out["verdict"] = censorship::site_verdict_text(site.verdict);
    out["worksWithOtherDns"] = site.works_with_other_dns;
    out["dnsDiffers"] = site.dns_differs;
    json::put_nullable(out, "httpStatus", site.http_status);
    put_enum_or_null(out, "hint", site.hint, &censorship::site_hint_text);
    put_enum_or_null(out, "certificate", site.certificate, &tlsinspect::cert_issue_text);
    json::put_nullable(out, "hostedCountry", site.hosted_country);
    json::put_nullable(out, "hostedAsn", site.hosted_asn);
    if (site.hold) {
        out["hold"] = shared_hold_json(*site.hold);
    }
    return out;
}

} // namespace shared_report_detail

using namespace shared_report_detail;

json::Decoded<SharedHold> SharedHold::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {
        "code", "resetLater", "bytesBeforeCut", "msBeforeCut", "idleS", "resetAfterMs", "totalBytes", "kbps"};
    auto reader = RecordReader::open(value, "struct SharedHold", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    SharedHold hold;
    std::optional<std::string> error;
    (error = read_required_enum(*reader, "code", hold.code, &holdtest::hold_code_from_json))
        || (error = read_required_field(*reader, "resetLater", hold.reset_later))
        || (error = reader->read_or("bytesBeforeCut", hold.bytes_before_cut))
        || (error = reader->read_or("msBeforeCut", hold.ms_before_cut)) || (error = reader->read_or("idleS", hold.idle_s))
        || (error = reader->read_or("resetAfterMs", hold.reset_after_ms))
        || (error = read_required_field(*reader, "totalBytes", hold.total_bytes))
        || (error = reader->read_or("kbps", hold.kbps));
    if (error) {
        return std::unexpected(*error);
    }
    return hold;
}

json::Decoded<SharedSite> SharedSite::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"site", "verdict", "worksWithOtherDns", "dnsDiffers", "httpStatus",
        "hint", "certificate", "hostedCountry", "hostedAsn", "hold"};
    auto reader = RecordReader::open(value, "struct SharedSite", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    SharedSite site;
    std::optional<std::string> error;
    (error = read_required_field(*reader, "site", site.site))
        || (error = read_required_enum(*reader, "verdict", site.verdict, &censorship::site_verdict_from_json))
        || (error = read_required_field(*reader, "worksWithOtherDns", site.works_with_other_dns))
        || (error = read_required_field(*reader, "dnsDiffers", site.dns_differs))
        || (error = reader->read_or("httpStatus", site.http_status))
        || (error = read_optional_enum(*reader, "hint", site.hint, &censorship::site_hint_from_json))
        || (error = read_optional_enum(*reader, "certificate", site.certificate, &censorship::cert_issue_from_json))
        || (error = reader->read_or("hostedCountry", site.hosted_country))
        || (error = reader->read_or("hostedAsn", site.hosted_asn)) || (error = reader->read_or("hold", site.hold));
    if (error) {
        return std::unexpected(*error);
    }
    return site;
}

Json SharedReport::to_json() const
{
    Json out = Json::object();
    out["schema"] = schema;
    out["app"] = app;
    out["appVersion"] = app_version;
    out["day"] = day;
    out["listCountry"] = list_country;
    json::put_nullable(out, "country", country);
    json::put_nullable(out, "asn", asn);
    json::put_nullable(out, "networkName", network_name);
    put_enum_or_null(out, "scope", scope, &censorship::reach_scope_text);
    json::put_nullable(out, "dnsIntercepted", dns_intercepted);
    json::put_if(out, "viaVpn", via_vpn);
    if (hold_only) {
        out["holdOnly"] = true;
    }
    Json list = Json::array();
    for (const SharedSite& site : sites) {
        list.push_back(shared_site_json(site));
    }
    out["sites"] = std::move(list);
    return out;
}

json::Decoded<SharedReport> SharedReport::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"schema", "app", "appVersion", "day", "listCountry", "country", "asn",
        "networkName", "scope", "dnsIntercepted", "viaVpn", "holdOnly", "sites"};
    auto reader = RecordReader::open(value, "struct SharedReport", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    SharedReport report;
    std::optional<std::string> error;
    (error = read_required_field(*reader, "schema", report.schema)) || (error = read_required_field(*reader, "app", report.app))
        || (error = read_required_field(*reader, "appVersion", report.app_version))
        || (error = read_required_field(*reader, "day", report.day))
        || (error = read_required_field(*reader, "listCountry", report.list_country))
        || (error = reader->read_or("country", report.country)) || (error = reader->read_or("asn", report.asn))
        || (error = reader->read_or("networkName", report.network_name))
        || (error = read_optional_enum(*reader, "scope", report.scope, &censorship::reach_scope_from_json))
        || (error = reader->read_or("dnsIntercepted", report.dns_intercepted))
        || (error = reader->read_or("viaVpn", report.via_vpn)) || (error = reader->read_or("holdOnly", report.hold_only))
        || (error = read_required_field(*reader, "sites", report.sites));
    if (error) {
        return std::unexpected(*error);
    }
    return report;
}

std::string write_shared_report(const SharedReport& report)
{
    return json::compact(report.to_json());
}

std::string utc_day(std::int64_t started_at_ms)
{
    // Floor division, so that -1 ms is the day before the epoch.
    std::int64_t days = started_at_ms / 86'400'000;
    if (started_at_ms % 86'400'000 < 0) {
        --days;
    }
    // Civil date from a day count, with 400-year eras of 146,097 days.
    const std::int64_t z = days + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t day_of_era = z - era * 146'097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1'460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    char text[48];
    std::snprintf(text, sizeof text, "%s%04lld-%02lld-%02lld", year < 0 ? "-" : "", static_cast<long long>(year < 0 ? -year : year),
        static_cast<long long>(month), static_cast<long long>(day));
    return text;
}

} // namespace vessa::share
