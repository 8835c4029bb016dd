#include "core/share/share_input.hpp"

#include <algorithm>
#include <span>

#include "core/common/unicode_case.hpp"
#include "core/json/record_reader.hpp"
#include "core/share/shareable_site.hpp"

namespace vessa::share {

namespace share_input_detail {

using json::Json;
using json::RecordReader;

// Reads the hold-test result attached to a site check, when there is one.
json::Decoded<std::optional<holdtest::HoldResult>> attached_hold(const censorship::SiteReport& report)
{
    if (!report.hold) {
        return std::optional<holdtest::HoldResult>{};
    }
    auto hold = holdtest::HoldResult::from_json(*report.hold);
    if (!hold) {
        return std::unexpected("`hold`: " + hold.error());
    }
    return std::optional<holdtest::HoldResult>{std::move(*hold)};
}

// The control sites of a run's connectivity check may carry hold results too; they must read.
std::optional<std::string> check_attached_holds(std::span<const censorship::SiteReport> reports)
{
    for (const censorship::SiteReport& report : reports) {
        if (auto hold = attached_hold(report); !hold) {
            return hold.error();
        }
    }
    return std::nullopt;
}

SharedSite shared_site(const censorship::SiteReport& site, const std::optional<holdtest::HoldResult>& hold)
{
    SharedSite shared;
    shared.site = site.site;
    shared.verdict = site.verdict;
    shared.works_with_other_dns = site.works_with_other_dns;
    shared.dns_differs = site.dns_differs;
    if (site.http) {
        shared.http_status = site.http->status;
        shared.hint = site.http->hint;
    }
    if (site.tls) {
        shared.certificate = site.tls->certificate;
    }
    if (site.address_network) {
        shared.hosted_country = site.address_network->country;
        shared.hosted_asn = site.address_network->asn;
    }
    if (hold && hold->code && *hold->code != HoldCode::site_refused) {
        shared.hold = SharedHold{*hold->code, hold->reset_later, hold->bytes_before_cut, hold->ms_before_cut,
            hold->idle_s, hold->reset_after_ms, hold->total_bytes, hold->kbps};
    }
    return shared;
}

} // namespace share_input_detail

using namespace share_input_detail;

json::Decoded<ShareInput> ShareInput::from_json(const Json& value)
{
    static constexpr std::string_view kFields[] = {"app", "appVersion", "startedAt", "country", "network", "connectivity",
        "dns", "results", "viaVpn", "holdOnly"};
    auto reader = RecordReader::open(value, "struct ShareInput", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    ShareInput run;
    const auto required = [&](std::string_view key, auto& target) -> std::optional<std::string> {
        auto decoded = reader->required<std::remove_cvref_t<decltype(target)>>(key);
        if (!decoded) {
            return decoded.error();
        }
        target = std::move(*decoded);
        return std::nullopt;
    };
    std::vector<censorship::SiteReport> results;
    std::optional<std::string> error;
    (error = required("app", run.app)) || (error = required("appVersion", run.app_version))
        || (error = required("startedAt", run.started_at)) || (error = required("country", run.country))
        || (error = reader->read_or("network", run.network)) || (error = reader->read_or("connectivity", run.connectivity))
        || (error = reader->read_or("dns", run.dns)) || (error = required("results", results))
        || (error = reader->read_or("viaVpn", run.via_vpn)) || (error = reader->read_or("holdOnly", run.hold_only));
    if (error) {
        return std::unexpected(*error);
    }
    if (run.connectivity) {
        if ((error = check_attached_holds(run.connectivity->domestic))
            || (error = check_attached_holds(run.connectivity->international))) {
            return std::unexpected("`connectivity`: " + *error);
        }
    }
    for (censorship::SiteReport& report : results) {
        auto hold = attached_hold(report);
        if (!hold) {
            return std::unexpected("`results`: " + hold.error());
        }
        run.results.push_back(ShareResult{std::move(report), std::move(*hold)});
    }
    return run;
}

SharedReport build_shared_report(const ShareInput& run)
{
    SharedReport report;
    report.app = run.app;
    report.app_version = run.app_version;
    report.day = utc_day(run.started_at);
    report.list_country = to_upper_unicode(run.country);
    if (run.network) {
        report.country = run.network->country;
        report.asn = run.network->asn;
        report.network_name = run.network->as_organization;
    }
    if (run.connectivity) {
        report.scope = run.connectivity->scope;
    }
    if (run.dns) {
        report.dns_intercepted = run.dns->unrouted_answered
            || std::ranges::any_of(run.dns->servers, [](const dnsintercept::ServerIdentity& server) {
                   return server.identity == dnsintercept::IdentityKind::impostor;
               });
    }
    report.via_vpn = run.via_vpn;
    report.hold_only = run.hold_only;
    bool any_hold_code = false;
    for (const ShareResult& result : run.results) {
        const bool has_code = result.hold && result.hold->code;
        if ((run.hold_only && !has_code) || !is_shareable_site(result.report.site)) {
            continue;
        }
        any_hold_code = any_hold_code || has_code;
        report.sites.push_back(shared_site(result.report, result.hold));
    }
    report.schema = run.hold_only || any_hold_code ? 2 : 1;
    return report;
}

} // namespace vessa::share
