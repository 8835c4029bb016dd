#include "core/holdtest/hold_records.hpp"

#include <gtest/gtest.h>

namespace vessa::holdtest {
namespace {

TEST(HoldRecordsTest, ReportKeysOrderAndAbsentValues)
{
    HoldReport report;
    report.site = "site.example";
    report.path = "/";
    report.large_path = "/big";
    report.address = "203.0.113.20";
    report.result.code = HoldCode::cut_after_bytes;
    report.result.bytes_before_cut = 300'000;
    report.result.ms_before_cut = 2'000;
    report.result.total_bytes = 300'000;
    report.result.controls_ok = 3;
    report.result.controls = 3;
    report.connections = {Connection{0, true, 1, 2, 3, std::nullopt}, Connection{1, false, 4, 0, 5, "tcp: timeout"}};
    Exchange exchange;
    exchange.conn = 0;
    exchange.sent_ms = 10;
    exchange.first_byte_ms = 11;
    exchange.last_byte_ms = 12;
    exchange.done_ms = 13;
    exchange.bytes = 300'000;
    exchange.status = 429;
    exchange.challenged = true;
    exchange.end = ExchangeEnd::reset;
    exchange.error = "Connection reset by peer";
    exchange.location = "/never-written";
    Exchange idle;
    idle.phase = ExchangePhase::idle;
    idle.idle_s = 5;
    idle.sent = false;
    idle.end = ExchangeEnd::server_closed;
    report.exchanges = {exchange, idle};
    report.timeline = {{0, 10}, {100, 20}};
    report.ms = 42;
    EXPECT_EQ(json::compact(to_json(report)),
        R"({"site":"site.example","path":"/","largePath":"/big","address":"203.0.113.20","result":{"code":"cut_after_bytes",)"
        R"("resetLater":false,"bytesBeforeCut":300000,"msBeforeCut":2000,"totalBytes":300000,"controlsOk":3,"controls":3},)"
        R"("connections":[{"index":0,"ok":true,"tcpMs":1,"tlsMs":2,"openedMs":3},{"index":1,"ok":false,"tcpMs":4,"tlsMs":0,)"
        R"("openedMs":5,"error":"tcp: timeout"}],"exchanges":[{"conn":0,"phase":"burst","sent":true,"sentMs":10,"firstByteMs":11,)"
        R"("lastByteMs":12,"doneMs":13,"bytes":300000,"status":429,"challenged":true,"end":"reset","error":"Connection reset by peer"},)"
        R"({"conn":0,"phase":"idle","idleS":5,"sent":false,"sentMs":0,"doneMs":0,"bytes":0,"end":"server_closed"}],)"
        R"("timeline":[[0,10],[100,20]],"ms":42})");
}

TEST(HoldRecordsTest, ResultReaderRequiresTotalBytes)
{
    const auto read = HoldResult::from_json(json::Json::parse(
        R"({"code":"idle_killed","resetLater":true,"idleS":15,"resetAfterMs":1500,"totalBytes":7,"controlsOk":2,"controls":3})"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->code, HoldCode::idle_killed);
    EXPECT_EQ(read->idle_s, 15u);
    EXPECT_EQ(json::compact(to_json(*read)),
        R"({"code":"idle_killed","resetLater":true,"idleS":15,"resetAfterMs":1500,"totalBytes":7,"controlsOk":2,"controls":3})");
    const auto missing = HoldResult::from_json(json::Json::parse(R"({"code":null,"resetLater":false})"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "missing field `totalBytes`");
    EXPECT_FALSE(HoldResult::from_json(json::Json::parse(R"({"code":"cut","totalBytes":1})")));
}

TEST(HoldRecordsTest, ResultReaderRequiresEveryFigureTheTestAlwaysWrites)
{
    const std::string full = R"({"code":"hold_ok","resetLater":false,"totalBytes":7,"controlsOk":2,"controls":3})";
    ASSERT_TRUE(HoldResult::from_json(json::Json::parse(full)));
    for (std::string_view key : {"resetLater", "totalBytes", "controlsOk", "controls"}) {
        json::Json value = json::Json::parse(full);
        value.erase(std::string(key));
        const auto read = HoldResult::from_json(value);
        ASSERT_FALSE(read) << key;
        EXPECT_EQ(read.error(), "missing field `" + std::string(key) + "`");
    }
    const auto too_many = HoldResult::from_json(json::Json::parse(
        R"({"code":"hold_ok","resetLater":false,"totalBytes":7,"controlsOk":2,"controls":256})"));
    ASSERT_FALSE(too_many);
    EXPECT_NE(too_many.error().find("`controls`"), std::string::npos) << too_many.error();
}

TEST(HoldRecordsTest, InputFromObjectOrArray)
{
    const auto object = HoldInput::from_json(json::Json::parse(R"({"site":"a.example","path":null,"extra":1})"));
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->site, "a.example");
    EXPECT_EQ(object->path, std::nullopt);
    const auto array = HoldInput::from_json(json::Json::parse(R"(["b.example","/p","/big"])"));
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->large_path, "/big");
    const auto wrong = HoldInput::from_json(json::Json::parse(R"("c.example")"));
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("struct HoldInput"), std::string::npos) << wrong.error();
    EXPECT_FALSE(HoldInput::from_json(json::Json::parse(R"({"path":"/"})")));
}

} // namespace
} // namespace vessa::holdtest
