#include "core/proxy/check_proxy.hpp"

#include <gtest/gtest.h>

namespace vessa::proxy {
namespace {

std::optional<std::uint16_t> status_of(std::string_view text)
{
    return parse_status_line({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(CheckProxyTest, StatusLines)
{
    const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", 200},
        {"HTTP/1.0 200 OK\r\n", 200},
        {"  HTTP/1.1   204   No Content\r\nX: y", 204},
        {"HTTP/1.1 407 Proxy Authentication Required", 407},
        {"HTTP/1.1 99999 Big\r\n", std::nullopt},
        {"HTTP/2 200\r\n", std::nullopt},
        {"HTTP/1.1\r\n", std::nullopt},
        {"HTTP/1.1 2x0 OK\r\n", std::nullopt},
        {"\xff\xfe HTTP/1.1 200\r\n", std::nullopt},
        {"", std::nullopt},
        {"ICY 200 OK\r\n", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(status_of(text), expected) << text;
    }
    EXPECT_EQ(proxy_outcome_text(ProxyOutcome::proxy_auth_required), "proxy_auth_required");
}

} // namespace
} // namespace vessa::proxy
