#include "core/mtr/mtr_event.hpp"

#include <gtest/gtest.h>

namespace vessa::mtr {
namespace {

TEST(MtrEventTest, EveryEventIsWrittenInItsKeyOrder)
{
    HopStatsView hop;
    hop.ttl = 1;
    hop.ip = "192.168.1.1";
    hop.owner = HopOwner::local;
    hop.sent = 1;
    hop.received = 1;
    hop.last_ms = 2;
    hop.avg_ms = 2;
    hop.best_ms = 2;
    hop.worst_ms = 2;
    hop.reached = true;
    struct Case {
        MtrEvent event;
        std::string json;
    };
    const std::vector<Case> cases{
        {MtrStarted{"one.one", boost::asio::ip::make_address_v4("1.1.1.1")},
            R"({"event":"started","host":"one.one","ip":"1.1.1.1"})"},
        {MtrUpdate{1, {hop}, true, VerdictCollecting{}},
            R"({"event":"update","round":1,"hops":[{"ttl":1,"ip":"192.168.1.1","rdns":null,"asn":null,)"
            R"("asName":null,"country":null,"owner":"local","sent":1,"received":1,"lossPct":0.0,"lastMs":2.0,)"
            R"("avgMs":2.0,"bestMs":2.0,"worstMs":2.0,"stddevMs":null,"reached":true}],"reached":true,)"
            R"("verdict":{"kind":"collecting"}})"},
        {MtrUpdate{4, {}, false, VerdictDestinationSilent{4}},
            R"({"event":"update","round":4,"hops":[],"reached":false,"verdict":{"kind":"destination_silent","hop":4}})"},
        {MtrError{VessaError::ipv4_only()},
            R"({"event":"error","error":)" + VessaError::ipv4_only().to_json().dump() + "}"},
        {MtrFinished{true, 7}, R"({"event":"finished","cancelled":true,"rounds":7})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mtr_event_to_json(c.event).dump(), c.json);
    }
}

TEST(MtrEventTest, ARefusedSendSetsTheCancelFlag)
{
    std::vector<json::Json> sent;
    bool open = true;
    MtrSink sink{[&](const json::Json& message) {
                     if (open) {
                         sent.push_back(message);
                     }
                     return open;
                 },
        CancelFlag()};
    send_mtr_event(sink, MtrFinished{false, 0});
    EXPECT_FALSE(sink.cancel.is_cancelled());
    open = false;
    send_mtr_event(sink, MtrFinished{false, 1});
    EXPECT_TRUE(sink.cancel.is_cancelled());
    EXPECT_EQ(sent.size(), 1U);
}

} // namespace
} // namespace vessa::mtr
