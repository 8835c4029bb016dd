// The community aggregate against the lab's maker service: the country query, the five-minute
// cache, and failures that are reported and never cached.
#include <gtest/gtest.h>

#include "core/explorer/explorer_aggregate.hpp"
#include "tests/lab/maker_service_lab.hpp"

namespace vessa::explorer {
namespace {

using namespace std::chrono_literals;
using ExplorerAggregateLabTest = lab::MakerServiceLabTest;
const std::string kAggregatePath = "/api/kestrelin/aggregate";

TEST_F(ExplorerAggregateLabTest, AsksPerCountryAndKeepsAnswersFiveMinutes)
{
    const std::string body = R"({"version":3,"countries":[{"code":"IR"}],"groups":[[1,2]],"note":"kept"})";
    service->set_reply(kAggregatePath, lab::json_reply(body));
    AggregateCache cache;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> origins = {lab::kLabMakerOrigin};
    const auto ask = [&](std::optional<std::string> country, std::chrono::steady_clock::time_point at) {
        return on_client([&] { return aggregate_for(cache, origins, normalize_aggregate_country(country), at); });
    };
    EXPECT_EQ(ask(" ir ", start), body);
    EXPECT_EQ(ask("IR", start + 299s), body);
    EXPECT_EQ(ask("irn", start), body);
    EXPECT_EQ(ask(std::nullopt, start + 10s), body);
    EXPECT_EQ(ask("", start + 20s), body);
    EXPECT_EQ(ask("IR", start + 300s), body);
    std::vector<std::string> targets;
    for (const auto& request : service->requests()) {
        targets.push_back(request.target);
        EXPECT_EQ(request.method, "GET");
    }
    EXPECT_EQ(targets, (std::vector<std::string>{kAggregatePath + "?country=IR", kAggregatePath, kAggregatePath + "?country=IR"}));
}

TEST_F(ExplorerAggregateLabTest, FailuresNameTheServiceAndAreNotCached)
{
    struct Case {
        std::string name;
        lab::MakerReply reply;
        std::string error;
    };
    const std::string origin = lab::kLabMakerOrigin;
    const Case cases[] = {
        {"500", lab::json_reply("{}", 500), origin + " answered HTTP 500 Internal Server Error"},
        {"599", lab::json_reply("{}", 599), origin + " answered HTTP 599 <unknown status code>"},
        {"no groups", lab::json_reply(R"({"countries":[]})"), "unexpected answer from " + origin + ": missing field `groups`"},
        {"too deep", lab::json_reply(R"({"countries":)" + std::string(200, '[') + std::string(200, ']') + R"(,"groups":[]})"),
            "unexpected answer from " + origin + ": recursion limit exceeded"},
    };
    AggregateCache cache;
    const auto now = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        service->set_reply(kAggregatePath, c.reply);
        const auto answer = on_client([&] { return aggregate_for(cache, {origin}, std::nullopt, now); });
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
    }
    EXPECT_EQ(service->request_count(kAggregatePath), std::size(cases));
    const auto down = on_client([&] { return aggregate_for(cache, {"https://down.lab.test"}, std::nullopt, now); });
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().starts_with("https://down.lab.test: ")) << down.error();
    // The last address's failure is the one reported; a good second address answers.
    service->set_reply(kAggregatePath, lab::json_reply("[[],[]]"));
    EXPECT_EQ(on_client([&] { return aggregate_for(cache, {"https://down.lab.test", origin}, std::nullopt, now); }), "[[],[]]");
}

} // namespace
} // namespace vessa::explorer
