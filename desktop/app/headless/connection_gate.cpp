#include "desktop/app/headless/connection_gate.hpp"

#include <algorithm>
#include <utility>

namespace vessa::platform::headless {

std::size_t ConnectionGate::unproven_of(const Peer& peer) const
{
    return static_cast<std::size_t>(std::ranges::count_if(
        entries_, [&](const auto& entry) { return !entry.second.proven && entry.second.peer == peer; }));
}

bool ConnectionGate::replace_one_of(const Peer& peer)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!it->second.proven && it->second.waiting && it->second.peer == peer) {
            auto close = std::move(it->second.close);
            entries_.erase(it);
            if (close) {
                close();
            }
            return true;
        }
    }
    return false;
}

std::optional<ConnectionGate::Id> ConnectionGate::admit(Peer peer, std::function<void()> close)
{
    if (unproven_of(peer) >= kMaxUnprovenPerPeer && !replace_one_of(peer)) {
        return std::nullopt;
    }
    if (entries_.size() >= capacity_) {
        // The peer holding the most unproven connections that could make room gives one up.
        std::map<Peer, std::size_t> replaceable;
        for (const auto& [id, entry] : entries_) {
            if (!entry.proven && entry.waiting) {
                ++replaceable[entry.peer];
            }
        }
        std::optional<Peer> most;
        std::size_t most_count = 0;
        for (const auto& [candidate, count] : replaceable) {
            const std::size_t held = unproven_of(candidate);
            if (held > most_count) {
                most = candidate;
                most_count = held;
            }
        }
        if (!most || !replace_one_of(*most)) {
            return std::nullopt;
        }
    }
    const Id id = next_++;
    entries_.emplace(id, Entry{std::move(peer), std::move(close)});
    return id;
}

void ConnectionGate::prove(Id id)
{
    if (auto it = entries_.find(id); it != entries_.end()) {
        it->second.proven = true;
    }
}

void ConnectionGate::set_waiting(Id id, bool waiting)
{
    if (auto it = entries_.find(id); it != entries_.end()) {
        it->second.waiting = waiting;
    }
}

void ConnectionGate::remove(Id id)
{
    entries_.erase(id);
}

} // namespace vessa::platform::headless
