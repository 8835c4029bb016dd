#include "core/monitor/vessa_metrics.hpp"
#include "tests/support/source_tree.hpp"

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vessa::monitor {
namespace {

using json::Json;

// The fixture as the page expects it, key order kept, written compactly for comparison.
std::string fixture(const char* name)
{
    const std::filesystem::path path = test::source_path("tests/core/monitor/fixtures") / name;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    return json::compact(Json::parse(in));
}

std::vector<std::string> keys_of(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TargetReading reading(std::string id, std::string label, std::string ip, std::optional<double> latency,
    double jitter, double loss, TargetStatus status, bool unmeasurable = false)
{
    return {std::move(id), std::move(label), std::move(ip), latency, jitter, loss, status, unmeasurable};
}

VessaMetrics minimal_metrics()
{
    VessaMetrics metrics;
    metrics.timestamp_ms = 1700000000123;
    metrics.gateway = reading("gateway", "Router", "192.168.1.1", 1.5, 0.25, 0.0, TargetStatus::online);
    metrics.wan = reading("wan", "Internet", "1.1.1.1", std::nullopt, 0.0, 100.0, TargetStatus::down);
    metrics.active_target = metrics.wan;
    metrics.vessa_score = {0, ScoreState::degraded, ScoreReason{ScoreReasonKind::loss, 100.0}};
    metrics.network_interface = {"eth0", "eth0", "Wired LAN", "192.168.1.20", "192.168.1.1", {}, {}, {}, {}, false, false};
    metrics.router_kind = RouterKind::lan;
    return metrics;
}

TEST(VessaMetricsJsonTest, WithoutVpnAndModemEightKeys)
{
    const Json written = to_json(minimal_metrics());
    EXPECT_EQ(keys_of(written), (std::vector<std::string>{"timestampMs", "gateway", "wan", "activeTarget",
                                    "vessaScore", "networkInterface", "routerKind", "targets"}));
    EXPECT_EQ(json::compact(written), fixture("metrics_minimal.json"));
}

TEST(VessaMetricsJsonTest, EveryOptionalMemberInItsPlace)
{
    VessaMetrics metrics;
    metrics.timestamp_ms = 42;
    metrics.gateway = reading("gateway", "Router", "10.0.0.1", 2.0, 0.5, 0.0, TargetStatus::online);
    metrics.wan = reading("wan", "Internet", "8.8.8.8", 20.25, std::numeric_limits<double>::quiet_NaN(), 1.5,
        TargetStatus::degraded);
    metrics.active_target = reading("game", "Game", "203.0.113.9", 48.0, 3.0, 0.0, TargetStatus::online, true);
    metrics.vpn = reading("vpn", "VPN", "198.51.100.7", 31.0, 1.0, 0.0, TargetStatus::online);
    metrics.vessa_score = {87, ScoreState::high_jitter, std::nullopt};
    metrics.network_interface = {"wlan0", "Intel Wi-Fi", "Wi-Fi", "10.0.0.5", "10.0.0.1", 7,
        std::numeric_limits<std::uint64_t>::max(), {"198.51.100.7"}, {"10.8.0.1"}, true, true};
    metrics.router_kind = RouterKind::carrier_hop;
    metrics.modem = ModemHop{reading("modem", "Modem", "192.168.100.1", std::nullopt, 0.0, 100.0, TargetStatus::down),
        "Cable modem", "web page title", ModemFault::modem_or_line};
    metrics.targets = {metrics.gateway, metrics.active_target};

    EXPECT_EQ(json::compact(to_json(metrics)), fixture("metrics_full.json"));
}

TEST(VessaMetricsJsonTest, ReadingKeysAndUnmeasurableLast)
{
    const TargetReading plain = reading("a", "A", "1.2.3.4", std::nullopt, 0.0, 0.0, TargetStatus::online);
    EXPECT_EQ(keys_of(to_json(plain)),
        (std::vector<std::string>{"id", "label", "ip", "latencyMs", "jitterMs", "packetLossPct", "status"}));
    EXPECT_TRUE(to_json(plain)["latencyMs"].is_null());

    TargetReading flagged = plain;
    flagged.unmeasurable = true;
    const Json written = to_json(flagged);
    EXPECT_EQ(keys_of(written).back(), "unmeasurable");
    EXPECT_EQ(written["unmeasurable"], true);
}

TEST(VessaMetricsJsonTest, ModemHopWithoutNameAndFault)
{
    ModemHop modem;
    modem.reading = reading("modem", "Modem", "192.168.0.1", 3.0, 0.0, 0.0, TargetStatus::online);
    modem.evidence = "";
    EXPECT_EQ(keys_of(to_json(modem)), (std::vector<std::string>{"reading", "evidence"}));
}

TEST(VessaMetricsJsonTest, EnumerationTexts)
{
    EXPECT_STREQ(router_kind_name(RouterKind::carrier), "carrier");
    EXPECT_STREQ(router_kind_name(RouterKind::carrier_hop), "carrier_hop");
    const std::pair<ModemFault, const char*> faults[] = {{ModemFault::router, "router"},
        {ModemFault::modem_or_line, "modemOrLine"}, {ModemFault::modem_line, "modemLine"},
        {ModemFault::modem_silent, "modemSilent"}, {ModemFault::upstream, "upstream"}};
    for (const auto& [fault, name] : faults) {
        EXPECT_STREQ(modem_fault_name(fault), name);
    }
    const std::pair<ScoreReasonKind, const char*> reasons[] = {{ScoreReasonKind::loss, "loss"},
        {ScoreReasonKind::jitter, "jitter"}, {ScoreReasonKind::latency, "latency"}, {ScoreReasonKind::low, "low"}};
    for (const auto& [kind, name] : reasons) {
        EXPECT_EQ(json::compact(to_json(VessaScore{50, ScoreState::high_jitter, ScoreReason{kind, 2.5}})),
            std::string(R"({"score":50,"state":"highJitter","reason":{"kind":")") + name + R"(","value":2.5}})");
    }
}

} // namespace
} // namespace vessa::monitor
