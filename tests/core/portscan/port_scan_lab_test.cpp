// The port scan, the port check and Wake-on-LAN on the lab's LAN: open, refused and dropped ports
// on one host, services named from their banners (SSH, SMTP, HTTP, MySQL, Redis, and a real TLS
// server), a scan stopped half way, and the magic packets as the network sees them.
#include "core/portscan/port_scan.hpp"

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/portcheck/port_check.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/wol/wake_on_lan.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/banner_server.hpp"
#include "tests/lab/servers/datagram_recorder.hpp"
#include "tests/support/stream_messages.hpp"

namespace vessa::portscan {
namespace {

using namespace std::chrono_literals;
using json::Json;
using Mode = lab::BannerServer::Mode;

constexpr std::string_view kHost = "192.168.50.10";
constexpr std::string_view kDropSomePorts =
    "table inet vessa_lab {\n  chain input { type filter hook input priority 0; policy accept;\n"
    "    tcp dport { 2323, 100-999 } drop; }\n}\n";

// A scan's messages, with its port findings at hand.
class Collected : public test::StreamMessages {
public:
    std::map<int, Json> ports() const
    {
        std::map<int, Json> found;
        for (const auto& message : of("port")) {
            EXPECT_FALSE(found.contains(message["port"].get<int>())) << message.dump();
            found[message["port"].get<int>()] = message;
        }
        return found;
    }
};

void run_scan(lab::LabNetwork& lab, std::string host, std::string preset, std::string custom, Collected& collected)
{
    lab.run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        auto engine = state::make_engine_state({});
        runtime.block_on(portscan_task(engine, std::move(host), std::move(preset), std::move(custom), collected.sink()));
    });
}

lab::Topology one_host()
{
    auto topology = lab::lan_topology({10});
    topology.node("h10").nftables = kDropSomePorts;
    return topology;
}

class PortScanLabTest : public lab::LabTest {};

TEST_F(PortScanLabTest, StatesAndServicesOfEveryKindOfPort)
{
    lab::LabNetwork lab(one_host());
    const std::string host(kHost);
    lab.start_server<lab::BannerServer>("h10", host, 2222, Mode::greet, "SSH-2.0-OpenSSH_9.6\r\n");
    lab.start_server<lab::BannerServer>("h10", host, 25, Mode::greet, "220 mail.lab.test ESMTP\r\n");
    lab.start_server<lab::BannerServer>("h10", host, 3306, Mode::greet, lab::BannerServer::mysql_greeting("8.0.36"));
    lab.start_server<lab::BannerServer>("h10", host, 80, Mode::answer,
        "HTTP/1.1 301 Moved Permanently\r\nServer: lab-httpd\r\nLocation: /x\r\n\r\n");
    lab.start_server<lab::BannerServer>("h10", host, 6379, Mode::answer, "-NOAUTH Authentication required.\r\n");
    lab.start_server<lab::BannerServer>("h10", host, 22, Mode::silent);
    const auto credentials = lab.trust().issue({"h10.lab.test"});
    lab.start_process("h10", {"openssl", "s_server", "-quiet", "-accept", host + ":8443", "-cert",
                                 credentials.certificate.string(), "-key", credentials.private_key.string()});
    // The TLS server takes a moment to listen.
    lab.run_in("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 1, .blocking_threads = 1});
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto address = *parse_ip(host);
            const std::vector<std::uint16_t> ports{8443};
            if (runtime.block_on(portcheck::check_ports(address, ports))[0].open) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    });

    Collected collected;
    run_scan(lab, " 192.168.50.10 ", "custom", "22,25 80;2222 2323 3306 6379 8443 9 2224", collected);
    const auto messages = collected.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), Json::parse(R"({"event":"started","host":"192.168.50.10","ip":"192.168.50.10",
        "total":10,"perSecond":500,"concurrency":64})"));
    const auto done = messages.back();
    ASSERT_EQ(done["event"], "done") << done.dump();
    EXPECT_EQ(done["open"], 7);
    EXPECT_EQ(done["closed"], 2);
    EXPECT_EQ(done["filtered"], 1);
    EXPECT_EQ(done["cancelled"], false);
    EXPECT_EQ(done["aborted"], false);
    // The dropped port waits out its connect limit.
    EXPECT_GE(done["ms"].get<int>(), 2'000);
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        if (messages[i]["event"] == "port") {
            EXPECT_EQ(messages[i + 1]["event"], "progress");
        }
    }
    const auto ports = collected.ports();
    ASSERT_EQ(ports.size(), 10u);
    struct Expected {
        int port;
        std::string state;
        Json service;
        bool by_banner;
        Json banner;
    };
    const Expected expected[] = {
        {9, "closed", nullptr, false, nullptr},
        {22, "open", "ssh", false, nullptr},
        {25, "open", "smtp", true, "220 mail.lab.test ESMTP"},
        {80, "open", "http", true, nullptr},
        {2222, "open", "ssh", true, "SSH-2.0-OpenSSH_9.6"},
        {2224, "closed", nullptr, false, nullptr},
        {2323, "filtered", nullptr, false, nullptr},
        {3306, "open", "mysql", true, "8.0.36"},
        {6379, "open", "redis", true, "-NOAUTH Authentication required."},
        {8443, "open", "https", true, nullptr},
    };
    for (const auto& e : expected) {
        const auto& port = ports.at(e.port);
        EXPECT_EQ(port["state"], e.state) << port.dump();
        EXPECT_EQ(port["service"], e.service) << port.dump();
        EXPECT_EQ(port["byBanner"], e.by_banner) << port.dump();
        EXPECT_EQ(port["banner"], e.banner) << port.dump();
        EXPECT_EQ(port["ms"].is_number(), e.state == "open") << port.dump();
    }
    EXPECT_EQ(ports.at(80)["httpStatus"], 301);
    EXPECT_EQ(ports.at(80)["httpServer"], "lab-httpd");
    EXPECT_EQ(ports.at(8443)["tlsName"], "h10.lab.test");
    EXPECT_TRUE(ports.at(8443)["tls"] == "TLS 1.3" || ports.at(8443)["tls"] == "TLS 1.2") << ports.at(8443).dump();
}

TEST_F(PortScanLabTest, BadInputGetsOneErrorAndAStopEndsWithDone)
{
    lab::LabNetwork lab(one_host());
    struct Case {
        std::string host;
        std::string preset;
        std::string custom;
        std::string code;
    };
    const Case cases[] = {
        {"no-such-host.invalid", "x", "10-5", "bad_ports"},
        {"no-such-host.invalid", "web", "", "cannot_resolve"},
        {"  ", "web", "", "cannot_resolve"},
        {std::string(kHost), "Web", "", "no_ports"},
        {std::string(kHost), "", "1-2000", "too_many_ports"},
    };
    for (const auto& c : cases) {
        Collected collected;
        run_scan(lab, c.host, c.preset, c.custom, collected);
        EXPECT_EQ(collected.messages(), std::vector<Json>({Json{{"event", "error"}, {"code", c.code}}})) << c.code;
    }

    // Ports 100-999 are dropped: 900 probes of 2 s, 64 at a time, take half a minute. Stopped
    // soon after its start, the scan reports only what it had found by then.
    Collected stopped;
    std::thread stopper([&] {
        for (int i = 0; i < 500 && stopped.messages().empty(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(300ms);
        stopped.cancel.cancel();
    });
    run_scan(lab, std::string(kHost), "", "100-999", stopped);
    stopper.join();
    const auto messages = stopped.messages();
    ASSERT_FALSE(messages.empty());
    const auto& done = messages.back();
    ASSERT_EQ(done["event"], "done");
    EXPECT_EQ(done["cancelled"], true);
    const int reported = done["open"].get<int>() + done["closed"].get<int>() + done["filtered"].get<int>();
    EXPECT_LT(reported, 900);
    EXPECT_EQ(static_cast<std::size_t>(reported), stopped.ports().size());
}

// Something that throws inside a running scan (here the page's end, on the first finding) does
// not cut the stream short: "done" still comes last.
TEST_F(PortScanLabTest, AScanThatThrowsInsideStillEndsWithDone)
{
    lab::LabNetwork lab(one_host());
    Collected collected;
    const StreamSink kept = collected.sink();
    std::atomic<bool> thrown{false};
    const StreamSink throwing{[&](const Json& message) {
                                  if (message["event"] == "port" && !thrown.exchange(true)) {
                                      throw std::runtime_error("the page went away mid-message");
                                  }
                                  return kept.deliver(message);
                              },
        collected.cancel};
    lab.run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        auto engine = state::make_engine_state({});
        runtime.block_on(portscan_task(engine, std::string(kHost), "", "20-30", throwing));
    });
    ASSERT_TRUE(thrown);
    const auto messages = collected.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front()["event"], "started");
    EXPECT_EQ(messages.back()["event"], "done") << messages.back().dump();
    EXPECT_EQ(collected.of("done").size(), 1u);
}

TEST_F(PortScanLabTest, PortCheckTellsOpenFromRefusedAndDropped)
{
    lab::LabNetwork lab(one_host());
    lab.start_server<lab::BannerServer>("h10", std::string(kHost), 2222, Mode::silent);
    lab.run_in("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 1});
        const auto started = std::chrono::steady_clock::now();
        const std::vector<std::uint16_t> ports{2323, 2222, 2224, 2222};
        const auto results = runtime.block_on(portcheck::check_ports(*parse_ip(kHost), ports));
        EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
        ASSERT_EQ(results.size(), 4u);
        const std::pair<int, bool> expected[] = {{2222, true}, {2222, true}, {2224, false}, {2323, false}};
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].port, expected[i].first);
            EXPECT_EQ(results[i].open, expected[i].second);
            EXPECT_EQ(results[i].rttMs.has_value(), expected[i].second);
        }
        EXPECT_TRUE(results[0].to_json().contains("rttMs"));
        EXPECT_EQ(results[2].to_json().dump(), R"({"port":2224,"open":false})");
    });
}

TEST_F(PortScanLabTest, WakeOnLanPacketsArriveByteForByte)
{
    lab::LabNetwork lab(lab::lan_topology({10}));
    auto& limited = lab.start_server<lab::DatagramRecorder>("h10", "0.0.0.0", 9);
    auto& directed = lab.start_server<lab::DatagramRecorder>("h10", "0.0.0.0", 7);
    lab.run_in("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 1, .blocking_threads = 1});
        const auto plain = runtime.block_on(wol::tool_wol_send({"00-1a-2b-3c-4d-5e", std::nullopt, std::nullopt, std::nullopt}));
        EXPECT_EQ(plain, Json::parse(R"({"error":null,"detail":null,"sentTo":"255.255.255.255:9","bytes":102})"));
        const auto secure = runtime.block_on(
            wol::tool_wol_send({"001a.2b3c.4d5e", " 192.168.50.255 ", std::uint16_t{7}, "aa:bb:cc:dd:ee:ff"}));
        EXPECT_EQ(secure, Json::parse(R"({"error":null,"detail":null,"sentTo":"192.168.50.255:7","bytes":108})"));
        const auto zero = runtime.block_on(wol::tool_wol_send({"001a2b3c4d5e", std::nullopt, std::uint16_t{0}, "   "}));
        EXPECT_EQ(zero["sentTo"], "255.255.255.255:9");
        EXPECT_EQ(zero["bytes"], 102);
    });
    std::vector<std::uint8_t> expected(6, 0xFF);
    for (int i = 0; i < 16; ++i) {
        expected.insert(expected.end(), {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
    }
    const auto on_nine = limited.wait_for(2, 30s);
    ASSERT_EQ(on_nine.size(), 2u);
    EXPECT_EQ(on_nine[0].bytes, expected);
    EXPECT_EQ(on_nine[1].bytes, expected);
    EXPECT_EQ(on_nine[0].sender.address().to_string(), "192.168.50.100");
    auto with_password = expected;
    with_password.insert(with_password.end(), {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
    const auto on_seven = directed.wait_for(1, 30s);
    ASSERT_EQ(on_seven.size(), 1u);
    EXPECT_EQ(on_seven[0].bytes, with_password);
}

} // namespace
} // namespace vessa::portscan
