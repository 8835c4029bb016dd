#include "core/toolruns/tool_events.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(ToolEventsTest, NamesAndPayloadsInDeclaredKeyOrder)
{
    const ManualPingProbe answered{.sequence = 2, .timestamp_ms = 1'700'000'000'000, .latency_ms = 12.5, .ttl = 57,
        .bytes = 64, .from = "1.1.1.1", .method = "icmp"};
    const ManualPingProbe lost{.sequence = 3, .timestamp_ms = 5, .error = "timeout", .method = "icmp"};
    struct Case {
        ToolEvent event;
        std::string_view name;
        std::string_view payload;
    };
    const Case cases[] = {
        {PingProgress{"00000000000000ab", answered}, "tools:ping-progress",
            R"({"runId":"00000000000000ab","probe":{"sequence":2,"timestampMs":1700000000000,"latencyMs":12.5,)"
            R"("ttl":57,"bytes":64,"from":"1.1.1.1","method":"icmp"}})"},
        // A lost probe: latencyMs null, and no ttl, bytes or from.
        {PingProgress{"r", lost}, "tools:ping-progress",
            R"({"runId":"r","probe":{"sequence":3,"timestampMs":5,"latencyMs":null,"error":"timeout","method":"icmp"}})"},
        {PingFinished{"r", true}, "tools:ping-finished", R"({"runId":"r","cancelled":true})"},
        {TracerouteProgress{"r", TracerouteHop{.ttl = 4}}, "tools:traceroute-progress",
            R"({"runId":"r","hop":{"ttl":4,"ip":null,"rttMs":null,"reached":false}})"},
        {TracerouteError{"r", VessaError::ipv4_only()}, "tools:traceroute-error",
            R"({"runId":"r","error":{"code":"ipv4_only"}})"},
        {TracerouteFinished{"r", false}, "tools:traceroute-finished", R"({"runId":"r","cancelled":false})"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(tool_event_name(test.event), test.name);
        EXPECT_EQ(json::compact(tool_event_payload(test.event)), test.payload);
    }
    EXPECT_EQ(json::compact(ToolRunHandle{"0123456789abcdef", "2001:db8::1"}.to_json()),
        R"({"runId":"0123456789abcdef","resolvedIp":"2001:db8::1"})");
}

} // namespace
} // namespace vessa
