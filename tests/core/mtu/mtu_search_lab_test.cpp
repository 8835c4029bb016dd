// The search with real don't-fragment echoes across the lab, on the process's own sockets, on
// datagram sockets and through the ICMP helper (same MTUs, same probes): a provider link with a
// small MTU, the same destination searched again, a path whose MTU grows between two searches, a
// router that drops oversized packets without a word, and a destination that drops echoes.
#include "core/mtu/mtu_search.hpp"

#include <fstream>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/installed_broker.hpp"

namespace vessa::mtu {
namespace {

using lab::LabNetwork;

const Ipv4Address cloudflare = parse_ip("1.1.1.1")->to_v4();

// One search's messages, and who answered each echo that came back "too big".
struct SearchRecord {
    MtuReport report;
    std::vector<json::Json> messages;
    std::vector<std::optional<std::string>> too_big_from;
};

SearchRecord search(Ipv4Address destination)
{
    SearchRecord record;
    const MtuSink sink{[&record](const json::Json& message) {
                           record.messages.push_back(message);
                           return true;
                       },
        CancelFlag()};
    MtuProbeIo io = system_mtu_probe_io();
    io.echo = [&record, echo = io.echo](Ipv4Address to, std::uint16_t payload) {
        auto outcome = echo(to, payload);
        if (outcome && outcome->error == EchoError::too_big) {
            record.too_big_from.push_back(outcome->from);
        }
        return outcome;
    };
    record.report = mtu_probe_loop(sink, destination, io);
    return record;
}

std::vector<std::string> results(const SearchRecord& record)
{
    std::vector<std::string> all;
    for (const auto& message : record.messages) {
        if (message["event"] == "probe") {
            all.push_back(message["result"].get<std::string>() + "@" + message["size"].dump());
        }
    }
    return all;
}

enum class MtuEchoes { own, datagram, brokered };

class MtuSearchLabTest : public lab::LabTest, public ::testing::WithParamInterface<MtuEchoes> {
protected:
    // Runs `fn` on a thread of the client; for the datagram variant that thread cannot open raw
    // sockets, so the echoes go through an ICMP datagram socket and its error queue; for the
    // brokered one the client allows no datagram sockets either, and the ICMP helper sends them.
    template <class Fn>
    auto on_client(LabNetwork& network, Fn fn)
    {
        const MtuEchoes echoes = GetParam();
        return network.run_in("client", [echoes, fn] {
            if (echoes != MtuEchoes::own) {
                EXPECT_TRUE(testing::drop_net_raw());
            }
            std::optional<test::InstalledBroker> broker;
            if (echoes == MtuEchoes::brokered) {
                EXPECT_TRUE(std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "1 0");
                broker.emplace();
                EXPECT_EQ(platform::open_icmp_handle()->kind(), platform::IcmpSocketKind::brokered);
            }
            // The first echo resolves the neighbours on the way.
            icmp_send_echo(IpAddress(cloudflare), PingOptions{});
            return fn();
        });
    }
};

TEST_P(MtuSearchLabTest, ProviderLinkMtuIsFoundAndFoundAgain)
{
    const std::pair<int, std::string_view> paths[] = {{1500, "standard"}, {1492, "pppoe"}, {1400, "vpn"}};
    for (const auto& [mtu, verdict] : paths) {
        SCOPED_TRACE(mtu);
        auto topology = lab::home_topology();
        topology.link("provider1").mtu = mtu;
        LabNetwork network(topology);
        const auto [first, second] = on_client(network, [] {
            SearchRecord first = search(cloudflare);
            SearchRecord second = search(cloudflare);
            return std::pair(std::move(first), std::move(second));
        });
        for (const SearchRecord* record : {&first, &second}) {
            EXPECT_EQ(record->report.path_mtu, static_cast<std::uint32_t>(mtu));
            EXPECT_TRUE(record->report.exact);
            EXPECT_FALSE(record->report.error);
            EXPECT_EQ(record->report.to_json()["verdict"], verdict);
            EXPECT_LE(record->report.probes, kMostEchoes);
            // Each oversized echo reached the router that could not forward it, which said so.
            for (const auto& from : record->too_big_from) {
                EXPECT_EQ(from, "100.64.0.1");
            }
        }
        EXPECT_EQ(first.messages, second.messages);
        if (mtu < 1500) {
            EXPECT_FALSE(first.too_big_from.empty());
        } else {
            EXPECT_EQ(first.report.probes, 2U);
        }
    }
}

TEST_P(MtuSearchLabTest, PathMtuThatGrewIsSeenDespiteWhatTheHostLearned)
{
    auto topology = lab::home_topology();
    topology.link("provider1").mtu = 1400;
    LabNetwork network(topology);
    const auto before = on_client(network, [] { return search(cloudflare); });
    EXPECT_EQ(before.report.path_mtu, 1400U);

    for (const auto& [node, interface] : {std::pair{"isp1", "wan0"}, std::pair{"isp2", "lan0"}}) {
        const auto changed = network.run_program(node, {"ip", "link", "set", interface, "mtu", "1500"});
        ASSERT_EQ(changed.exit_code, 0) << changed.output;
    }
    // The client's kernel still remembers 1400 for 1.1.1.1; the probes go out at full size anyway.
    const auto after = on_client(network, [] { return search(cloudflare); });
    EXPECT_EQ(after.report.path_mtu, 1500U);
    EXPECT_EQ(after.report.probes, 2U);
}

TEST_P(MtuSearchLabTest, DestinationThatDropsEchoesIsReportedBlocked)
{
    auto topology = lab::home_topology();
    topology.node("google").nftables = lab::drop_echo_requests;
    LabNetwork network(topology);
    const auto record = on_client(network, [] { return search(parse_ip("8.8.8.8")->to_v4()); });
    EXPECT_EQ(record.report, MtuReport::failed(MtuError::icmp_blocked, "8.8.8.8", 2));
    EXPECT_EQ(results(record), (std::vector<std::string>{"lost@84", "lost@84"}));
    EXPECT_EQ(record.messages.front(), (json::Json{{"event", "started"}, {"ip", "8.8.8.8"}}));
    EXPECT_EQ(record.messages.back(), mtu_event_json(record.report));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MtuSearchLabTest,
    ::testing::Values(MtuEchoes::own, MtuEchoes::datagram, MtuEchoes::brokered), [](const auto& info) {
        return info.param == MtuEchoes::own ? "Raw" : info.param == MtuEchoes::datagram ? "Datagram" : "Brokered";
    });

// A router that drops oversized don't-fragment packets and tells nobody (its "fragmentation
// needed" messages are filtered): the lost echoes narrow the range like refused ones.
TEST(MtuSearchBlackHoleLabTest, SilentRouterStillGivesTheExactMtu)
{
    lab::require_isolated_namespace();
    auto topology = lab::home_topology();
    topology.link("provider1").mtu = 1400;
    topology.node("isp1").nftables =
        "table inet vessa_lab {\n"
        "  chain output { type filter hook output priority 0; policy accept;\n"
        "    icmp type destination-unreachable icmp code frag-needed drop; }\n"
        "}\n";
    LabNetwork network(topology);
    const auto record = network.run_in("client", [] {
        icmp_send_echo(IpAddress(cloudflare), PingOptions{});
        return search(cloudflare);
    });
    EXPECT_EQ(record.report.path_mtu, 1400U);
    EXPECT_TRUE(record.report.exact);
    EXPECT_TRUE(record.too_big_from.empty());
    EXPECT_EQ(results(record).at(1), "lost@1500");
}

} // namespace
} // namespace vessa::mtu
