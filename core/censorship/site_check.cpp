#include "core/censorship/site_check.hpp"

#include <algorithm>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/asndb/asn_database.hpp"
#include "core/censorship/site_resolution.hpp"
#include "core/censorship/site_steps.hpp"
#include "core/censorship/site_verdict.hpp"
#include "core/common/address_text.hpp"
#include "core/common/clock.hpp"
#include "core/resolverlookup/lookup_via_resolver.hpp"
#include "core/runtime/run_all.hpp"

namespace vessa::censorship {

namespace site_check_detail {

bool share_no_address(const std::vector<std::string>& system, const std::vector<std::string>& doh)
{
    return std::ranges::none_of(system, [&](const std::string& one) { return std::ranges::find(doh, one) != doh.end(); });
}

boost::asio::awaitable<std::vector<ServerAnswer>> ask_other_resolvers(const std::string& site,
    const std::vector<DnsServer>& resolvers)
{
    std::vector<boost::asio::awaitable<ServerAnswer>> lookups;
    lookups.reserve(resolvers.size());
    for (const auto& server : resolvers) {
        lookups.push_back(resolverlookup::lookup_via_resolver(server, site));
    }
    auto answers = co_await run_all(std::move(lookups));
    co_return answers;
}

} // namespace site_check_detail

using namespace site_check_detail;

boost::asio::awaitable<SiteReport> run_site_check(std::string site, std::vector<DnsServer> resolvers)
{
    using namespace boost::asio::experimental::awaitable_operators;
    const Instant start = MonotonicClock::now();
    SiteReport report;
    report.site = site;
    const auto literal = parse_ip(site);

    if (literal) {
        const std::string text = address_text(*literal);
        report.system_dns = SystemDnsStep{.ok = true, .addresses = {text}};
        report.doh = DohStep{.ok = true, .addresses = {text}, .via = "literal"};
    } else {
        auto both = system_dns_step(site) && doh_lookup(site);
        auto [system, doh] = co_await std::move(both);
        report.system_dns = std::move(system);
        report.doh = std::move(doh);
    }

    const bool system_usable = report.system_dns.ok && !report.system_dns.bogus;
    report.dns_differs =
        system_usable && !report.doh.addresses.empty() && share_no_address(report.system_dns.addresses, report.doh.addresses);

    if (!literal && !system_usable && !resolvers.empty()) {
        auto asked = ask_other_resolvers(site, resolvers);
        report.other_dns = co_await std::move(asked);
    }

    std::span<const std::string> candidates;
    if (system_usable) {
        candidates = report.system_dns.addresses;
    } else if (!report.doh.addresses.empty()) {
        candidates = report.doh.addresses;
    } else if (const auto usable = std::ranges::find_if(report.other_dns, is_usable_answer);
               usable != report.other_dns.end()) {
        candidates = usable->addresses;
    }
    const std::optional<IpAddress> address = prefer_ipv4(candidates);

    if (address) {
        auto connect = tcp_step(*address);
        auto tcp = co_await std::move(connect);
        report.tcp = tcp.step;
        if (tcp.connection) {
            // For a literal the address is the server identity: no SNI, and the certificate must
            // name the address.
            auto shake = tls_step(std::move(*tcp.connection), literal ? address_text(*literal) : site);
            auto tls = co_await std::move(shake);
            report.tls = tls.step;
            if (http_step_follows(tls)) {
                auto fetch = http_step(site, *address);
                report.http = co_await std::move(fetch);
            }
        }
    }

    report.verdict = site_verdict(report.system_dns.ok, report.system_dns.bogus, report.doh, report.other_dns, address,
        report.tcp, report.tls, report.http);
    const bool http_answered = report.http && report.http->ok;
    report.works_with_other_dns =
        (report.verdict == SiteVerdict::dns_poisoned || report.verdict == SiteVerdict::dns_failed) && http_answered;
    report.dns_slow = report.verdict == SiteVerdict::ok &&
                      ((!report.system_dns.ok && any_usable_answer(report.other_dns)) ||
                          report.system_dns.ms >= kSlowSystemDnsMs);
    if (http_answered) {
        report.load_ms = report.http->ms;
    }
    if (address) {
        report.address = address_text(*address);
    }
    report.address_network = asn_for_address(address);
    report.ms = elapsed_ms(start);
    co_return report;
}

} // namespace vessa::censorship
