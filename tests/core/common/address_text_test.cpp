#include "core/common/address_text.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(AddressTextTest, StandardForms)
{
    const std::pair<const char*, const char*> cases[] = {
        {"10.1.2.3", "10.1.2.3"},
        {"::", "::"},
        {"::1", "::1"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"fe80::", "fe80::"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {"::192.0.2.1", "::c000:201"},
        {"1::", "1::"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(address_text(boost::asio::ip::make_address(input)), expected) << input;
    }
}

} // namespace
} // namespace vessa
