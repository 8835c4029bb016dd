#include "core/net/web_url.hpp"

#include <gtest/gtest.h>

namespace vessa::net {
namespace {

TEST(WebUrlTest, Parsing)
{
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://example.com", "https://example.com/"},
        {"HTTP://Example.COM:80/a/./b/../c?x=1 2#frag", "http://example.com/a/c?x=1%202#frag"},
        {"https://example.com:8443", "https://example.com:8443/"},
        {"https://example.com:443/", "https://example.com/"},
        {"https://[2001:DB8::1]:8443/p", "https://[2001:db8::1]:8443/p"},
        {"https://user:pw@example.com/", "https://user:pw@example.com/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://3232235777/", "http://192.168.1.1/"},
        {"https://bücher.example/", "https://xn--bcher-kva.example/"},
        {"https://BÜCHER.example/", "https://xn--bcher-kva.example/"},
        {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
        {"  https://example.com/\t  ", "https://example.com/"},
        {"https://example.com/%2e%2E/x", "https://example.com/x"},
        {"ftp://example.com/", std::nullopt},
        {"https://", std::nullopt},
        {"https://exa mple.com/", std::nullopt},
        {"https://example.com:65536/", std::nullopt},
        {"https://example.com:8x/", std::nullopt},
        {"https://[::1/", std::nullopt},
        {"http://1.2.3.256/", std::nullopt},
        {"http://1.2.3.4.5/", std::nullopt},
        {"example.com", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        auto url = parse_web_url(input);
        EXPECT_EQ(url ? std::optional(url->text()) : std::nullopt, expected) << input;
    }
}

TEST(WebUrlTest, Resolving)
{
    const auto base = *parse_web_url("https://example.com/dir/page?q=1#top");
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/root", "https://example.com/root"},
        {"next", "https://example.com/dir/next"},
        {"../up", "https://example.com/up"},
        {"?other", "https://example.com/dir/page?other"},
        {"#frag", "https://example.com/dir/page?q=1#frag"},
        {"//cdn.example/x", "https://cdn.example/x"},
        {"http://plain.example/", "http://plain.example/"},
        {"https:same", "https://example.com/dir/same"},
        {"ftp://files.example/", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"https://exa mple.com/", std::nullopt},
    };
    for (const auto& [reference, expected] : cases) {
        auto url = resolve_web_url(base, reference);
        EXPECT_EQ(url ? std::optional(url->text()) : std::nullopt, expected) << reference;
    }
}

} // namespace
} // namespace vessa::net
