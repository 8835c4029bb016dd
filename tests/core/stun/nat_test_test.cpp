#include "core/stun/nat_test.hpp"

#include <poll.h>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "tests/support/loopback_udp_server.hpp"

namespace vessa::stun {
namespace {

Endpoint at(std::uint16_t port, const char* address = "203.0.113.5")
{
    return Endpoint(boost::asio::ip::make_address(address), port);
}

TEST(NatClassifyTest, MappingFromWhatTheServersSaw)
{
    struct Case {
        const char* name;
        NatObservations seen;
        NatMapping mapping;
    };
    const Case cases[] = {
        {"only the second server answered", {.first = at(1000)}, NatMapping::unknown},
        {"both the same, no behaviour tests", {.first = at(1000), .second = at(1000)}, NatMapping::independent},
        {"different ports, no behaviour tests", {.first = at(1000), .second = at(2000)}, NatMapping::dependent},
        {"same address at the other address", {.first = at(1000), .behaviour_tests = true, .other_ip = at(1000)},
         NatMapping::independent},
        {"same at the other address, second server differs",
         {.first = at(1000), .second = at(3000), .behaviour_tests = true, .other_ip = at(1000)}, NatMapping::dependent},
        {"other address changes it, other port keeps it",
         {.first = at(1000), .behaviour_tests = true, .other_ip = at(2000), .other_ip_port = at(2000)},
         NatMapping::address_dependent},
        {"every destination its own",
         {.first = at(1000), .behaviour_tests = true, .other_ip = at(2000), .other_ip_port = at(2001)},
         NatMapping::address_port_dependent},
        {"third test unanswered", {.first = at(1000), .behaviour_tests = true, .other_ip = at(2000)}, NatMapping::unknown},
        {"behaviour tests unanswered fall back to the two servers",
         {.first = at(1000), .second = at(1000), .behaviour_tests = true}, NatMapping::independent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_mapping(c.seen), c.mapping) << c.name;
    }
}

TEST(NatClassifyTest, FilteringAndTypeNames)
{
    EXPECT_EQ(classify_filtering({.first = at(1)}), NatFiltering::unknown);
    EXPECT_EQ(classify_filtering({.behaviour_tests = true, .changed_address_and_port = true}), NatFiltering::independent);
    EXPECT_EQ(classify_filtering({.behaviour_tests = true, .changed_port = true}), NatFiltering::address_dependent);
    EXPECT_EQ(classify_filtering({.behaviour_tests = true}), NatFiltering::address_port_dependent);

    const std::tuple<NatMapping, NatFiltering, const char*> names[] = {
        {NatMapping::independent, NatFiltering::independent, "full_cone"},
        {NatMapping::independent, NatFiltering::address_dependent, "restricted_cone"},
        {NatMapping::independent, NatFiltering::address_port_dependent, "port_restricted_cone"},
        {NatMapping::independent, NatFiltering::unknown, "cone"},
        {NatMapping::unknown, NatFiltering::independent, "unknown"},
        {NatMapping::dependent, NatFiltering::unknown, "symmetric"},
        {NatMapping::address_dependent, NatFiltering::address_port_dependent, "symmetric"},
        {NatMapping::address_port_dependent, NatFiltering::independent, "symmetric"},
    };
    for (const auto& [mapping, filtering, name] : names) {
        EXPECT_EQ(nat_type_name(mapping, filtering), name);
    }
}

TEST(NatReportTest, JsonKeysInOrder)
{
    NatReport report;
    report.servers.push_back({"stun.l.google.com:19302", "[2001:db8::5]:4000", 12.3, true});
    report.servers.push_back({"stun.cloudflare.com:3478", std::nullopt, std::nullopt, false});
    report.mapped_ip = "100.64.1.2";
    report.mapped_port = 4000;
    report.mapping = NatMapping::independent;
    report.filtering = NatFiltering::unknown;
    report.nat_type = "cone";
    report.mapped_cgnat = true;
    EXPECT_EQ(json::compact(report.to_json()),
              R"({"error":null,"servers":[{"host":"stun.l.google.com:19302","mapped":"[2001:db8::5]:4000","ms":12.3,)"
              R"("rfc5780":true},{"host":"stun.cloudflare.com:3478","mapped":null,"ms":null,"rfc5780":false}],)"
              R"("mappedIp":"100.64.1.2","mappedPort":4000,"mapping":"independent","filtering":"unknown",)"
              R"("natType":"cone","rfc5780":false,"ipDiffers":false,"mappedCgnat":true,"localCgnat":false})");
    EXPECT_EQ(endpoint_text(at(53, "2001:db8::1")), "[2001:db8::1]:53");
    EXPECT_EQ(endpoint_text(at(53, "192.0.2.1")), "192.0.2.1:53");
}

void put_ipv4_attribute(std::vector<std::uint8_t>& out, std::uint16_t type, const Endpoint& endpoint, bool xored)
{
    const std::uint16_t port = xored ? endpoint.port() ^ (kMagicCookie >> 16) : endpoint.port();
    const std::uint32_t address = endpoint.address().to_v4().to_uint() ^ (xored ? kMagicCookie : 0);
    const std::uint8_t value[] = {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 8, 0, 1,
        static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(address >> 24),
        static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address)};
    out.insert(out.end(), std::begin(value), std::end(value));
}

// A STUN server's answer to a binding request from `sender` that names `other` as its other address.
std::vector<std::vector<std::uint8_t>> binding_success_naming(Endpoint other, std::span<const std::uint8_t> request,
    const Endpoint& sender)
{
    if (request.size() < 20 || request[0] != 0 || request[1] != 1) {
        return {};
    }
    std::vector<std::uint8_t> out = {0x01, 0x01, 0, 24};
    out.insert(out.end(), request.begin() + 4, request.begin() + 20);
    put_ipv4_attribute(out, 0x0020, sender, true);
    put_ipv4_attribute(out, 0x802C, other, false);
    return {out};
}

// Datagrams that reached `socket` so far, without waiting.
int datagrams_waiting(boost::asio::ip::udp::socket& socket)
{
    int count = 0;
    std::array<std::uint8_t, 1'500> buffer{};
    pollfd polled{socket.native_handle(), POLLIN, 0};
    while (::poll(&polled, 1, 0) > 0) {
        boost::system::error_code error;
        socket.receive(boost::asio::buffer(buffer), 0, error);
        ++count;
    }
    return count;
}

// The other address is the server's word: the behaviour tests send there only when it is a public
// unicast address, never to this machine, the local network, a multicast group or a reserved range.
TEST(NatTestOtherAddressTest, AnOtherAddressThatIsNotPublicIsNeverSentTo)
{
    boost::asio::io_context io;
    boost::asio::ip::udp::socket bait(io, at(0, "127.0.0.1"));
    const Endpoint on_loopback = bait.local_endpoint();
    const Endpoint others[] = {on_loopback, at(3478, "127.0.0.2"), at(3478, "10.1.2.3"), at(3478, "192.168.1.1"),
        at(3478, "169.254.1.1"), at(3478, "100.64.0.1"), at(3478, "224.0.0.1"), at(3478, "192.0.2.1"),
        at(3478, "0.0.0.0"), at(3478, "255.255.255.255")};
    Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
    // Each server answers its first request; a wait no load reaches keeps the count of requests to
    // the ones the test chose to send (a retry after 100 ms was sent once on a crowded machine).
    const StunTiming timing{.lookup_limit = std::chrono::seconds(4), .attempt_wait = std::chrono::seconds(10)};
    for (const Endpoint& other : others) {
        SCOPED_TRACE(endpoint_text(other));
        const test::LoopbackUdpServer server(
            [other](auto request, const auto& sender) { return binding_success_naming(other, request, sender); });
        const auto report = runtime.block_on(nat_test("", {"127.0.0.1:" + std::to_string(server.port())}, timing));
        EXPECT_EQ(report.error, std::nullopt);
        ASSERT_EQ(report.servers.size(), 1u);
        EXPECT_TRUE(report.servers[0].rfc5780); // the answer did name an other address
        EXPECT_FALSE(report.rfc5780);
        EXPECT_EQ(report.filtering, NatFiltering::unknown);
        EXPECT_EQ(server.requests(), 1); // no change requests either
    }
    EXPECT_EQ(datagrams_waiting(bait), 0);
}

} // namespace
} // namespace vessa::stun
