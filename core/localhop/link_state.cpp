#include "core/localhop/link_state.hpp"

#include <algorithm>
#include <exception>

#include "core/state/engine_state.hpp"
#include "core/upnp/discover_igd.hpp"

namespace vessa::localhop {
namespace {

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower)
{
    return std::ranges::equal(text, lower, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

} // namespace

LinkState link_state_of(std::optional<std::string_view> physical_link)
{
    if (physical_link && equals_ignoring_ascii_case(*physical_link, "up")) {
        return LinkState::up;
    }
    if (physical_link && equals_ignoring_ascii_case(*physical_link, "down")) {
        return LinkState::down;
    }
    return LinkState::unknown;
}

boost::asio::awaitable<void> refresh_link_state(std::shared_ptr<state::EngineState> state,
                                                std::optional<Ipv4Address> router)
{
    LinkState link = LinkState::unknown;
    try {
        // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
        auto discovery = upnp::discover_igd(router);
        const upnp::IgdDiscovery found = co_await std::move(discovery);
        if (found.router && found.router->physicalLink) {
            link = link_state_of(std::string_view(*found.router->physicalLink));
        }
    } catch (const std::exception&) {
        // No answer is an unknown link.
    }
    state->local_hop.with([link](LocalHopState& hops) {
        if (hops.last_link_check) {
            hops.link = link;
        }
    });
}

} // namespace vessa::localhop
