#include "core/localhop/candidates.hpp"
#include "tests/support/addresses.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vessa::localhop {
namespace {

std::vector<std::string> texts(const std::vector<Ipv4Address>& list)
{
    std::vector<std::string> out;
    for (const auto& address : list) {
        out.push_back(address.to_string());
    }
    return out;
}

TEST(CandidateAddressesTest, WanNeighboursFirstThenTheKnownAddresses)
{
    const auto list = texts(candidate_addresses(test::ipv4("192.168.8.20"), std::nullopt, test::ipv4("192.168.50.1")));
    const std::vector<std::string> expected = {
        "192.168.8.1",   "192.168.8.254", "192.168.8.2",   "192.168.0.1",   "192.168.1.1",   "192.168.2.1",
        "192.168.10.1",  "192.168.42.1",  "192.168.43.1",  "192.168.100.1", "192.168.225.1", "192.168.254.1",
        "10.0.0.1",      "10.0.0.138",    "10.10.10.1",    "172.16.0.1",
    };
    EXPECT_EQ(list, expected); // 192.168.8.1 is not listed twice
}

TEST(CandidateAddressesTest, TheWanAddressTheLocalSubnetAndTheRouterAreLeftOut)
{
    const auto list = texts(candidate_addresses(test::ipv4("192.168.100.254"), test::ipv4("192.168.1.23"), test::ipv4("10.0.0.138")));
    const std::vector<std::string> expected = {
        "192.168.100.1", "192.168.100.2", "192.168.0.1",   "192.168.2.1",  "192.168.8.1", "192.168.10.1",
        "192.168.42.1",  "192.168.43.1",  "192.168.225.1", "192.168.254.1", "10.0.0.1",   "10.10.10.1",
        "172.16.0.1",
    };
    EXPECT_EQ(list, expected);
}

TEST(CandidateAddressesTest, WithoutWanOrLocalAddressAllKnownButTheRouter)
{
    const auto list = candidate_addresses(std::nullopt, std::nullopt, test::ipv4("192.168.1.1"));
    EXPECT_EQ(list.size(), kKnownModemAddresses.size() - 1);
    EXPECT_EQ(std::ranges::count(list, test::ipv4("192.168.1.1")), 0);
}

} // namespace
} // namespace vessa::localhop
