#include "core/proxy/status_line.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vessa {
namespace {

std::optional<std::uint16_t> status_of(std::string_view text)
{
    return parse_status_line(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(StatusLineTest, FirstLineDecides)
{
    const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", 200},
        {"HTTP/1.0 200 OK", 200},
        {"  HTTP/1.1   204   No Content\r\nServer: x\r\n", 204},
        {"HTTP/1.1 407 Proxy Authentication Required\r\n", 407},
        {"HTTP/1.1 99999 Big\r\n", std::nullopt},
        {"HTTP/1.1 65535\r\n", 65535},
        {"HTTP/2 200\r\n", std::nullopt},
        {"HTTP/1.1\r\n200 OK\r\n", std::nullopt},
        {"HTTP/1.1 2x0 OK\r\n", std::nullopt},
        {"SSH-2.0-OpenSSH_9.2\r\n", std::nullopt},
        {"", std::nullopt},
        {std::string_view("HTTP/1.1 200 \xff\xfe\r\n", 17), std::nullopt},
        // Invalid bytes after the first line do not matter.
        {std::string_view("HTTP/1.1 301 Moved\n\xff", 20), 301},
    };
    for (const auto& [text, status] : cases) {
        EXPECT_EQ(status_of(text), status) << text;
    }
}

} // namespace
} // namespace vessa
