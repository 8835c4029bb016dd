#include "core/mtu/mtu_records.hpp"

#include <gtest/gtest.h>

namespace vessa::mtu {
namespace {

TEST(MtuRecordsTest, VerdictBoundaries)
{
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {9000, "standard"}, {1500, "standard"}, {1499, "pppoe"}, {1492, "pppoe"}, {1491, "tunnel"},
        {1421, "tunnel"}, {1420, "vpn"}, {1280, "vpn"}, {1279, "very_low"}, {84, "very_low"},
    };
    for (const auto& [path_mtu, verdict] : cases) {
        EXPECT_EQ(mtu_verdict(path_mtu), verdict) << path_mtu;
    }
}

TEST(MtuRecordsTest, MessagesKeepTheirKeyOrderAndWriteAbsentValuesAsNull)
{
    EXPECT_EQ(json::compact(mtu_event_json(MtuStarted{"8.8.8.8"})), R"({"event":"started","ip":"8.8.8.8"})");
    EXPECT_EQ(json::compact(mtu_event_json(MtuProbe{3, 1500, MtuProbeResult::too_big})),
        R"({"event":"probe","n":3,"size":1500,"result":"too_big","hint":null})");

    MtuReport found;
    found.ip = "1.1.1.1";
    found.path_mtu = 1492;
    found.exact = true;
    found.probes = 13;
    EXPECT_EQ(json::compact(mtu_event_json(found)),
        R"({"event":"done","error":null,"ip":"1.1.1.1","pathMtu":1492,"exact":true,"probes":13,)"
        R"("verdict":"pppoe","cancelled":false})");

    EXPECT_EQ(json::compact(MtuReport::failed(MtuError::cannot_resolve, std::nullopt).to_json()),
        R"({"error":"cannot_resolve","ip":null,"pathMtu":null,"exact":false,"probes":0,"verdict":null,)"
        R"("cancelled":false})");
    EXPECT_EQ(json::compact(mtu_event_json(MtuReport::failed(MtuError::icmp_blocked, "8.8.8.8", 2))),
        R"({"event":"done","error":"icmp_blocked","ip":"8.8.8.8","pathMtu":null,"exact":false,"probes":2,)"
        R"("verdict":null,"cancelled":false})");
    for (const auto& [error, name] : {std::pair{MtuError::ipv6_unsupported, "ipv6_unsupported"},
             std::pair{MtuError::unsupported, "unsupported"}}) {
        EXPECT_EQ(MtuReport::failed(error, "x").to_json()["error"], name);
    }
}

} // namespace
} // namespace vessa::mtu
