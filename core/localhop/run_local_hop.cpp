#include "core/localhop/run_local_hop.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "core/localhop/candidates.hpp"
#include "core/localhop/classify_hop.hpp"
#include "core/localhop/first_hop_walk.hpp"
#include "core/pathreport/hop_probe.hpp"
#include "core/pathreport/page_probe.hpp"
#include "core/pathreport/vendor_words.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"
#include "core/upnp/discover_igd.hpp"

namespace vessa::localhop {
namespace {

using pathreport::HopProbe;
using pathreport::PageInfo;
using pathreport::RouterPageClient;

// What the router itself showed; every hop is judged against it.
struct RouterFacts {
    Ipv4Address address;
    HopProbe probe;
    PageInfo page;
};

// A guessed address that answered in some way.
struct CandidateFinding {
    Ipv4Address address;
    HopClass verdict;
    PageInfo page;
};

ModemCandidate modem_of(Ipv4Address address, std::string_view evidence, std::optional<std::uint8_t> path_ttl,
                        const PageInfo& page)
{
    ModemCandidate modem;
    modem.address = address.to_string();
    // A generic title ("Login") would name nothing; only one that mentions a vendor or a modem does.
    if (page.title && !pathreport::vendor_words(*page.title).empty()) {
        modem.name = page.title;
    }
    modem.evidence = std::string(evidence);
    modem.path_ttl = path_ttl;
    modem.web = page.web;
    return modem;
}

boost::asio::awaitable<std::optional<CandidateFinding>> probe_candidate(std::shared_ptr<state::EngineState> state,
    std::optional<RouterPageClient> client, Ipv4Address address, RouterFacts router, std::optional<Ipv4Address> upnp_wan)
{
    const HopProbe probe = co_await pathreport::probe_hop(*state, address, kCandidateEchoes);
    const PageInfo page = co_await pathreport::probe_page(client, address);
    if (!probe.rtt_ms && !page.web) {
        co_return std::nullopt;
    }
    HopEvidence evidence;
    evidence.router_rtt_ms = router.probe.rtt_ms;
    evidence.hop_rtt_ms = probe.rtt_ms;
    evidence.hop = address;
    evidence.router = router.address;
    evidence.hop_reply_ttl = probe.reply_ttl;
    evidence.router_reply_ttl = router.probe.reply_ttl;
    evidence.web = page.web;
    evidence.same_page = pathreport::same_page(page, router.page);
    evidence.upnp_wan = upnp_wan;
    evidence.on_path = false;
    co_return CandidateFinding{address, classify_hop(evidence), page};
}

} // namespace

boost::asio::awaitable<LocalHopResult> analyse_local_hops(std::shared_ptr<state::EngineState> state, LocalHopRun run)
{
    const auto& wan = run.upnp_wan.address;
    const std::optional<Ipv4Address> private_wan = wan && is_private(*wan) ? wan : std::nullopt;
    const auto client = pathreport::router_page_client();

    RouterFacts router{run.router, {}, {}};
    router.probe = co_await pathreport::probe_hop(*state, run.router, kRouterEchoes);
    router.page = co_await pathreport::probe_page(client, run.router);

    const WalkResult walk = co_await walk_first_hops(run.router);
    LocalHopResult result;
    result.reached_public = walk.reached_public;

    for (const WalkHop& hop : walk.hops) {
        HopProbe probe;
        PageInfo page;
        if (!is_public(hop.address)) {
            probe = co_await pathreport::probe_hop(*state, hop.address, kWalkHopEchoes);
            if (is_private(hop.address)) {
                page = co_await pathreport::probe_page(client, hop.address);
            }
        }
        HopEvidence evidence;
        evidence.router_rtt_ms = router.probe.rtt_ms;
        evidence.hop_rtt_ms = probe.rtt_ms ? std::min(hop.rtt_ms, *probe.rtt_ms) : hop.rtt_ms;
        evidence.hop = hop.address;
        evidence.router = run.router;
        evidence.hop_reply_ttl = probe.reply_ttl;
        evidence.router_reply_ttl = router.probe.reply_ttl;
        evidence.web = page.web;
        evidence.same_page = pathreport::same_page(page, router.page);
        evidence.upnp_wan = wan;
        evidence.on_path = true;
        const HopClass verdict = classify_hop(evidence);
        if (verdict.role == HopRole::home) {
            // A later home hop is closer to the provider: the device in front of the line.
            result.modem = modem_of(hop.address, verdict.evidence, hop.ttl, page);
        } else if (verdict.role == HopRole::provider) {
            break;
        }
    }

    if (!result.modem && run.probe_known) {
        std::vector<boost::asio::awaitable<std::optional<CandidateFinding>>> probes;
        for (const auto& address : candidate_addresses(private_wan, run.local, run.router)) {
            probes.push_back(probe_candidate(state, client, address, router, wan));
        }
        const auto findings = co_await run_all(std::move(probes));
        for (const auto& finding : findings) {
            if (finding && finding->verdict.role == HopRole::home) {
                result.modem = modem_of(finding->address, finding->verdict.evidence, std::nullopt, finding->page);
                break;
            }
        }
    }
    co_return result;
}

boost::asio::awaitable<void> run_local_hop(std::shared_ptr<state::EngineState> state, LocalHopRun run)
{
    std::optional<LocalHopResult> result;
    try {
        if (!run.upnp_wan.discovered) {
            // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
            auto discovery = upnp::discover_igd(run.router);
            const upnp::IgdDiscovery found = co_await std::move(discovery);
            run.upnp_wan = UpnpWan::found(found.wan_address);
        }
        auto analysis = analyse_local_hops(state, run);
        auto finished = co_await with_time_limit(kAnalysisDeadline, std::move(analysis));
        result = std::move(finished);
    } catch (const std::exception&) {
        // Best effort: a run that broke stores no result, like one past its deadline.
        result.reset();
    }
    state->local_hop.with([&](LocalHopState& hops) { store_local_hop_run(hops, run.key, run.upnp_wan, result); });
}

void store_local_hop_run(LocalHopState& state, const std::string& key, const UpnpWan& upnp_wan,
                         const std::optional<LocalHopResult>& result)
{
    state.running = false;
    if (state.key != key) {
        return; // the network changed while the run was out
    }
    state.upnp_wan = upnp_wan;
    if (!result) {
        return;
    }
    const auto& stored_modem = state.result ? state.result->modem : std::nullopt;
    if (result->modem && (!stored_modem || stored_modem->address != result->modem->address)) {
        state.modem_misses = 0;
        state.modem_answered = false;
    }
    // A run that could not see past the home never forgets a modem found earlier.
    if (state.result && !result->modem && !result->reached_public) {
        state.result->reached_public = false;
        return;
    }
    state.result = result;
}

} // namespace vessa::localhop
