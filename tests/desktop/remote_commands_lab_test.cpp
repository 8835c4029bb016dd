// The commands of the maker's services through the dispatcher and the command table, on the lab's
// client, with the hosts and key the test build compiles in: get_app_status, explorer_aggregate,
// promo_pick reading what the refresh stored, and share_send sending only what share_preview could make.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "core/promo/promo_refresh.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "desktop/promo_commands.hpp"
#include "tests/lab/maker_service_lab.hpp"
#include "tests/support/dispatched_call.hpp"
#include "tests/support/promo_signer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

class RemoteCommandsLabTest : public lab::MakerServiceLabTest {
protected:
    void SetUp() override
    {
        MakerServiceLabTest::SetUp();
        // Each test runs in a process of its own, so pointing the data folder at the test's is safe.
        ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    }

    std::pair<bool, Json> call(std::string name, Json arguments)
    {
        return on_client([&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            ManagedState managed;
            test::TestApp app;
            // The report service's own limit is 20 s; the wait stays above it on a busy machine.
            const auto answer = test::call_command(app, managed, runtime.executor(), std::move(name), std::move(arguments),
                std::chrono::seconds(40));
            return std::pair{answer.rejected, answer.value};
        });
    }

    test::TempDir folder;
};

TEST_F(RemoteCommandsLabTest, AppStatusAndAggregateThroughTheBridge)
{
    service->set_reply("/api/vessa/config", lab::json_reply(R"({"latest":{"linux":"999.0.0"}})"));
    const auto [status_rejected, status] = call("get_app_status", Json::object());
    ASSERT_FALSE(status_rejected) << status.dump();
    EXPECT_EQ(status["latestVersion"], "999.0.0");
    EXPECT_EQ(status["updateAvailable"], true);
    EXPECT_EQ(status["updateUrl"], "https://vessa.lab.test/download");
    // The test program runs from the build folder, not from the package: it cannot replace itself.
    EXPECT_EQ(status["selfUpdate"], false);

    service->set_reply("/api/vessa/config", lab::json_reply("{}", 503));
    const auto [failed, failure] = call("get_app_status", Json::object());
    EXPECT_TRUE(failed);
    EXPECT_TRUE(failure.is_string() && failure.get<std::string>().starts_with("HTTP status 503")) << failure.dump();

    const std::string aggregate = R"({"countries":[],"groups":[{"n":1}]})";
    service->set_reply("/api/kestrelin/aggregate", lab::json_reply(aggregate));
    const auto [aggregate_rejected, answer] = call("explorer_aggregate", Json::parse(R"({"country":" de "})"));
    ASSERT_FALSE(aggregate_rejected) << answer.dump();
    EXPECT_EQ(answer, Json(aggregate)); // the text itself, for the page to parse
    EXPECT_EQ(service->requests().back().target, "/api/kestrelin/aggregate?country=DE");
}

TEST_F(RemoteCommandsLabTest, PromoPickReadsTheVerifiedCache)
{
    const auto cache = promo_cache_path();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->parent_path(), folder.path() / "com.tavrin.vessa");

    // Nothing cached: a built-in house entry other than this application.
    const auto [rejected, builtin] = call("promo_pick", Json::object());
    ASSERT_FALSE(rejected);
    EXPECT_EQ(builtin["kind"], "house");
    EXPECT_NE(builtin["id"], "vessa");

    // The refresh stores the maker's list; the pick then shows its only candidate.
    service->set_reply("/api/apps/promo", lab::json_reply(test::PromoSigner::build_key().envelope(
        R"({"version":3,"house":{"enabled":false},"sponsor":{"id":"friend","name":"Friend","url":"https://friend.example/","icon":"sponsor"}})")));
    EXPECT_EQ(on_client([&] { return promo::run_promo_refresh_pass(*cache, promo::promo_endpoints(), 1'800'000'000); }),
        promo::PromoPass::refreshed);
    const auto [sponsor_rejected, sponsor] = call("promo_pick", Json::object());
    ASSERT_FALSE(sponsor_rejected);
    EXPECT_EQ(sponsor["kind"], "sponsor");
    EXPECT_EQ(sponsor["id"], "friend");
    EXPECT_EQ(sponsor["label"], "Sponsor");
    EXPECT_TRUE(sponsor["iconDataUri"].get<std::string>().starts_with("data:image/png;base64,iVBORw0KGgo"));

    // A cache edited on disk no longer verifies: the built-in data again.
    std::ofstream(*cache, std::ios::binary | std::ios::app) << "x";
    EXPECT_EQ(call("promo_pick", Json::object()).second["kind"], "house");
}

// The page queues reports and sends them later, after a restart too: share_send takes a report it
// did not preview in this process, as long as it is one share_preview could have made.
TEST_F(RemoteCommandsLabTest, ReportsThatFollowThePreviewRulesAreSent)
{
    service->set_reply("/api/kestrelin/reports", lab::json_reply(R"({"id":"abc"})", 201));
    const Json site = {{"site", "instagram.com"}, {"verdict", "dns_poisoned"}, {"worksWithOtherDns", true},
        {"dnsDiffers", true}, {"systemDns", {{"ok", true}, {"ms", 3}, {"addresses", {"10.10.34.35"}}, {"bogus", true}}},
        {"doh", {{"ok", true}, {"addresses", Json::array()}}}, {"otherDns", Json::array()}, {"ms", 50}};
    const Json run = {{"app", "vessa"}, {"appVersion", "1.0.0"}, {"startedAt", 0}, {"country", "ir"}, {"results", {site}}};

    // Previewed and queued by an earlier run of the program: never previewed by this one.
    const Json queued = Json::parse(R"({"schema":1,"app":"vessa","appVersion":"1.0.0","day":"2026-12-14",)"
        R"("listCountry":"IR","country":null,"asn":null,"networkName":null,"scope":null,"dnsIntercepted":null,)"
        R"("sites":[{"site":"my-own-blog.org","verdict":"tls_blocked","worksWithOtherDns":false,"dnsDiffers":false,)"
        R"("httpStatus":null,"hint":null,"certificate":null,"hostedCountry":null,"hostedAsn":null}]})");
    const auto [queued_rejected, queued_receipt] = call("share_send", Json{{"report", queued}});
    ASSERT_FALSE(queued_rejected) << queued_receipt.dump();
    EXPECT_EQ(queued_receipt, Json::parse(R"({"id":"abc","host":"https://tavrin.lab.test"})"));
    EXPECT_EQ(service->requests().back().body, queued.dump());
    EXPECT_EQ(service->request_count("/api/kestrelin/reports"), 1U);

    const auto [preview_rejected, preview] = call("share_preview", Json{{"run", run}});
    ASSERT_FALSE(preview_rejected) << preview.dump();
    EXPECT_EQ(preview["schema"], 1);
    EXPECT_EQ(preview["day"], "1970-01-01");
    EXPECT_EQ(preview.dump().find("10.10.34.35"), std::string::npos);

    // Edited to carry what the preview never lets through: nothing is posted.
    Json address = preview;
    address["sites"].push_back(address["sites"][0]);
    address["sites"][1]["site"] = "10.10.34.35";
    Json home = preview;
    home["sites"][0]["site"] = "nas.local";
    Json free_text = preview;
    free_text["day"] = "my name is Ann";
    for (const Json& edited : {address, home, free_text}) {
        const auto [edited_rejected, answer] = call("share_send", Json{{"report", edited}});
        EXPECT_TRUE(edited_rejected) << edited.dump();
        EXPECT_TRUE(answer.is_string()) << answer.dump();
    }
    EXPECT_EQ(call("share_send", Json{{"report", home}}).second, Json("the site nas.local may not be shared"));
    EXPECT_EQ(service->request_count("/api/kestrelin/reports"), 1U);

    const auto [sent_rejected, receipt] = call("share_send", Json{{"report", preview}});
    ASSERT_FALSE(sent_rejected) << receipt.dump();
    EXPECT_EQ(service->requests().back().body, preview.dump());

    const auto [bad_rejected, bad] = call("share_send", Json{{"report", {{"schema", 1}}}});
    EXPECT_TRUE(bad_rejected);
    EXPECT_NE(bad.dump().find("missing field"), std::string::npos) << bad.dump();
}

} // namespace
} // namespace vessa::desktop
