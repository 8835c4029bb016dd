// Which connections the browser transport keeps when more arrive than it serves at once.
//
// A connection is proven once it has sent a request carrying the token (a tab's page load or its
// WebSocket): only the user's own tabs can. Until then it may be any local process's, and such
// connections must never crowd out the tabs, however many are opened and however long they are
// kept idle:
// - a peer (the local user owning the client's socket: on loopback every client has the same
//   address and picks its port freely, while the owner is set by the kernel) keeps at most
//   kMaxUnprovenPerPeer unproven connections; a new one of that peer replaces its own oldest one
//   that waits for a request, so another user's processes can never take the places of the
//   user's browser;
// - when all kMaxConnections places are taken, a newcomer replaces the oldest unproven connection
//   waiting for a request of the peer that holds the most unproven ones; without such a one the
//   newcomer is refused.
// Proven connections, and connections in the middle of being answered, are never replaced.
// Between its requests a browser closes and opens keep-alive connections as it likes, so one
// replaced while idle costs the page nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace vessa::platform::headless {

// Unproven connections of one peer at once (a browser opens about six per site).
inline constexpr std::size_t kMaxUnprovenPerPeer = 16;

class ConnectionGate {
public:
    using Id = std::uint64_t;
    // The user owning the client's socket; nothing when it could not be found (all such
    // connections count as one peer).
    using Peer = std::optional<std::uint32_t>;

    explicit ConnectionGate(std::size_t capacity) : capacity_(capacity) {}

    // Admits a new connection of `peer`, closing (through their `close`) the connections it
    // replaces; nothing when it is refused. A new connection waits for a request.
    std::optional<Id> admit(Peer peer, std::function<void()> close);
    // The connection sent a request carrying the token.
    void prove(Id id);
    // Whether the connection waits for a request (and may then be replaced) or is being answered.
    void set_waiting(Id id, bool waiting);
    // The connection has ended.
    void remove(Id id);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Peer peer;
        std::function<void()> close;
        bool proven = false;
        bool waiting = true;
    };
    std::size_t unproven_of(const Peer& peer) const;
    // Closes the oldest unproven connection of `peer` that waits for a request, if there is one.
    bool replace_one_of(const Peer& peer);

    std::size_t capacity_;
    std::map<Id, Entry> entries_;  // ids grow with time: oldest first
    Id next_ = 1;
};

} // namespace vessa::platform::headless
