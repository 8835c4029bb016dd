#include "core/events/tool_event.hpp"

#include <gtest/gtest.h>

namespace vessa::events {
namespace {

using json::Json;

TEST(ToolEventTest, NamesAndPayloads)
{
    const Json probe = Json::parse(R"({"sequence":1,"timestampMs":5,"latencyMs":null,"error":"timeout","method":"icmp"})");
    const Json hop = Json::parse(R"({"ttl":3,"ip":null,"rttMs":null,"reached":false})");
    const struct {
        ToolEvent event;
        const char* name;
        const char* payload;
    } cases[] = {
        {PingProgress{"00000000000000ff", probe}, "tools:ping-progress",
            R"({"runId":"00000000000000ff","probe":{"sequence":1,"timestampMs":5,"latencyMs":null,"error":"timeout","method":"icmp"}})"},
        {PingFinished{"a", true}, "tools:ping-finished", R"({"runId":"a","cancelled":true})"},
        {TracerouteProgress{"b", hop}, "tools:traceroute-progress",
            R"({"runId":"b","hop":{"ttl":3,"ip":null,"rttMs":null,"reached":false}})"},
        {TracerouteError{"c", VessaError::ipv4_only()}, "tools:traceroute-error",
            R"({"runId":"c","error":{"code":"ipv4_only"}})"},
        {TracerouteFinished{"d", false}, "tools:traceroute-finished", R"({"runId":"d","cancelled":false})"},
    };
    for (const auto& test : cases) {
        EXPECT_STREQ(tool_event_name(test.event), test.name);
        EXPECT_EQ(json::compact(tool_event_payload(test.event)), test.payload) << test.name;
    }
}

} // namespace
} // namespace vessa::events
