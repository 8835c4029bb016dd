// The local-hop analysis run: learns the gateway's WAN address over UPnP, measures the router,
// walks the first hops towards the public resolvers, classifies every hop it meets, on hourly
// runs also tries the well-known modem addresses, and stores the modem it chose in the engine
// state's local-hop part.
//
// The monitor tick starts runs (at most one per network at a time: it sets `running` first) and
// the link check; it also resets the state when the network key changes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/localhop/local_hop_state.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::localhop {

// Everything after UPnP discovery must finish within this, or the run stores no result.
inline constexpr std::chrono::seconds kAnalysisDeadline{30};
inline constexpr std::uint8_t kRouterEchoes = 3;
inline constexpr std::uint8_t kWalkHopEchoes = 3;
inline constexpr std::uint8_t kCandidateEchoes = 2;

struct LocalHopRun {
    std::string key;                    // the network key the tick started the run for
    Ipv4Address router;                 // the gateway
    std::optional<Ipv4Address> local;   // the parsed local address
    bool probe_known = false;           // true on hourly runs: try the well-known modem addresses
    UpnpWan upnp_wan;                   // as the state holds it; an undiscovered one is discovered
};

// The run. Never fails; its only effect is step 9 (store_local_hop_run) on `state->local_hop`.
boost::asio::awaitable<void> run_local_hop(std::shared_ptr<state::EngineState> state, LocalHopRun run);

// The analysis after discovery, without the deadline and without storing: the run's result.
boost::asio::awaitable<LocalHopResult> analyse_local_hops(std::shared_ptr<state::EngineState> state,
                                                          LocalHopRun run);

// The end of a run, under the state's lock: clears `running`; then, only while the state still
// belongs to the run's key, stores the WAN address and (when the run finished in time) the result.
// A run that found no modem and saw nothing past the home keeps a stored modem.
void store_local_hop_run(LocalHopState& state, const std::string& key, const UpnpWan& upnp_wan,
                         const std::optional<LocalHopResult>& result);

} // namespace vessa::localhop
