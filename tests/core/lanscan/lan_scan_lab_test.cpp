// The LAN scan on a lab LAN of one switch: hosts that answer echoes, only a TCP port, or nothing
// but ARP; an mDNS printer and phone, a NetBIOS computer, PTR names from the router's DNS server,
// and the router's UPnP gateway, fast or slow to answer its queries.
#include "core/lanscan/lan_scan.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/banner_server.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_igd_server.hpp"
#include "tests/lab/servers/mdns_responder.hpp"
#include "tests/lab/servers/netbios_responder.hpp"
#include "tests/lab/servers/ssdp_responder.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/stream_messages.hpp"

namespace vessa::lanscan {
namespace {

using namespace std::chrono_literals;
using json::Json;

constexpr std::string_view kDropEverything =
    "table inet vessa_lab {\n  chain input { type filter hook input priority 0; policy drop; }\n}\n";

// A scan's messages, with the last device message of each address at hand.
class Collected : public test::StreamMessages {
public:
    std::map<std::string, Json> devices() const
    {
        std::map<std::string, Json> last;
        for (const auto& message : of("device")) {
            last[message["ip"].get<std::string>()] = message;
        }
        return last;
    }
};

void run_scan(lab::LabNetwork& lab, ScanRequest request, const StreamSink& sink,
    NeighbourReader neighbours = read_kernel_neighbours)
{
    lab.run_in("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        runtime.block_on(run_lan_scan(std::move(request), sink, std::move(neighbours)));
    });
}

void run_scan(lab::LabNetwork& lab, ScanRequest request, Collected& collected,
    NeighbourReader neighbours = read_kernel_neighbours)
{
    run_scan(lab, std::move(request), collected.sink(), std::move(neighbours));
}

ScanRequest lab_request()
{
    return ScanRequest{"192.168.50.100", 24, "192.168.50.1", {}};
}

// The router: DNS with PTR names, and a UPnP gateway found over SSDP, whose answer to a search
// comes `ssdp_delay` after it.
lab::FakeIgdServer& start_router(lab::LabNetwork& lab, test::FakeIgdConfig igd,
    std::chrono::milliseconds ssdp_delay = std::chrono::milliseconds(0))
{
    lab.start_server<lab::FakeDnsServer>("router", "192.168.50.1",
        std::vector<std::string>{
            "10.50.168.192.in-addr.arpa. 300 IN PTR echo-host.lan.",
            "14.50.168.192.in-addr.arpa. 300 IN PTR ignored-for-netbios.lan.",
            "99.50.168.192.in-addr.arpa. 300 IN PTR nobody-there.lan.",
        });
    auto& gateway = lab.start_server<lab::FakeIgdServer>("router", "192.168.50.1", 5000, std::move(igd));
    lab.start_server<lab::SsdpResponder>("router", "192.168.50.1",
        std::vector<std::string>{lab::SsdpResponder::answer(gateway.description_url())}, ssdp_delay);
    return gateway;
}

class LanScanLabTest : public lab::LabTest {};

TEST_F(LanScanLabTest, FindsHostsOfEveryKindThroughEveryChannel)
{
    // .200 answers echoes only, late in the sweep's ascending order.
    auto topology = lab::lan_topology({10, 11, 12, 13, 14, 15, 200});
    topology.node("h11").nftables = lab::drop_echo_requests;
    topology.node("h12").nftables = kDropEverything;
    lab::LabNetwork lab(topology);
    start_router(lab, test::typical_gateway());
    lab.start_server<lab::BannerServer>("h11", "192.168.50.11", 62078, lab::BannerServer::Mode::silent);
    lab.start_server<lab::MdnsResponder>("h13", "192.168.50.13", "npi3f2a1b",
        std::vector<lab::MdnsService>{{"_ipp._tcp", "Office Printer", 631, {"ty=HP LaserJet Pro", "product=(M404)"}}});
    auto& netbios = lab.start_server<lab::NetbiosResponder>("h14", "192.168.50.14", "OFFICE-PC", "WORKGROUP");
    lab.start_server<lab::MdnsResponder>("h15", "192.168.50.15", "annas-iphone",
        std::vector<lab::MdnsService>{{"_companion-link._tcp", "Anna's iPhone", 49152, {"rpmd=iPhone14,2"}}});

    // The neighbour table's reads are counted, and the count noted when the host that answers only
    // ARP is reported and when the TCP rounds report their first progress.
    std::atomic<int> reads{0};
    std::atomic<int> reads_at_arp_only{-1};
    std::atomic<int> reads_at_first_progress{-1};
    const auto note = [&reads](std::atomic<int>& at) {
        int unset = -1;
        at.compare_exchange_strong(unset, reads.load());
    };
    Collected collected;
    const StreamSink kept = collected.sink();
    const StreamSink noting{[&](const Json& message) {
                                if (message["event"] == "device" && message["ip"] == "192.168.50.12") {
                                    note(reads_at_arp_only);
                                }
                                if (message["event"] == "progress") {
                                    note(reads_at_first_progress);
                                }
                                return kept.deliver(message);
                            },
        collected.cancel};
    run_scan(lab, lab_request(), noting, [&reads](const Ipv4Address& own, std::chrono::steady_clock::duration within) {
        ++reads;
        return read_kernel_neighbours(own, within);
    });
    const auto messages = collected.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], Json::parse(R"({"event":"started","subnet":"192.168.50.0/24","hosts":254,"clipped":false,
        "localIp":"192.168.50.100","gatewayIp":"192.168.50.1","perSecond":500,"concurrency":64})"));
    EXPECT_EQ(messages[1]["event"], "device");
    EXPECT_EQ(messages[1]["ip"], "192.168.50.100");
    EXPECT_EQ(messages[1]["isSelf"], true);
    const auto& done = messages.back();
    ASSERT_EQ(done["event"], "done") << done.dump();
    EXPECT_EQ(done["cancelled"], false);
    EXPECT_EQ(done["aborted"], false);

    const auto devices = collected.devices();
    std::vector<std::string> found;
    for (const auto& [ip, device] : devices) {
        found.push_back(ip);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"192.168.50.1", "192.168.50.10", "192.168.50.100", "192.168.50.11",
                         "192.168.50.12", "192.168.50.13", "192.168.50.14", "192.168.50.15", "192.168.50.200"}));
    EXPECT_EQ(done["devices"], 9);

    // The host that answers only ARP is reported from the neighbour table while the echoes and
    // their grace wait still run, not by the read after them: the table was read again between
    // its report and the TCP rounds.
    ASSERT_GE(reads_at_arp_only.load(), 1);
    EXPECT_LT(reads_at_arp_only.load(), reads_at_first_progress.load());
    const auto first_device = [&](const std::string& ip) {
        const auto found = std::ranges::find_if(messages, [&](const Json& message) {
            return message["event"] == "device" && message["ip"] == ip;
        });
        return std::distance(messages.begin(), found);
    };
    // Only entries confirmed during the scan count, so .200 shows once the sweep has asked for it;
    // on a busy machine progress may be reported before that, but never the sweep's end.
    const auto last_progress = std::ranges::find_if(messages.rbegin(), messages.rend(),
        [](const Json& m) { return m["event"] == "progress"; });
    EXPECT_LT(first_device("192.168.50.200"), std::distance(messages.begin(), last_progress.base()) - 1);

    const auto& router = devices.at("192.168.50.1");
    EXPECT_EQ(router["kind"], "router");
    EXPECT_EQ(router["isGateway"], true);
    EXPECT_EQ(router["name"], "Lab Router");
    EXPECT_EQ(router["nameSource"], "ssdp");
    const auto& echo = devices.at("192.168.50.10");
    EXPECT_EQ(echo["name"], "echo-host");
    EXPECT_EQ(echo["nameSource"], "rdns");
    EXPECT_TRUE(echo["ms"].is_number());
    const auto& tcp_only = devices.at("192.168.50.11");
    EXPECT_EQ(tcp_only["kind"], "phone");
    EXPECT_EQ(tcp_only["ports"], Json::array({62078}));
    EXPECT_TRUE(tcp_only["ms"].is_number());
    const auto& arp_only = devices.at("192.168.50.12");
    EXPECT_EQ(arp_only["kind"], "unknown");
    EXPECT_EQ(arp_only["ms"], nullptr);
    EXPECT_EQ(arp_only["ports"], Json::array());
    const auto& printer = devices.at("192.168.50.13");
    EXPECT_EQ(printer["name"], "Office Printer");
    EXPECT_EQ(printer["nameSource"], "mdns");
    EXPECT_EQ(printer["kind"], "printer");
    EXPECT_EQ(printer["vendor"], "HP");
    EXPECT_EQ(printer["model"], "HP LaserJet Pro");
    EXPECT_EQ(printer["services"], Json::array({"ipp"}));
    const auto& computer = devices.at("192.168.50.14");
    EXPECT_EQ(computer["name"], "OFFICE-PC");
    EXPECT_EQ(computer["nameSource"], "netbios");
    EXPECT_EQ(computer["workgroup"], "WORKGROUP");
    EXPECT_EQ(computer["kind"], "computer");
    const auto& phone = devices.at("192.168.50.15");
    EXPECT_EQ(phone["name"], "Anna's iPhone");
    EXPECT_EQ(phone["kind"], "phone");
    EXPECT_EQ(phone["vendor"], "Apple");

    // One NetBIOS query per address but the own one; one router message, with the gateway's facts.
    EXPECT_EQ(netbios.queries(), 1);
    const auto routers = collected.of("router");
    ASSERT_EQ(routers.size(), 1u);
    ASSERT_TRUE(routers[0]["info"].is_object()) << routers[0].dump();
    EXPECT_EQ(routers[0]["info"]["externalIp"], "203.0.113.7");
    EXPECT_EQ(routers[0]["info"]["friendlyName"], "Lab Router");
    // Progress comes during the TCP rounds, never faster than every 150 ms, and ends before "done".
    const auto progress = collected.of("progress");
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i]["done"].get<int>(), progress[i - 1]["done"].get<int>());
    }
}

// A gateway that takes seconds to answer each request is still reported with its facts: the router
// counts as found once its description parses, and its queries finish within their bound. Its
// answer to the search comes 5.5 s after it and each request takes 1.5 s, so its six queries run
// until about 16 s, seconds past the 8 s listen and the 4 s quiet wait after it, where a channel
// that did not wait for them would end the scan without them; each request stays 1.5 s inside its
// 3 s limit, and the six 5 s inside their 14 s.
TEST_F(LanScanLabTest, ASlowGatewayIsReportedWithItsFactsNotAsMissing)
{
    lab::LabNetwork lab(lab::lan_topology({}));
    auto igd = test::typical_gateway("198.51.100.20", 0);
    igd.delay = 1'500ms;
    start_router(lab, std::move(igd), 5'500ms);
    Collected collected;
    run_scan(lab, lab_request(), collected);
    const auto routers = collected.of("router");
    ASSERT_EQ(routers.size(), 1u);
    ASSERT_TRUE(routers[0]["info"].is_object()) << routers[0].dump();
    EXPECT_EQ(routers[0]["info"]["externalIp"], "198.51.100.20") << routers[0].dump();
    EXPECT_EQ(collected.messages().back()["event"], "done");
}

TEST_F(LanScanLabTest, ANetworkWithoutAGatewayGetsOneEmptyRouterMessageAndACancelledScanNone)
{
    lab::LabNetwork lab(lab::lan_topology({}));
    Collected quiet;
    run_scan(lab, ScanRequest{"192.168.50.100", 24, "", {}}, quiet);
    const auto routers = quiet.of("router");
    ASSERT_EQ(routers.size(), 1u);
    EXPECT_EQ(routers[0]["info"], nullptr);
    EXPECT_EQ(quiet.messages()[0]["gatewayIp"], nullptr);
    // The own host and the router, which answers echoes but offers no UPnP.
    EXPECT_EQ(quiet.messages().back()["devices"], 2);

    // Stopped as soon as it has started: "done" with cancelled, no router message, no progress.
    Collected stopped;
    stopped.cancel.cancel();
    run_scan(lab, lab_request(), stopped);
    ASSERT_GE(stopped.messages().size(), 2u);
    EXPECT_EQ(stopped.messages().back()["event"], "done");
    EXPECT_EQ(stopped.messages().back()["cancelled"], true);
    EXPECT_TRUE(stopped.of("router").empty());
    EXPECT_TRUE(stopped.of("progress").empty());
}

// Real peers nobody here wrote: Debian's avahi-daemon on a host and miniupnpd as the router's
// UPnP gateway.
TEST_F(LanScanLabTest, FindsARealMdnsResponderAndARealGateway)
{
    auto topology = lab::lan_topology({20});
    topology.nodes.push_back(lab::NodeSpec{.name = "isp"});
    topology.links.push_back(lab::LinkSpec{.name = "wan", .a = {"router", "wan0", {"203.0.113.7/24"}},
        .b = {"isp", "eth0", {"203.0.113.1/24"}}});
    lab::LabNetwork lab(topology);
    const auto folder = std::filesystem::temp_directory_path() / ("vessa-lan-peers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories("/run/avahi-daemon");
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    };
    const auto avahi_conf = write("avahi.conf",
        "[server]\nhost-name=labhost\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=eth0\nenable-dbus=no\n"
        "[publish]\npublish-workstation=yes\npublish-addresses=yes\n");
    const auto upnp_conf = write("miniupnpd.conf",
        "ext_ifname=wan0\nlistening_ip=eth0\nport=5555\nenable_natpmp=no\nenable_upnp=yes\nsecure_mode=yes\n"
        "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07d\nfriendly_name=Lab miniupnpd\n"
        "allow 1024-65535 192.168.50.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n");
    const auto avahi_log = folder / "avahi.log";
    lab.start_process("h20", {"avahi-daemon", "-f", avahi_conf, "--no-drop-root", "--no-chroot", "--no-proc-title"},
        {.output_file = avahi_log});
    lab.start_process("router", {"miniupnpd", "-f", upnp_conf, "-d"});
    // Scan once both are ready: avahi has claimed its name (after its probes, later on a busy
    // machine) and miniupnpd takes connections.
    const auto read_log = [&] {
        std::ifstream in(avahi_log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(test::eventually([&] { return read_log().find("Server startup complete") != std::string::npos; }))
        << read_log();
    ASSERT_TRUE(test::eventually([&] {
        return !lab.run_program("router", {"ss", "-Hltn", "sport = :5555"}).output.empty();
    }, 30s));

    Collected collected;
    run_scan(lab, lab_request(), collected);
    std::filesystem::remove_all(folder);
    const auto devices = collected.devices();
    ASSERT_TRUE(devices.contains("192.168.50.20")) << collected.messages().size();
    const auto& workstation = devices.at("192.168.50.20");
    EXPECT_EQ(workstation["name"], "labhost") << workstation.dump();
    EXPECT_EQ(workstation["nameSource"], "mdns");
    EXPECT_EQ(workstation["services"], Json::array({"workstation"}));

    const auto routers = collected.of("router");
    ASSERT_EQ(routers.size(), 1u);
    ASSERT_TRUE(routers[0]["info"].is_object()) << routers[0].dump();
    EXPECT_EQ(routers[0]["info"]["friendlyName"], "Lab miniupnpd");
    EXPECT_EQ(routers[0]["info"]["location"].get<std::string>().rfind("http://192.168.50.1:5555/", 0), 0u);
    EXPECT_TRUE(routers[0]["info"].contains("wanService")) << routers[0].dump();
    EXPECT_EQ(devices.at("192.168.50.1")["kind"], "router");
}

// The client has talked to .77 lately, so the kernel still holds a resolved entry for it; then .77
// leaves the network. The entry alone is no host, while the host that answers only ARP, now, is.
TEST_F(LanScanLabTest, AnEntryLeftByAHostThatHasGoneIsNotListed)
{
    auto topology = lab::lan_topology({12, 77});
    topology.node("h12").nftables = kDropEverything;
    lab::LabNetwork lab(topology);
    ASSERT_EQ(lab.run_program("client", {"ping", "-c", "1", "-W", "2", "192.168.50.77"}).exit_code, 0);
    lab.run_program("h77", {"ip", "link", "set", "eth0", "down"});
    std::this_thread::sleep_for(1s);
    const auto entry = lab.run_program("client", {"ip", "-4", "neigh", "show", "192.168.50.77"}).output;
    ASSERT_NE(entry.find("lladdr"), std::string::npos) << entry;

    Collected collected;
    run_scan(lab, lab_request(), collected);
    const auto devices = collected.devices();
    EXPECT_FALSE(devices.contains("192.168.50.77")) << devices.at("192.168.50.77").dump();
    ASSERT_TRUE(devices.contains("192.168.50.12"));
    EXPECT_EQ(devices.at("192.168.50.12")["ms"], nullptr);
    EXPECT_EQ(collected.messages().back()["event"], "done");
}

// A channel that fails half-way ends the scan with "done" all the same, after the other channels.
TEST_F(LanScanLabTest, AScanWhoseChannelThrowsStillEndsWithDone)
{
    lab::LabNetwork lab(lab::lan_topology({10}));
    Collected collected;
    run_scan(lab, lab_request(), collected, [](const Ipv4Address&, std::chrono::steady_clock::duration) -> std::vector<Ipv4Address> {
        throw std::runtime_error("the neighbour table went away");
    });
    const auto messages = collected.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front()["event"], "started");
    EXPECT_EQ(messages.back()["event"], "done") << messages.back().dump();
    EXPECT_EQ(collected.of("done").size(), 1u);
    EXPECT_EQ(messages.back()["cancelled"], false);
    // Every address a device message went out for is counted.
    EXPECT_EQ(messages.back()["devices"], collected.devices().size());
}

TEST_F(LanScanLabTest, BadRequestsGetOneErrorMessage)
{
    lab::LabNetwork lab(lab::lan_topology({}));
    for (const auto& [request, code] : {std::pair{ScanRequest{"192.168.50.100/24", 24, "", {}}, "bad_address"},
             std::pair{ScanRequest{"100.64.0.5", 24, "", {}}, "not_lan"},
             std::pair{ScanRequest{"192.168.50.100", 31, "", {}}, "too_small"}}) {
        Collected collected;
        run_scan(lab, request, collected);
        EXPECT_EQ(collected.messages(), std::vector<Json>({Json{{"event", "error"}, {"code", code}}}));
    }
}

} // namespace
} // namespace vessa::lanscan
