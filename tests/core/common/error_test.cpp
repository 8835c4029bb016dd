#include "core/common/error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vessa {
namespace {

struct ErrorCase {
    VessaError error;
    const char* json;
    const char* text;
};

TEST(VessaErrorTest, JsonAndTextFormsOfEveryVariant)
{
    const ErrorCase cases[] = {
        {VessaError::cannot_resolve("example.com"), R"({"code":"cannot_resolve","host":"example.com"})", "couldn't resolve example.com"},
        {VessaError::ipv4_only(), R"({"code":"ipv4_only"})", "traceroute supports IPv4 targets only"},
        {VessaError::not_supported(), R"({"code":"not_supported"})", "not supported on this platform"},
        {VessaError::traceroute_failed("x"), R"({"code":"traceroute_failed","detail":"x"})", "traceroute failed: x"},
        {VessaError::no_ports(), R"({"code":"no_ports"})", "no ports given"},
        {VessaError::too_many_ports(50), R"({"code":"too_many_ports","max":50})", "at most 50 ports at once"},
        {VessaError::too_many_addresses(4096), R"({"code":"too_many_addresses","max":4096})", "at most 4096 addresses at once"},
        {VessaError::unknown_target("t1"), R"({"code":"unknown_target","id":"t1"})", "unknown target t1"},
        {VessaError::no_dns_records("h"), R"({"code":"no_dns_records","host":"h"})", "no DNS records for h"},
        {VessaError::dns_config_unreadable("d"), R"({"code":"dns_config_unreadable","detail":"d"})", "can't read the DNS settings: d"},
        {VessaError::speed_test_rejected("403"), R"({"code":"speed_test_rejected","detail":"403"})", "speed test server refused: 403"},
        {VessaError::network("reset"), R"({"code":"network","detail":"reset"})", "network error: reset"},
        {VessaError::no_readings(), R"({"code":"no_readings"})", "no readings yet"},
        {VessaError::internal("boom"), R"({"code":"internal","detail":"boom"})", "boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error.to_json().dump(), c.json);
        EXPECT_EQ(c.error.to_text(), c.text);
    }
}

TEST(VessaErrorTest, ParameterIsEscapedInJsonButRawInText)
{
    const auto error = VessaError::internal("say \"hi\"\n\x01");
    EXPECT_EQ(error.to_json().dump(), R"({"code":"internal","detail":"say \"hi\"\n\u0001"})");
    EXPECT_EQ(error.to_text(), "say \"hi\"\n\x01");
}

TEST(VessaErrorTest, MaxIsANumberNotAString)
{
    const auto json = VessaError::too_many_ports(50).to_json();
    ASSERT_TRUE(json["max"].is_number_unsigned());
    EXPECT_EQ(json["max"].get<unsigned>(), 50u);
}

} // namespace
} // namespace vessa
