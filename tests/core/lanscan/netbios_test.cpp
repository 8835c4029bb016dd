#include "core/lanscan/netbios.hpp"

#include <gtest/gtest.h>

namespace vessa::lanscan {
namespace {

using Bytes = std::vector<std::uint8_t>;
const Ipv4Address kSender = boost::asio::ip::make_address_v4("192.168.1.37");

struct Entry {
    std::string name;
    std::uint8_t suffix;
    bool group;
};

// A node-status answer as a Windows or Samba host sends it, with the question name in full.
Bytes answer(const std::vector<Entry>& entries, std::uint8_t id_high = 1, std::uint8_t id_low = 37)
{
    Bytes bytes = {id_high, id_low, 0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 0, 0x20};
    bytes.insert(bytes.end(), 32, 'A');
    bytes.push_back(0);
    bytes.insert(bytes.end(), {0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0, 0, 0});
    bytes.push_back(static_cast<std::uint8_t>(entries.size()));
    for (const auto& entry : entries) {
        std::string padded = entry.name;
        padded.resize(15, ' ');
        bytes.insert(bytes.end(), padded.begin(), padded.end());
        bytes.push_back(entry.suffix);
        bytes.push_back(entry.group ? 0x84 : 0x04);
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), 46, 0); // statistics
    return bytes;
}

TEST(NetbiosTest, TheQueryIsTheWildcardNodeStatusRequest)
{
    const auto query = netbios_query(kSender);
    EXPECT_EQ(query[0], 1);
    EXPECT_EQ(query[1], 37);
    EXPECT_EQ(std::string(query.begin() + 13, query.begin() + 45), "CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_EQ(Bytes(query.begin() + 45, query.end()), Bytes({0, 0, 0x21, 0, 1}));
}

TEST(NetbiosTest, NamesAndWorkgroupsAreTakenFromTheTable)
{
    const auto entries = parse_node_status(answer({{"WORKGROUP", 0x00, true}, {"OFFICE-PC", 0x20, false},
                                               {"OFFICE-PC", 0x00, false}, {"\x01\x02", 0x00, false}}), kSender);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    const auto names = netbios_names(*entries);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->name, "OFFICE-PC");
    EXPECT_EQ(names->workgroup, "WORKGROUP");

    const auto server_only = parse_node_status(answer({{"NAS", 0x20, false}, {"HOME", 0x1e, true}}), kSender);
    ASSERT_TRUE(server_only);
    EXPECT_EQ(netbios_names(*server_only)->name, "NAS");
    EXPECT_EQ(netbios_names(*server_only)->workgroup, std::nullopt);
    const auto groups_only = parse_node_status(answer({{"WORKGROUP", 0x00, true}}), kSender);
    ASSERT_TRUE(groups_only);
    EXPECT_FALSE(netbios_names(*groups_only));
}

TEST(NetbiosTest, ForeignOrBrokenAnswersAreIgnored)
{
    const auto good = answer({{"PC", 0x00, false}});
    auto wrong_id = answer({{"PC", 0x00, false}}, 1, 38);
    auto query = good;
    query[2] = 0x04;
    auto other_type = good;
    other_type[47] = 0x20;
    auto runs_past = good;
    runs_past[56] = 5; // five entries claimed, one present
    runs_past.resize(57 + 18 * 2);
    auto compressed = Bytes(good.begin(), good.begin() + 12);
    compressed.insert(compressed.end(), {0xC0, 0x0C, 0x00, 0x21, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    compressed.insert(compressed.end(), good.begin() + 57, good.end());
    EXPECT_TRUE(parse_node_status(good, kSender));
    EXPECT_TRUE(parse_node_status(compressed, kSender));
    EXPECT_FALSE(parse_node_status(wrong_id, kSender));
    EXPECT_FALSE(parse_node_status(query, kSender));
    EXPECT_FALSE(parse_node_status(other_type, kSender));
    EXPECT_FALSE(parse_node_status(runs_past, kSender));
    EXPECT_FALSE(parse_node_status(Bytes(good.begin(), good.begin() + 56), kSender));
}

} // namespace
} // namespace vessa::lanscan
