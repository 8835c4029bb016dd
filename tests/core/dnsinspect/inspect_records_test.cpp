#include "core/dnsinspect/inspect_query.hpp"
#include "core/dnsinspect/inspect_records.hpp"
#include "core/runtime/runtime.hpp"

#include <gtest/gtest.h>

namespace vessa::dnsinspect {
namespace {

using json::Json;

TEST(InspectQueryTest, ReadsDefaultsAndRefusesBadArguments)
{
    const auto full = InspectQuery::from_json(Json::parse(
        R"({"name":"a.test","recordType":"mx","server":"1.1.1.1","transport":"dot","rd":false,"dnssec":true,)"
        R"("timeoutMs":900,"label":"Cloudflare","extra":[1]})"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->transport, Transport::dot);
    EXPECT_FALSE(full->rd);
    EXPECT_TRUE(full->dnssec);
    EXPECT_EQ(full->timeout_ms, 900U);
    EXPECT_EQ(full->label, "Cloudflare");

    const auto least = InspectQuery::from_json(Json::parse(R"({"name":"a","recordType":"A","server":"x","timeoutMs":null})"));
    ASSERT_TRUE(least);
    EXPECT_EQ(least->transport, Transport::udp);
    EXPECT_TRUE(least->rd);
    EXPECT_FALSE(least->dnssec);
    EXPECT_FALSE(least->timeout_ms);
    EXPECT_EQ(least->label, "");

    for (const char* bad : {
             R"({"recordType":"A","server":"x"})",
             R"({"name":"a","server":"x"})",
             R"({"name":"a","recordType":"A"})",
             R"({"name":"a","recordType":"A","server":"x","transport":"quic"})",
             R"({"name":"a","recordType":"A","server":"x","transport":"UDP"})",
             R"({"name":"a","recordType":"A","server":"x","timeoutMs":-1})",
             R"({"name":"a","recordType":"A","server":"x","timeoutMs":1.5})",
             R"({"name":"a","recordType":"A","server":"x","rd":"yes"})",
             R"({"name":5,"recordType":"A","server":"x"})",
             R"(["a","A","x"])",
         }) {
        EXPECT_FALSE(InspectQuery::from_json(Json::parse(bad))) << bad;
    }
}

TEST(InspectTimeLimitTest, ClampedAndDefaulted)
{
    const std::pair<std::optional<std::uint64_t>, long> cases[] = {
        {std::nullopt, 4000}, {0, 300}, {100, 300}, {300, 300}, {2500, 2500}, {30000, 30000}, {1000000, 30000},
        {UINT64_MAX, 30000}};
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(inspect_time_limit(given).count(), expected);
    }
}

TEST(InspectResultTest, KeysInOrderWithNulls)
{
    InspectQuery query{.name = " a.test ", .record_type = " any", .server = "dns.example", .label = "L"};
    const auto result = inspection_error_result(query, query.name, "bad_name", "record type  any");
    Json out;
    to_json(out, result);
    std::vector<std::string> keys;
    for (const auto& [key, value] : out.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"label", "server", "transport", "queryName", "recordType", "error",
                        "detail", "rcode", "rcodeCode", "flags", "answers", "authority", "additional", "edns",
                        "sizeBytes", "queryMs", "retriedTcp"}));
    EXPECT_EQ(out["recordType"], " ANY");
    EXPECT_EQ(out["queryName"], " a.test ");
    EXPECT_TRUE(out["rcode"].is_null());
    EXPECT_TRUE(out["edns"].is_null());
    EXPECT_EQ(json::compact(out["flags"]),
        R"({"qr":false,"aa":false,"tc":false,"rd":false,"ra":false,"ad":false,"cd":false})");
    EXPECT_EQ(out["queryMs"], 0.0);
}

// Failures found before anything is sent: no network is touched.
TEST(InspectQueryRunTest, FailuresBeforeTheExchange)
{
    Runtime runtime(RuntimeOptions{.io_threads = 1, .blocking_threads = 1});
    struct Case {
        InspectQuery query;
        const char* error;
        std::optional<std::string> detail;
        const char* query_name;
        const char* record_type;
    };
    const Case cases[] = {
        {{.name = "a.test", .record_type = "*", .server = "1.1.1.1"}, "bad_name", "record type *", "a.test", "*"},
        {{.name = " a.test", .record_type = "axfr ", .server = "1.1.1.1"}, "bad_name", "record type axfr ", " a.test",
            "AXFR "},
        {{.name = "a.test", .record_type = "A", .server = "dns.example"}, "bad_server", std::nullopt, "a.test.", "A"},
        {{.name = "a.test", .record_type = "A", .server = "dns.example", .transport = Transport::dot}, "bad_server",
            std::nullopt, "a.test.", "A"},
        {{.name = "a.test", .record_type = "A", .server = "1.1.1.1:53", .transport = Transport::tcp}, "bad_server",
            std::nullopt, "a.test.", "A"},
    };
    for (const auto& c : cases) {
        const auto result = runtime.block_on(inspect_query(c.query));
        EXPECT_EQ(result.error, c.error) << c.query.record_type;
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_EQ(result.query_name, c.query_name);
        EXPECT_EQ(result.record_type, c.record_type);
        EXPECT_EQ(result.transport, c.query.transport);
        EXPECT_FALSE(result.rcode);
        EXPECT_EQ(result.query_ms, 0.0);
    }
    const auto bad_label = runtime.block_on(inspect_query({.name = "bad..name", .record_type = "A", .server = "1.1.1.1"}));
    EXPECT_EQ(bad_label.error, "bad_name");
    EXPECT_EQ(bad_label.query_name, "bad..name.");
    EXPECT_TRUE(bad_label.detail && !bad_label.detail->empty());
}

} // namespace
} // namespace vessa::dnsinspect
