// The LAN scan's pure parts: the request checks and the network they plan, the TCP probe plans,
// the reverse-DNS answer checks and the pacer's back-off.
#include "core/lanscan/lan_scan.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "core/lanscan/name_channels.hpp"
#include "core/lanscan/scan_pacing.hpp"
#include "core/mdns/dns_message.hpp"

namespace vessa::lanscan {
namespace {

Ipv4Address v4(std::string_view text)
{
    return boost::asio::ip::make_address_v4(std::string(text));
}

TEST(LanScanPlanTest, RequestsAreCheckedInOrderAndPlannedAsAtMostASlash24)
{
    struct Case {
        ScanRequest request;
        std::expected<std::string, std::string> subnet; // "network/bits hosts clipped" or the error
    };
    const Case cases[] = {
        {{" 192.168.1.100 ", 24, "", {}}, "192.168.1.0/24 254 0"},
        {{"192.168.1.100/24", 24, "", {}}, std::unexpected(std::string("bad_address"))},
        {{"fe80::1", 24, "", {}}, std::unexpected(std::string("bad_address"))},
        {{"", 24, "", {}}, std::unexpected(std::string("bad_address"))},
        {{"100.64.0.5", 24, "", {}}, std::unexpected(std::string("not_lan"))},
        {{"172.32.0.1", 24, "", {}}, std::unexpected(std::string("not_lan"))},
        {{"100.64.0.5", 31, "", {}}, std::unexpected(std::string("not_lan"))},
        {{"169.254.3.4", 16, "", {}}, "169.254.3.0/24 254 1"},
        {{"172.31.255.1", 24, "", {}}, "172.31.255.0/24 254 0"},
        {{"10.1.2.3", 31, "", {}}, std::unexpected(std::string("too_small"))},
        {{"10.1.2.3", 32, "", {}}, std::unexpected(std::string("too_small"))},
        {{"10.1.2.3", 30, "", {}}, "10.1.2.0/30 2 0"},
        {{"10.1.2.200", 25, "", {}}, "10.1.2.128/25 126 0"},
        {{"10.1.2.3", 0, "", {}}, "10.1.2.0/24 254 1"},
    };
    for (const auto& c : cases) {
        const auto plan = plan_scan(c.request);
        if (!c.subnet) {
            EXPECT_EQ(plan.error(), c.subnet.error()) << c.request.local_ip;
            continue;
        }
        ASSERT_TRUE(plan) << c.request.local_ip << " " << plan.error();
        EXPECT_EQ(plan->network.to_string() + "/" + std::to_string(plan->bits) + " " + std::to_string(plan->hosts.size())
                + " " + std::to_string(plan->clipped),
            *c.subnet);
        EXPECT_TRUE(std::ranges::is_sorted(plan->hosts));
    }
}

TEST(LanScanPlanTest, TheReverseLookupServerIsTheFirstPrivateOneElseTheGateway)
{
    auto plan = plan_scan({"192.168.1.100", 24, "192.168.1.1", {"8.8.8.8", " 192.168.1.53 ", "192.168.1.54"}});
    EXPECT_EQ(plan->dns_server, v4("192.168.1.53"));
    EXPECT_EQ(plan->gateway, v4("192.168.1.1"));
    plan = plan_scan({"192.168.1.100", 24, "192.168.1.1", {"8.8.8.8", "169.254.1.1"}});
    EXPECT_EQ(plan->dns_server, v4("192.168.1.1"));
    plan = plan_scan({"192.168.1.100", 24, "", {}});
    EXPECT_EQ(plan->dns_server, std::nullopt);
    EXPECT_EQ(plan->gateway, std::nullopt);
}

TEST(LanScanPlanTest, TheRequestReaderTakesAnyKeyAsOptional)
{
    const auto full = json::decode<ScanRequest>(
        json::Json::parse(R"({"localIp":"10.0.0.2","prefix":24,"gateway":"10.0.0.1","dns":["10.0.0.1"],"x":true})"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full, (ScanRequest{"10.0.0.2", 24, "10.0.0.1", {"10.0.0.1"}}));
    EXPECT_EQ(json::decode<ScanRequest>(json::Json::object()), ScanRequest{});
    EXPECT_FALSE(json::decode<ScanRequest>(json::Json::parse(R"({"prefix":300})")));
}

TEST(LanScanPlanTest, ProbePlansOfBothRounds)
{
    const std::vector<Ipv4Address> hosts = {v4("10.0.0.2"), v4("10.0.0.3"), v4("10.0.0.4")};
    const std::set<Ipv4Address> alive = {v4("10.0.0.3")};
    const auto first = tcp_probe_list(hosts, alive, {v4("10.0.0.4")}, ProbeRound::first);
    ASSERT_EQ(first.size(), 3u + 13u);
    EXPECT_EQ(first[0], (ProbeItem{v4("10.0.0.2"), 80}));
    EXPECT_EQ(first[2], (ProbeItem{v4("10.0.0.2"), 62078}));
    EXPECT_EQ(first[3], (ProbeItem{v4("10.0.0.3"), 80}));
    EXPECT_EQ(first.back(), (ProbeItem{v4("10.0.0.3"), 5001}));
    const auto second = tcp_probe_list(hosts, alive, {}, ProbeRound::second);
    ASSERT_EQ(second.size(), 10u);
    EXPECT_EQ(second.front(), (ProbeItem{v4("10.0.0.3"), 22}));
}

std::vector<std::uint8_t> ptr_answer(std::uint16_t id, std::string_view question, std::string_view target,
    std::uint8_t flags_low = 0x80)
{
    std::vector<std::uint8_t> message = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x81,
        flags_low, 0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_TRUE(mdns::encode_dns_name(question, message));
    message.insert(message.end(), {0, 12, 0, 1, 0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0});
    std::vector<std::uint8_t> name;
    EXPECT_TRUE(mdns::encode_dns_name(target, name));
    message.push_back(static_cast<std::uint8_t>(name.size()));
    message.insert(message.end(), name.begin(), name.end());
    return message;
}

TEST(LanScanPlanTest, ReverseAnswersMustMatchTheirQuestion)
{
    EXPECT_EQ(reverse_name(v4("192.168.1.5")), "5.1.168.192.in-addr.arpa");
    const auto answer = read_reverse_answer(ptr_answer(0x0105, "5.1.168.192.IN-ADDR.ARPA", "printer.lan."));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->address, v4("192.168.1.5"));
    EXPECT_EQ(answer->host_name, "printer.lan");
    EXPECT_FALSE(read_reverse_answer(ptr_answer(0x0106, "5.1.168.192.in-addr.arpa", "printer.lan")));
    EXPECT_FALSE(read_reverse_answer(ptr_answer(0x0105, "5.1.168.192.in-addr.arpa", "printer.lan", 0x83)));
    EXPECT_FALSE(read_reverse_answer(ptr_answer(0x0105, "5.1.168.in-addr.arpa", "printer.lan")));
    EXPECT_FALSE(read_reverse_answer(ptr_answer(0x0105, "5.1.168.300.in-addr.arpa", "printer.lan")));
    EXPECT_FALSE(read_reverse_answer(ptr_answer(0x0105, "5.1.168.192.example.com", "printer.lan")));
}

TEST(ScanPacingTest, BackOffsHoldHalveAndGiveUpAtTheFifth)
{
    const auto pacer = upnp::scan_pacer(64, 500);
    EXPECT_FALSE(pacer_backoff(*pacer));
    auto slots = pacer->slots.with([](upnp::PacerSlots& s) { return s; });
    EXPECT_EQ(slots.interval_us, 4'000u);
    EXPECT_GE(slots.hold_until_us, 2'000'000u);
    // Inside the hold window nothing changes and nothing is counted.
    EXPECT_FALSE(pacer_backoff(*pacer));
    EXPECT_EQ(pacer->backoffs.load(), 1u);
    // Four more outside their windows: the fifth back-off in all says give up.
    for (int i = 2; i <= 5; ++i) {
        pacer->slots.with([](upnp::PacerSlots& s) { s.hold_until_us = 0; });
        EXPECT_EQ(pacer_backoff(*pacer), i == 5) << i;
    }
    EXPECT_EQ(pacer->slots.with([](upnp::PacerSlots& s) { return s.interval_us; }), 64'000u);

    const auto fast = upnp::scan_pacer(8, 1'000);
    EXPECT_FALSE(pacer_backoff(*fast));
    EXPECT_EQ(fast->slots.with([](upnp::PacerSlots& s) { return s.interval_us; }), 2'500u);
    // A slot asked for during the hold is the end of the hold.
    EXPECT_GE(upnp::pacer_reserve_slot(*fast, fast->elapsed_us()), 2'000'000u);
}

TEST(ScanPacingTest, OnlyLocalTroubleCountsForTheBackOff)
{
    using boost::system::errc::make_error_code;
    namespace errc = boost::system::errc;
    for (auto ordinary : {errc::connection_refused, errc::connection_reset, errc::connection_aborted,
             errc::host_unreachable, errc::network_unreachable, errc::address_not_available,
             errc::operation_would_block, errc::timed_out, errc::interrupted}) {
        EXPECT_FALSE(is_local_send_error(make_error_code(ordinary))) << make_error_code(ordinary).message();
    }
    for (auto local : {errc::permission_denied, errc::address_in_use, errc::not_enough_memory,
             errc::too_many_files_open, errc::too_many_files_open_in_system, errc::no_buffer_space}) {
        EXPECT_TRUE(is_local_send_error(make_error_code(local))) << make_error_code(local).message();
    }
}

} // namespace
} // namespace vessa::lanscan
