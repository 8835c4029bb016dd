#include "core/resolverlookup/lookup_via_resolver.hpp"

#include <ares.h>
#include <gtest/gtest.h>

#include "tests/support/dns_messages.hpp"

namespace vessa::resolverlookup {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> answer_with(const std::vector<std::string>& records)
{
    return test::answer_wire(records);
}

TEST(FullyQualifiedTest, OneTrailingDot)
{
    EXPECT_EQ(fully_qualified("example.com"), "example.com.");
    EXPECT_EQ(fully_qualified("example.com."), "example.com.");
    EXPECT_EQ(fully_qualified("example.com.."), "example.com.");
    EXPECT_EQ(fully_qualified(""), ".");
}

TEST(ClassifyOutcomeTest, Cases)
{
    const resolvers::DnsServer server{"Router", *parse_ip("192.168.1.1"), resolvers::DnsServerKind::router};
    struct Case {
        const char* what;
        AresOutcome outcome;
        std::chrono::milliseconds elapsed;
        AnswerKind kind;
        std::vector<std::string> addresses;
        bool error;
    };
    const Case cases[] = {
        {"public address", {ARES_SUCCESS, answer_with({"a. IN A 93.184.216.34"})}, 20ms, AnswerKind::ok,
            {"93.184.216.34"}, false},
        {"private address", {ARES_SUCCESS, answer_with({"a. IN A 10.0.0.1"})}, 20ms, AnswerKind::fake, {"10.0.0.1"},
            false},
        {"loopback", {ARES_SUCCESS, answer_with({"a. IN A 127.0.0.1"})}, 20ms, AnswerKind::fake, {"127.0.0.1"}, false},
        {"unspecified", {ARES_SUCCESS, answer_with({"a. IN A 0.0.0.0"})}, 20ms, AnswerKind::fake, {"0.0.0.0"}, false},
        {"shared address space", {ARES_SUCCESS, answer_with({"a. IN A 100.64.0.1"})}, 20ms, AnswerKind::fake,
            {"100.64.0.1"}, false},
        {"one routable, one private",
            {ARES_SUCCESS, answer_with({"a. IN A 93.184.216.34", "a. IN A 192.168.0.9"})}, 20ms, AnswerKind::fake,
            {"93.184.216.34", "192.168.0.9"}, false},
        {"CNAME only", {ARES_SUCCESS, answer_with({"a. IN CNAME b."})}, 20ms, AnswerKind::not_found, {}, false},
        {"CNAME then A", {ARES_SUCCESS, answer_with({"a. IN CNAME b.", "b. IN A 93.184.216.34"})}, 20ms,
            AnswerKind::ok, {"93.184.216.34"}, false},
        {"NXDOMAIN late", {ARES_ENOTFOUND, {}}, 4000ms, AnswerKind::not_found, {}, true},
        {"no data", {ARES_ENODATA, {}}, 20ms, AnswerKind::not_found, {}, true},
        {"time-out", {ARES_ETIMEOUT, {}}, 3000ms, AnswerKind::timeout, {}, true},
        {"refused late", {ARES_EREFUSED, {}}, 2950ms, AnswerKind::timeout, {}, true},
        {"refused at once", {ARES_EREFUSED, {}}, 2949ms, AnswerKind::failed, {}, true},
        {"connection refused", {ARES_ECONNREFUSED, {}}, 5ms, AnswerKind::failed, {}, true},
        {"bad name", {ARES_EBADNAME, {}}, 0ms, AnswerKind::failed, {}, true},
    };
    for (const auto& c : cases) {
        const auto answer = classify_outcome(server, c.outcome, c.elapsed);
        EXPECT_EQ(answer.answer, c.kind) << c.what;
        EXPECT_EQ(answer.addresses, c.addresses) << c.what;
        EXPECT_EQ(answer.error.has_value(), c.error) << c.what;
        EXPECT_EQ(answer.ms, static_cast<std::uint32_t>(c.elapsed.count())) << c.what;
        EXPECT_EQ(answer.server, server);
    }
    // 50 days saturate rather than wrap.
    EXPECT_EQ(classify_outcome(server, {ARES_ETIMEOUT, {}}, std::chrono::hours(24 * 50)).ms, 4294967295U);
}

TEST(ServerAnswerTest, Json)
{
    ServerAnswer answer{{"Cloudflare", *parse_ip("1.1.1.1"), resolvers::DnsServerKind::public_resolver},
        AnswerKind::not_found, 12, {}, std::nullopt};
    json::Json out;
    to_json(out, answer);
    EXPECT_EQ(json::compact(out), R"({"server":{"name":"Cloudflare","address":"1.1.1.1","kind":"public"},)"
                                  R"("answer":"not_found","ms":12,"addresses":[],"error":null})");
}

} // namespace
} // namespace vessa::resolverlookup
