#include "core/stun/nat_test.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vessa::stun
