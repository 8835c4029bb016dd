#include "desktop/app/headless/connection_gate.hpp"

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace vessa::platform::headless {
namespace {

// A gate and the connections it has closed to make room.
struct GateUnderTest {
    explicit GateUnderTest(std::size_t capacity) : gate(capacity) {}
    std::optional<ConnectionGate::Id> open(ConnectionGate::Peer peer)
    {
        auto slot = std::make_shared<ConnectionGate::Id>(0);
        auto id = gate.admit(peer, [this, slot] { closed.insert(*slot); });
        if (id) {
            *slot = *id;
        }
        return id;
    }
    ConnectionGate gate;
    std::set<ConnectionGate::Id> closed;
};

constexpr ConnectionGate::Peer kUser = 1000;
constexpr ConnectionGate::Peer kOther = 1001;

TEST(ConnectionGateTest, APeerPastItsShareReplacesItsOwnOldestWaitingConnection)
{
    GateUnderTest test(48);
    std::vector<ConnectionGate::Id> user;
    for (std::size_t index = 0; index < 4; ++index) {
        user.push_back(*test.open(kUser));
    }
    std::vector<ConnectionGate::Id> other;
    for (std::size_t index = 0; index < kMaxUnprovenPerPeer; ++index) {
        other.push_back(*test.open(kOther));
    }
    // The oldest one is being answered: the next oldest makes room.
    test.gate.set_waiting(other[0], false);
    for (std::size_t index = 0; index < 3; ++index) {
        ASSERT_TRUE(test.open(kOther));
    }
    EXPECT_EQ(test.closed, (std::set{other[1], other[2], other[3]}));
    // However many more that peer opens, the user's connections stay.
    for (std::size_t index = 0; index < 100; ++index) {
        ASSERT_TRUE(test.open(kOther));
    }
    for (const auto id : user) {
        EXPECT_FALSE(test.closed.contains(id));
    }
    EXPECT_EQ(test.gate.size(), user.size() + kMaxUnprovenPerPeer);

    // A peer whose connections are all being answered gets no more.
    GateUnderTest busy(48);
    for (std::size_t index = 0; index < kMaxUnprovenPerPeer; ++index) {
        busy.gate.set_waiting(*busy.open(kOther), false);
    }
    EXPECT_FALSE(busy.open(kOther));
    EXPECT_TRUE(busy.open(kUser));
    EXPECT_TRUE(busy.closed.empty());
}

TEST(ConnectionGateTest, ProvenConnectionsAreNeverReplaced)
{
    GateUnderTest test(48);
    std::vector<ConnectionGate::Id> tabs;
    for (std::size_t index = 0; index < 40; ++index) {
        tabs.push_back(*test.open(kUser));
        test.gate.prove(tabs.back());
    }
    std::vector<ConnectionGate::Id> others;
    for (std::size_t index = 0; index < 8; ++index) {
        others.push_back(*test.open(kOther));
    }
    // Full: a newcomer replaces the oldest waiting unproven connection of the peer holding the
    // most, never a tab.
    ASSERT_TRUE(test.open(kUser));
    EXPECT_EQ(test.closed, std::set{others[0]});
    for (const auto id : tabs) {
        EXPECT_FALSE(test.closed.contains(id));
    }
    // Nothing left to replace: refused.
    GateUnderTest full(4);
    for (std::size_t index = 0; index < 4; ++index) {
        full.gate.prove(*full.open(kUser));
    }
    EXPECT_FALSE(full.open(kOther));
    EXPECT_FALSE(full.open(std::nullopt));
    // A closed connection makes room.
    full.gate.remove(1);
    EXPECT_TRUE(full.open(kOther));
}

} // namespace
} // namespace vessa::platform::headless
