#include "core/portscan/port_list.hpp"

#include <numeric>

#include <gtest/gtest.h>

namespace vessa::portscan {
namespace {

using Ports = std::vector<std::uint16_t>;

TEST(PortListTest, PresetsAreMatchedExactlyAndScannedInAscendingOrder)
{
    EXPECT_EQ(scan_port_list("web", "22"), Ports({80, 443, 3000, 5000, 8000, 8080, 8443, 8888}));
    EXPECT_EQ(scan_port_list("remote", ""), Ports({22, 23, 3389, 5900}));
    EXPECT_EQ(scan_port_list("common", "")->size(), 100u);
    EXPECT_EQ(scan_port_list("router", "")->size(), 16u);
    EXPECT_EQ(scan_port_list("database", "")->front(), 1433);
    EXPECT_EQ(scan_port_list("mail", "")->back(), 995);
    // Anything else reads the typed list, a capitalised preset name included.
    EXPECT_EQ(scan_port_list("Web", "22"), Ports({22}));
    EXPECT_EQ(scan_port_list("custom", ""), std::unexpected(std::string("no_ports")));
}

TEST(PortListTest, TypedListsAndTheirErrors)
{
    struct Case {
        std::string text;
        std::expected<Ports, std::string> expected;
    };
    Ports thousand(1000);
    std::iota(thousand.begin(), thousand.end(), 1);
    Ports full(1024);
    std::iota(full.begin(), full.end(), 1);
    const Case cases[] = {
        {"22, 80;443 8000-8002", Ports{22, 80, 443, 8000, 8001, 8002}},
        {"443,22\u00a0,22\u3000+80", Ports{22, 80, 443}},
        {" 1-1024 ", full},
        {"1-1000 1-1000 1-1000 1-1000", thousand},
        {"1-1000 1-1000 1-1000 1-1000 1-1000", std::unexpected(std::string("too_many_ports"))},
        {"1-1025", std::unexpected(std::string("too_many_ports"))},
        {"1-1024 2000", std::unexpected(std::string("too_many_ports"))},
        {"", std::unexpected(std::string("no_ports"))},
        {" ,; ", std::unexpected(std::string("no_ports"))},
        {"0", std::unexpected(std::string("bad_ports"))},
        {"65536", std::unexpected(std::string("bad_ports"))},
        {"80-", std::unexpected(std::string("bad_ports"))},
        {"-80", std::unexpected(std::string("bad_ports"))},
        {"10-5", std::unexpected(std::string("bad_ports"))},
        {"1-2-3", std::unexpected(std::string("bad_ports"))},
        {"http", std::unexpected(std::string("bad_ports"))},
        {"22 http", std::unexpected(std::string("bad_ports"))},
        {"-1", std::unexpected(std::string("bad_ports"))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_port_list(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace vessa::portscan
