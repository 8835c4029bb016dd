// The path report probes across the lab: a fake modem at 192.168.100.1 (one router behind the
// client) with plain and self-signed HTTPS pages, redirects, oversized and slow pages, a public web
// server that must never be fetched, and the ports and echoes of the hop probe.
#include "core/pathreport/page_probe.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "core/pathreport/hop_probe.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_web_page_server.hpp"

namespace vessa::pathreport {
namespace {

using namespace std::chrono_literals;
using lab::FakePage;
using lab::FakeWebPageServer;
using lab::LabNetwork;
using lab::titled_page;

using PageProbeLabTest = lab::LabTest;

const auto kModem = boost::asio::ip::make_address_v4("192.168.100.1");
const auto kRouter = boost::asio::ip::make_address_v4("192.168.1.1");
const auto kPublic = boost::asio::ip::make_address_v4("198.51.100.1");

const RuntimeOptions kRuntime{.io_threads = 2, .blocking_threads = 4};

PageInfo page_from_client(LabNetwork& lab, Ipv4Address address,
    std::optional<RouterPageClient> client = router_page_client())
{
    return lab.run_in("client", [address, &client] {
        Runtime runtime(kRuntime);
        return runtime.block_on(probe_page(client, address));
    });
}

template <class Fn>
auto timed(Fn fn)
{
    const auto start = std::chrono::steady_clock::now();
    auto result = fn();
    return std::pair(std::move(result), std::chrono::steady_clock::now() - start);
}

TEST_F(PageProbeLabTest, FetchesTheRootPageOverHttpWithTheClientsHeaders)
{
    LabNetwork lab;
    const auto page = titled_page("ZTE MF286 Modem", 500);
    auto& modem = lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, page);

    const auto info = page_from_client(lab, kModem);

    EXPECT_EQ(info, (PageInfo{.title = "ZTE MF286 Modem", .bytes = page.body.size(), .web = true}));
    const auto requests = modem.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET / HTTP/1.1\r\n")) << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: Vessa\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("Connection: close\r\n"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
}

TEST_F(PageProbeLabTest, OnlyHttpsOpenFetchesOverHttpsWithoutCheckingTheCertificate)
{
    LabNetwork lab;
    // Issued by the lab's CA, which this client thread does not trust (no trust mounts).
    auto credentials = lab.trust().issue({"modem.lab", "192.168.100.1"});
    auto& modem = lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 443, titled_page("Huawei B535"),
                                                      credentials);

    const auto info = page_from_client(lab, kModem);

    EXPECT_EQ(info.title, "Huawei B535");
    EXPECT_TRUE(info.web);
    EXPECT_GT(info.bytes, 0u);
    EXPECT_EQ(modem.requests().size(), 1u);
}

TEST_F(PageProbeLabTest, PlainHttpIsPreferredWhenBothPortsAreOpen)
{
    LabNetwork lab;
    auto credentials = lab.trust().issue({"192.168.100.1"});
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, titled_page("plain"));
    auto& secure = lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 443, titled_page("secure"),
                                                       credentials);
    EXPECT_EQ(page_from_client(lab, kModem).title, "plain");
    EXPECT_TRUE(secure.requests().empty());
}

TEST_F(PageProbeLabTest, ARedirectIsNotFollowedAndItsOwnBodyCounts)
{
    LabNetwork lab;
    auto elsewhere = titled_page("Somewhere else");
    auto& outside = lab.start_server<FakeWebPageServer>("docs", "198.51.100.1", 80, elsewhere);
    FakePage redirect = titled_page("Moved");
    redirect.status = 302;
    redirect.headers.emplace_back("Location", "http://198.51.100.1/");
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, redirect);

    EXPECT_EQ(page_from_client(lab, kModem), (PageInfo{.title = "Moved", .bytes = redirect.body.size(), .web = true}));
    EXPECT_EQ(outside.connections(), 0u);
}

TEST_F(PageProbeLabTest, APublicAddressIsProbedButNeverFetched)
{
    LabNetwork lab;
    auto& outside = lab.start_server<FakeWebPageServer>("docs", "198.51.100.1", 80, titled_page("Public page"));

    const auto info = page_from_client(lab, kPublic);

    EXPECT_EQ(info, (PageInfo{.title = std::nullopt, .bytes = 0, .web = true}));
    EXPECT_EQ(outside.connections(), 1u); // the port probe's connect
    EXPECT_TRUE(outside.requests().empty());
}

TEST_F(PageProbeLabTest, AnOversizedPageStopsAfterTheChunkThatCrossesTheLimit)
{
    LabNetwork lab;
    // The title sits after 200,000 bytes: never reached.
    FakePage page;
    page.body = "<html><body>" + std::string(200'000, 'x') + "<title>Too far</title></body></html>";
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, page);

    const auto info = page_from_client(lab, kModem);

    EXPECT_FALSE(info.title);
    EXPECT_TRUE(info.web);
    EXPECT_GT(info.bytes, 65'535u);
    EXPECT_LT(info.bytes, 65'535u + 65'536u);
}

TEST_F(PageProbeLabTest, ASlowBodyKeepsWhatArrivedBeforeAChunkWasLate)
{
    LabNetwork lab;
    FakePage page = titled_page("Slow Modem", 100);
    // The head and the title at once, each later chunk 6 s after the one before: far past the 2 s
    // wait for a chunk. The whole request is given 20 s here, so a client without the chunk wait
    // would read the next chunks, and the byte count tells the two apart however busy the machine.
    page.chunk_size = page.body.find("</title>") + 8;
    page.chunk_delay = 6'000ms;
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, page);
    auto client = router_page_client();
    ASSERT_TRUE(client);
    client->request_timeout = 20s;

    const auto [info, took] = timed([&] { return page_from_client(lab, kModem, client); });

    EXPECT_EQ(info, (PageInfo{.title = "Slow Modem", .bytes = page.chunk_size, .web = true}));
    EXPECT_GE(took, client->chunk_wait);
}

TEST_F(PageProbeLabTest, TheWholeRequestEndsAfterFourSecondsWithWhatArrived)
{
    LabNetwork lab;
    FakePage page = titled_page("Trickle", 100);
    page.chunk_size = 20; // 20 bytes every 1.5 s: every chunk in time, the whole too slow
    page.chunk_delay = 1'500ms;
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, page);

    const auto [info, took] = timed([&] { return page_from_client(lab, kModem); });

    EXPECT_TRUE(info.web);
    EXPECT_EQ(info.title, "Trickle");
    // Cut at 4 s: the chunks at 0 and 1.5 s are in and those from 6 s on are not, seconds from the
    // cut either way (a busy machine may still take the one at 4.5 s, or miss the one at 3 s). The
    // page runs on to 12 s, so a request without its limit reads all of it.
    EXPECT_GE(info.bytes, 40u);
    EXPECT_LE(info.bytes, 80u);
    EXPECT_LT(info.bytes, page.body.size());
    // Not cut sooner: a chunk wait counted from the head rather than from the last chunk would
    // end it at 2 s.
    EXPECT_GE(took, 4s);
}

TEST_F(PageProbeLabTest, ClosedPortsGiveNoWebAndNoFetch)
{
    LabNetwork lab;
    EXPECT_EQ(page_from_client(lab, kModem), PageInfo{});
}

TEST_F(PageProbeLabTest, PortStatesOpenClosedAndFiltered)
{
    auto topology = lab::home_topology();
    topology.node("modem").nftables =
        "table inet vessa_lab {\n"
        "  chain input { type filter hook input priority 0; policy accept; tcp dport 8080 drop; }\n"
        "}\n";
    LabNetwork lab(topology);
    lab.start_server<FakeWebPageServer>("modem", "192.168.100.1", 80, titled_page("x"));

    const auto probes = lab.run_in("client", [] {
        Runtime runtime(kRuntime);
        return runtime.block_on([]() -> boost::asio::awaitable<std::vector<PortProbe>> {
            std::vector<PortProbe> out;
            for (const std::uint16_t port : {80, 81, 8080}) {
                auto probe = co_await probe_port(kModem, port, kPageProbePortTimeout);
                out.push_back(std::move(probe));
            }
            co_return out;
        }());
    });

    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].state, "open");
    EXPECT_EQ(probes[0].port, 80);
    EXPECT_TRUE(probes[0].rtt_ms);
    EXPECT_EQ(probes[1].state, "closed");
    EXPECT_TRUE(probes[1].rtt_ms);
    EXPECT_EQ(probes[2].state, "filtered");
    EXPECT_FALSE(probes[2].rtt_ms);
}

// The echoes a ruleset's counter saw: the number after "packets" in its listing.
std::uint64_t counted_packets(const std::string& listing)
{
    const auto at = listing.find("counter packets ");
    return at == std::string::npos ? 0 : std::stoull(listing.substr(at + 16));
}

TEST_F(PageProbeLabTest, HopProbeGivesTheSmallestRoundTripAndTheReplyTtl)
{
    auto topology = lab::home_topology();
    // Echoes to an address past the router are counted and dropped there: it never answers.
    topology.node("router").nftables = lab::forward_drop_ruleset({"ip daddr 192.168.100.77 icmp type echo-request counter"});
    LabNetwork lab(topology);
    const auto [modem, silent, took] = lab.run_in("client", [] {
        auto state = state::make_engine_state({});
        Runtime runtime(kRuntime);
        const auto modem_probe = runtime.block_on(probe_hop(*state, kModem, 3));
        const auto start = std::chrono::steady_clock::now();
        const auto silent_probe =
            runtime.block_on(probe_hop(*state, boost::asio::ip::make_address_v4("192.168.100.77"), 2));
        return std::tuple(modem_probe, silent_probe, std::chrono::steady_clock::now() - start);
    });
    ASSERT_TRUE(modem.rtt_ms);
    // An answer later than its echo's time-out is no answer.
    EXPECT_LE(*modem.rtt_ms, static_cast<double>(kHopEchoTimeout.count()));
    EXPECT_EQ(modem.reply_ttl, 63); // sent with 64, one router on the way back
    EXPECT_EQ(silent, HopProbe{});
    // Two echoes asked, two sent, each waited out to its time-out with the pause between them.
    const auto listing = lab.run_program("router", {"nft", "list", "chain", "inet", "vessa_lab", "forward"});
    EXPECT_EQ(counted_packets(listing.output), 2u) << listing.output;
    EXPECT_GE(took, 2 * kHopEchoTimeout + kHopEchoPause);
}

} // namespace
} // namespace vessa::pathreport
