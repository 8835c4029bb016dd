#include "core/censorship/site_input.hpp"

#include <gtest/gtest.h>

namespace vessa::censorship {
namespace {

TEST(NormalizeSiteInput, CanonicalHostOrNothing)
{
    const std::string label63(63, 'a');
    const std::string label64(64, 'a');
    // 4 labels of 63 bytes and 3 dots = 255; trimmed to exactly 253 and 254 bytes.
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    const std::string name254 = label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b');
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"example.com", "example.com"},
        {"  \t Example.COM \r\n", "example.com"},
        {"\u00A0example.com\u3000", "example.com"},
        {"exa mple.com", std::nullopt},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"# example.com", std::nullopt},
        {"  #example.com", std::nullopt},
        {"https://user:pw@www.Example.com:8443/a/b?q=1#frag", "www.example.com"},
        {"www.example.com:8080/path?x=y#z", "www.example.com"},
        {"HTTP://example.com", "example.com"},
        {"example.com...", "example.com"},
        {"localhost", std::nullopt},
        {"localhost.", std::nullopt},
        {"a..example.com", std::nullopt},
        {".example.com", std::nullopt},
        {label63 + ".com", label63 + ".com"},
        {label64 + ".com", std::nullopt},
        {name253, name253},
        {name254, std::nullopt},
        {"-bad.example.com", std::nullopt},
        {"bad-.example.com", std::nullopt},
        {"good-name.example.com", "good-name.example.com"},
        {"under_score.example.com", std::nullopt},
        {"b\u00FCcher.example", "xn--bcher-kva.example"},
        {"\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444", "xn--e1afmkfd.xn--p1ai"},
        {"192.0.2.1", "192.0.2.1"},
        {"0x7f.1", "127.0.0.1"},
        {"3221225985", "192.0.2.1"},
        {"0300.0.02.01", "192.0.2.1"},
        {"0xb.12%2e%2e", std::nullopt},
        {"foo://example.12..", std::nullopt},
        {"[2001:DB8:0:0:0:0:0:1]", "2001:db8::1"},
        {"https://[2001:db8::1]:443/", "2001:db8::1"},
        {"[::ffff:c000:201]", "::ffff:192.0.2.1"},
        {"2001:db8::1", std::nullopt},
        {"example.com/?next=https://other.org", std::nullopt},
        {"foo://Example.COM/x", "example.com"},
        {"foo://b\u00FCcher.example/", std::nullopt},
        {"foo:example.com", std::nullopt},
        {"ws://chat.example.com", "chat.example.com"},
        {"file:///etc/hosts", std::nullopt},
        // A file URL names a host only in "file://host/"; its path is never one.
        {"file:///example.com/index.html", std::nullopt},
        {"file:////example.com/", std::nullopt},
        {"file://\\example.com/", std::nullopt},
        {"file://C:/example.com/", std::nullopt},
        {"file://localhost/example.com/", std::nullopt},
        {"file://user@example.com/", std::nullopt},
        {"file://example.com:80/", std::nullopt},
        {"file://Files.Example.com/share", "files.example.com"},
        {"file://files.example.com", "files.example.com"},
        {"file://[2001:db8::1]/share", "2001:db8::1"},
        {"https://", std::nullopt},
        {"https://example.com:99999/", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_site_input(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(NormalizeSiteList, KeepsFirstOfEachHostInOrder)
{
    const std::vector<std::string> inputs = {"https://Example.com/a", "# comment", "other.org", "example.com.",
        "EXAMPLE.COM", "not a host", "other.org:443", "1.1.1.1"};
    EXPECT_EQ(normalize_site_list(inputs), (std::vector<std::string>{"example.com", "other.org", "1.1.1.1"}));
    const std::vector<std::string> nothing = {"", "#x", "single"};
    EXPECT_TRUE(normalize_site_list(nothing).empty());
}

} // namespace
} // namespace vessa::censorship
