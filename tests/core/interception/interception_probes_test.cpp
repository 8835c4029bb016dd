#include "core/interception/interception_probes.hpp"
#include "tests/core/tlsinspect/der_test_support.hpp"

#include <gtest/gtest.h>

namespace vessa::interception {
namespace {

using namespace tlsinspect::testing;

TEST(InterceptionProbesTest, IssuerWalk)
{
    using Names = std::pair<std::optional<std::string>, std::optional<std::string>>;
    struct Case {
        const char* what;
        Der der;
        Names expected;
    };
    TbsParts two_names;
    two_names.issuer = seq({attribute(kCommonName, 0x0C, text("First")), attribute(kOrganization, 0x13, text("Org")),
        attribute(kCommonName, 0x0C, text("Second"))});
    TbsParts no_names;
    no_names.issuer = seq({attribute(Der{0x55, 0x04, 0x06}, 0x13, text("NL"))});
    TbsParts version_one;
    version_one.version.reset();
    TbsParts broken_serial;
    broken_serial.serial = Der{0x02, 0x80, 0x01, 0x00, 0x00};
    TbsParts broken_attribute;
    broken_attribute.issuer = seq({set({tlv(0x30, Der{0x06, 0x80, 0x55, 0x04, 0x03})})});
    const Case cases[] = {
        {"a later common name replaces the first", certificate(two_names), {"Second", "Org"}},
        {"neither name", certificate(no_names), {}},
        {"no version element", certificate(version_one), {"Issuer CA", std::nullopt}},
        {"indefinite length before the issuer", certificate(broken_serial), {}},
        {"indefinite length inside an attribute", certificate(broken_attribute), {}},
        {"not a certificate", Der{0x30, 0x80}, {}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(certificate_issuer(item.der), item.expected) << item.what;
    }
}

TEST(InterceptionProbesTest, UnexpectedIssuer)
{
    const std::vector<std::string> fragments{"digicert", "let's encrypt"};
    EXPECT_FALSE(issuer_unexpected("R11", "Let's Encrypt", fragments));
    EXPECT_FALSE(issuer_unexpected("Something", "DIGICERT Inc", fragments));
    EXPECT_TRUE(issuer_unexpected("Corporate Inspection CA", "Example Security", fragments));
    EXPECT_FALSE(issuer_unexpected(std::nullopt, std::nullopt, fragments));
    EXPECT_TRUE(issuer_unexpected("x", std::nullopt, {}));
}

TEST(InterceptionProbesTest, Markers)
{
    const std::vector<std::pair<std::string, std::string>> headers{
        {"content-type", "text/plain"}, {"Via", "1.1 proxy"}, {"x-cache-lookup", "MISS"}, {"x-forwarded-for", "1.2.3.4"}};
    struct Case {
        std::string_view body;
        bool proxy;
        bool via_allowed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Success", false, false, {"header:via", "header:x-cache-lookup", "header:x-forwarded-for"}},
        {"Success", false, true, {"header:x-cache-lookup", "header:x-forwarded-for"}},
        {"Success", true, false, {}},
        {"<html><IFRAME src=x>", true, false, {"body:script"}},
        {"<script>a</script><script>", true, false, {"body:script"}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(integrity_markers(headers, item.body, item.proxy, item.via_allowed), item.expected) << item.body;
    }
}

} // namespace
} // namespace vessa::interception
