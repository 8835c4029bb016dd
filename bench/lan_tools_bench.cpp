// The LAN tools side by side with the usual peers in the same lab: the LAN scan against `nmap -sn`
// and `arp-scan` on a /24 with 20 hosts (some answering only ARP), the port scan of 1-1024 against
// `nmap -sT`, and service identification on banner hosts against `nmap -sV`.
// Runs as root inside the isolated test namespace (the lab refuses to start anywhere else).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "core/lanscan/lan_scan.hpp"
#include "core/portscan/port_scan.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/banner_server.hpp"

namespace {

using namespace std::chrono_literals;
using vessa::json::Json;
namespace lab = vessa::lab;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kDropEverything =
    "table inet vessa_lab {\n  chain input { type filter hook input priority 0; policy drop; }\n}\n";
constexpr std::string_view kDropPortRange =
    "table inet vessa_lab {\n  chain input { type filter hook input priority 0; policy accept;\n"
    "    tcp dport 100-199 drop; }\n}\n";

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 20 hosts: .10-.19 answer echoes, .20-.24 answer only TCP port 80, .25-.29 answer only ARP.
lab::Topology twenty_hosts()
{
    std::vector<int> numbers;
    for (int n = 10; n < 30; ++n) {
        numbers.push_back(n);
    }
    auto topology = lab::lan_topology(numbers);
    for (int n = 20; n < 25; ++n) {
        topology.node("h" + std::to_string(n)).nftables = lab::drop_echo_requests;
    }
    for (int n = 25; n < 30; ++n) {
        topology.node("h" + std::to_string(n)).nftables = kDropEverything;
    }
    return topology;
}

std::set<std::string> expected_hosts()
{
    std::set<std::string> hosts{"192.168.50.1"};
    for (int n = 10; n < 30; ++n) {
        hosts.insert("192.168.50." + std::to_string(n));
    }
    return hosts;
}

std::set<std::string> addresses_in(const std::string& text)
{
    std::set<std::string> found;
    static const std::regex address(R"(192\.168\.50\.(\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), address); it != std::sregex_iterator(); ++it) {
        if ((*it)[0].str() != "192.168.50.100") {
            found.insert((*it)[0].str());
        }
    }
    return found;
}

std::size_t count_found(const std::set<std::string>& found)
{
    const auto expected = expected_hosts();
    return static_cast<std::size_t>(std::ranges::count_if(found, [&](const std::string& ip) { return expected.contains(ip); }));
}

void flush_neighbours(lab::LabNetwork& network)
{
    network.run_program("client", {"ip", "neigh", "flush", "all"});
}

void BM_LanScanAgainstNmapAndArpScan(benchmark::State& state)
{
    for (auto _ : state) {
        lab::LabNetwork network(twenty_hosts());
        for (int n = 20; n < 25; ++n) {
            network.start_server<lab::BannerServer>("h" + std::to_string(n), "192.168.50." + std::to_string(n), 80,
                lab::BannerServer::Mode::silent);
        }

        std::mutex mutex;
        std::set<std::string> ours;
        double last_device_s = 0;
        double done_s = 0;
        const auto start = Clock::now();
        vessa::StreamSink sink{[&](const Json& message) {
                                   const std::lock_guard lock(mutex);
                                   if (message["event"] == "device" && message["isSelf"] == false) {
                                       if (ours.insert(message["ip"].get<std::string>()).second) {
                                           last_device_s = seconds_since(start);
                                       }
                                   } else if (message["event"] == "done") {
                                       done_s = seconds_since(start);
                                   }
                                   return true;
                               },
            vessa::CancelFlag{}};
        network.run_in("client", [&] {
            vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            runtime.block_on(vessa::lanscan::run_lan_scan(vessa::lanscan::ScanRequest{"192.168.50.100", 24, "192.168.50.1", {}},
                sink));
        });

        flush_neighbours(network);
        auto nmap_start = Clock::now();
        const auto nmap = network.run_program("client", {"nmap", "-sn", "-n", "192.168.50.0/24"}, {.timeout = 300s});
        const double nmap_s = seconds_since(nmap_start);
        flush_neighbours(network);
        auto arp_start = Clock::now();
        const auto arp = network.run_program("client", {"arp-scan", "-I", "eth0", "192.168.50.0/24"}, {.timeout = 300s});
        const double arp_s = seconds_since(arp_start);

        state.counters["total_hosts"] = static_cast<double>(expected_hosts().size());
        state.counters["ours_found"] = static_cast<double>(count_found(ours));
        state.counters["ours_last_device_s"] = last_device_s;
        state.counters["ours_done_s"] = done_s;
        state.counters["nmap_sn_found"] = static_cast<double>(count_found(addresses_in(nmap.output)));
        state.counters["nmap_sn_s"] = nmap_s;
        state.counters["arp_scan_found"] = static_cast<double>(count_found(addresses_in(arp.output)));
        state.counters["arp_scan_s"] = arp_s;
    }
}
BENCHMARK(BM_LanScanAgainstNmapAndArpScan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The port scan's messages, collected.
std::vector<Json> port_scan(lab::LabNetwork& network, std::string custom, double& seconds)
{
    std::mutex mutex;
    std::vector<Json> messages;
    vessa::StreamSink sink{[&](const Json& message) {
                               const std::lock_guard lock(mutex);
                               messages.push_back(message);
                               return true;
                           },
        vessa::CancelFlag{}};
    const auto start = Clock::now();
    network.run_in("client", [&] {
        vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        auto engine = vessa::state::make_engine_state({});
        runtime.block_on(vessa::portscan::portscan_task(engine, "192.168.50.10", "custom", std::move(custom), sink));
    });
    seconds = seconds_since(start);
    return messages;
}

// nmap's "PORT STATE SERVICE [VERSION]" lines: port -> {state, service}.
std::map<int, std::pair<std::string, std::string>> nmap_ports(const std::string& output)
{
    std::map<int, std::pair<std::string, std::string>> ports;
    std::istringstream lines(output);
    static const std::regex row(R"(^(\d+)/tcp\s+(\S+)\s+(\S+).*$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            ports[std::stoi(match[1])] = {match[2], match[3]};
        }
    }
    return ports;
}

// Every port's state in nmap's XML report. The text report folds the ports of its most common
// states into "Not shown: 917 closed tcp ports, 100 filtered tcp ports" without saying which are
// which; the XML names them in each extrareasons element's `ports` ranges ("1-99,200-300").
std::map<int, std::string> nmap_xml_port_states(const std::string& xml)
{
    std::map<int, std::string> states;
    static const std::regex listed(R"re(<port protocol="tcp" portid="(\d+)"><state state="([a-z|]+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), listed); it != std::sregex_iterator(); ++it) {
        states[std::stoi((*it)[1])] = (*it)[2];
    }
    static const std::regex folded(R"re(<extraports state="([a-z|]+)"[^>]*>((?:\s*<extrareasons[^>]*/>)*))re");
    static const std::regex reasons(R"re(ports="([0-9,-]+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), folded); it != std::sregex_iterator(); ++it) {
        const std::string state = (*it)[1];
        const std::string body = (*it)[2];
        for (auto r = std::sregex_iterator(body.begin(), body.end(), reasons); r != std::sregex_iterator(); ++r) {
            std::istringstream ranges((*r)[1].str());
            for (std::string range; std::getline(ranges, range, ',');) {
                const auto dash = range.find('-');
                const int first = std::stoi(range.substr(0, dash));
                const int last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
                for (int port = first; port <= last; ++port) {
                    states[port] = state;
                }
            }
        }
    }
    return states;
}

void BM_PortScanAgainstNmapConnectScan(benchmark::State& state)
{
    // No TLS port among them: a silent TLS port holds its probe for the 8 s handshake limit.
    const std::set<int> open = {22, 25, 80, 445, 631, 873, 902};
    for (auto _ : state) {
        auto topology = lab::lan_topology({10});
        topology.node("h10").nftables = kDropPortRange;
        lab::LabNetwork network(topology);
        for (const int port : open) {
            network.start_server<lab::BannerServer>("h10", "192.168.50.10", port, lab::BannerServer::Mode::silent);
        }
        const auto truth = [&](int port) { return open.contains(port) ? "open" : port >= 100 && port <= 199 ? "filtered" : "closed"; };

        double ours_s = 0;
        const auto messages = port_scan(network, "1-1024", ours_s);
        int ours_right = 0;
        double ours_scan_s = 0;
        for (const auto& message : messages) {
            if (message["event"] == "port" && message["state"] == truth(message["port"].get<int>())) {
                ++ours_right;
            } else if (message["event"] == "done") {
                ours_scan_s = message["ms"].get<double>() / 1000;
            }
        }
        const auto nmap_start = Clock::now();
        const auto nmap = network.run_program("client",
            {"nmap", "-sT", "-n", "-Pn", "-p1-1024", "-oX", "-", "192.168.50.10"}, {.timeout = 600s});
        const double nmap_s = seconds_since(nmap_start);
        const auto seen = nmap_xml_port_states(nmap.output);
        int nmap_right = 0;
        for (int port = 1; port <= 1024; ++port) {
            const auto found = seen.find(port);
            nmap_right += found != seen.end() && found->second == truth(port) ? 1 : 0;
        }
        state.counters["ports"] = 1024;
        state.counters["ours_right"] = ours_right;
        state.counters["ours_s"] = ours_s;
        // The scan's own "done" time, without the lab namespace entry and the engine's start-up.
        state.counters["ours_scan_s"] = ours_scan_s;
        state.counters["nmap_sT_right"] = nmap_right;
        state.counters["nmap_sT_s"] = nmap_s;
    }
}
BENCHMARK(BM_PortScanAgainstNmapConnectScan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ServiceIdentificationAgainstNmapVersionScan(benchmark::State& state)
{
    using Mode = lab::BannerServer::Mode;
    // port -> the service each tool should name
    const std::map<int, std::string> truth = {{2222, "ssh"}, {25, "smtp"}, {80, "http"}, {3306, "mysql"},
        {6379, "redis"}, {8443, "https"}, {2121, "ftp"}, {110, "pop3"}};
    for (auto _ : state) {
        lab::LabNetwork network(lab::lan_topology({10}));
        const std::string host = "192.168.50.10";
        network.start_server<lab::BannerServer>("h10", host, 2222, Mode::greet, "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n");
        network.start_server<lab::BannerServer>("h10", host, 25, Mode::greet, "220 mail.lab.test ESMTP Postfix\r\n");
        network.start_server<lab::BannerServer>("h10", host, 80, Mode::answer,
            "HTTP/1.1 200 OK\r\nServer: nginx/1.22.1\r\nContent-Length: 0\r\n\r\n");
        network.start_server<lab::BannerServer>("h10", host, 3306, Mode::greet, lab::BannerServer::mysql_greeting("8.0.36"));
        network.start_server<lab::BannerServer>("h10", host, 6379, Mode::answer, "-NOAUTH Authentication required.\r\n");
        network.start_server<lab::BannerServer>("h10", host, 2121, Mode::greet, "220 (vsFTPd 3.0.3)\r\n");
        network.start_server<lab::BannerServer>("h10", host, 110, Mode::greet, "+OK Dovecot ready.\r\n");
        const auto credentials = network.trust().issue({"h10.lab.test"});
        network.start_process("h10", {"openssl", "s_server", "-quiet", "-accept", host + ":8443", "-cert",
                                         credentials.certificate.string(), "-key", credentials.private_key.string()});
        std::this_thread::sleep_for(500ms);

        std::string list;
        for (const auto& [port, name] : truth) {
            list += std::to_string(port) + ",";
        }
        double ours_s = 0;
        const auto messages = port_scan(network, list, ours_s);
        int ours_right = 0;
        for (const auto& message : messages) {
            if (message["event"] == "port" && message["service"].is_string()
                && message["service"] == truth.at(message["port"].get<int>())) {
                ++ours_right;
            }
        }
        const auto nmap_start = Clock::now();
        const auto nmap = network.run_program("client",
            {"nmap", "-sV", "-n", "-Pn", "-p", list.substr(0, list.size() - 1), host}, {.timeout = 600s});
        const double nmap_s = seconds_since(nmap_start);
        int nmap_right = 0;
        for (const auto& [port, row] : nmap_ports(nmap.output)) {
            const std::string& service = row.second;
            const std::string& wanted = truth.at(port);
            // nmap writes TLS services as "ssl/https" or "ssl/http"; either names the service.
            if (service == wanted || service == "ssl/" + wanted || (wanted == "https" && service == "ssl/http")) {
                ++nmap_right;
            }
        }
        state.counters["services"] = static_cast<double>(truth.size());
        state.counters["ours_right"] = ours_right;
        state.counters["ours_s"] = ours_s;
        state.counters["nmap_sV_right"] = nmap_right;
        state.counters["nmap_sV_s"] = nmap_s;
    }
}
BENCHMARK(BM_ServiceIdentificationAgainstNmapVersionScan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
