#include "core/censorship/connectivity.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include "core/censorship/control_sites.hpp"
#include "core/censorship/site_check.hpp"
#include "core/censorship/site_input.hpp"
#include "core/runtime/run_all.hpp"

namespace vessa::censorship {

namespace connectivity_detail {

struct GroupWork {
    std::vector<std::string> sites;
    std::atomic<std::size_t> next{0};
};

struct Placed {
    std::size_t position = 0;
    SiteReport report;
};

// One of the group's check slots: takes the next site until none is left or the run must stop.
boost::asio::awaitable<std::vector<Placed>> check_slot(std::shared_ptr<GroupWork> work,
    std::shared_ptr<const std::vector<DnsServer>> resolvers, std::shared_ptr<const std::function<bool()>> stop)
{
    std::vector<Placed> done;
    while (!(*stop)()) {
        const std::size_t position = work->next.fetch_add(1);
        if (position >= work->sites.size()) {
            break;
        }
        auto check = run_site_check(work->sites[position], *resolvers);
        SiteReport report = co_await std::move(check);
        done.push_back(Placed{position, std::move(report)});
    }
    co_return done;
}

std::vector<SiteReport> in_list_order(std::vector<std::vector<Placed>> slots)
{
    std::vector<Placed> all;
    for (auto& slot : slots) {
        std::ranges::move(slot, std::back_inserter(all));
    }
    std::ranges::stable_sort(all, {}, &Placed::position);
    std::vector<SiteReport> reports;
    reports.reserve(all.size());
    for (auto& placed : all) {
        reports.push_back(std::move(placed.report));
    }
    return reports;
}

bool system_dns_worked(const SiteReport& report)
{
    return report.system_dns.ok && !parse_ip(report.site);
}

} // namespace connectivity_detail

using namespace connectivity_detail;

ReachScope reach_scope(const std::vector<SiteReport>& domestic, const std::vector<SiteReport>& international)
{
    const bool domestic_up = majority_reached(domestic);
    const bool international_up = majority_reached(international);
    if (domestic_up && international_up) {
        return ReachScope::full;
    }
    if (domestic_up) {
        return international.empty() ? ReachScope::full : ReachScope::domestic_only;
    }
    if (international_up) {
        return domestic.empty() ? ReachScope::full : ReachScope::international_only;
    }
    const bool any_dns = std::ranges::any_of(domestic, system_dns_worked) ||
                         std::ranges::any_of(international, system_dns_worked);
    return any_dns ? ReachScope::offline : ReachScope::no_dns;
}

boost::asio::awaitable<Assessment> assess_connectivity(std::string country, std::vector<DnsServer> resolvers,
    std::optional<Controls> controls, StopAsking stop)
{
    Assessment assessment;
    assessment.country = country;
    Controls lists;
    if (controls) {
        lists.domestic = normalize_site_list(controls->domestic);
        lists.international = normalize_site_list(controls->international);
        assessment.custom = !lists.domestic.empty() || !lists.international.empty();
    }
    if (!assessment.custom) {
        lists = control_sites(country);
    }
    auto domestic = std::make_shared<GroupWork>();
    auto international = std::make_shared<GroupWork>();
    domestic->sites = std::move(lists.domestic);
    international->sites = std::move(lists.international);
    domestic->sites.resize(std::min(domestic->sites.size(), kMaxControlSites));
    international->sites.resize(std::min(international->sites.size(), kMaxControlSites));

    auto should_stop = std::make_shared<const std::function<bool()>>([stop = std::move(stop)] { return stop && stop(); });
    auto shared_resolvers = std::make_shared<const std::vector<DnsServer>>(std::move(resolvers));

    std::vector<boost::asio::awaitable<std::vector<Placed>>> slots;
    for (std::size_t i = 0; i < kChecksInFlightPerGroup; ++i) {
        slots.push_back(check_slot(domestic, shared_resolvers, should_stop));
        slots.push_back(check_slot(international, shared_resolvers, should_stop));
    }
    auto run = run_all(std::move(slots));
    auto finished = co_await std::move(run);
    std::vector<std::vector<Placed>> domestic_slots;
    std::vector<std::vector<Placed>> international_slots;
    for (std::size_t i = 0; i < finished.size(); ++i) {
        (i % 2 == 0 ? domestic_slots : international_slots).push_back(std::move(finished[i]));
    }
    assessment.domestic = in_list_order(std::move(domestic_slots));
    assessment.international = in_list_order(std::move(international_slots));
    assessment.domestic_reached = static_cast<std::uint64_t>(std::ranges::count_if(assessment.domestic, site_reached));
    assessment.international_reached =
        static_cast<std::uint64_t>(std::ranges::count_if(assessment.international, site_reached));
    assessment.scope = reach_scope(assessment.domestic, assessment.international);
    co_return assessment;
}

} // namespace vessa::censorship
