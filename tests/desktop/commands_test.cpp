#include "desktop/commands.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::make_call;
using test::TestApp;

std::shared_ptr<test::TestCall> dispatch(std::string name, Json arguments)
{
    static Runtime runtime;
    TestApp app;
    ManagedState managed;
    auto call = make_call(std::move(name), std::move(arguments));
    EXPECT_TRUE(dispatch_command(app, call->call, managed, command_table(), runtime.executor()));
    EXPECT_TRUE(call->reply->wait());
    return call;
}

TEST(CommandsTest, SubnetCommandsAnswerInlineInTheirForms)
{
    const auto calc = dispatch("tool_subnet_calc", Json::parse(R"({"input":"192.168.1.10/24"})"));
    ASSERT_FALSE(calc->reply->rejected()) << calc->reply->value().dump();
    EXPECT_EQ(calc->reply->value()["network"], "192.168.1.0");

    const auto bad = dispatch("tool_subnet_calc", Json::parse(R"({"input":"not an address"})"));
    EXPECT_TRUE(bad->reply->rejected());
    EXPECT_TRUE(bad->reply->value().is_string());

    const auto wide = dispatch("tool_subnet_split", Json::parse(R"({"input":"10.0.0.0/8","newPrefix":256})"));
    EXPECT_EQ(wide->reply->value(),
        Json("invalid args `newPrefix` for command `tool_subnet_split`: invalid value: integer `256`, expected an "
             "8-bit unsigned integer"));

    const auto split = dispatch("tool_subnet_split", Json::parse(R"({"input":"10.0.0.0/8","newPrefix":10})"));
    ASSERT_FALSE(split->reply->rejected()) << split->reply->value().dump();
    EXPECT_EQ(split->reply->value()["rows"].size(), 4U);
}

TEST(CommandsTest, OfflineLookupAnswersNullForInputItCannotClassify)
{
    EXPECT_EQ(dispatch("tool_rdap_offline", Json::parse(R"({"input":""})"))->reply->value(), Json(nullptr));
    const auto address = dispatch("tool_rdap_offline", Json::parse(R"({"input":"192.0.2.1"})"));
    EXPECT_FALSE(address->reply->rejected());
    EXPECT_TRUE(address->reply->value().is_object()) << address->reply->value().dump();
    EXPECT_EQ(dispatch("tool_rdap_offline", Json::parse(R"({"input":5})"))->reply->value(),
        Json("invalid args `input` for command `tool_rdap_offline`: invalid type: integer `5`, expected a string"));
}

} // namespace
} // namespace vessa::desktop
