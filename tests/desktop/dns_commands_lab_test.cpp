// The DNS commands through the dispatcher on the lab's client: one inspection, a comparison of
// resolvers that disagree, and the record lookup with its history row.
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "core/storage/local_databases.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/dispatched_call.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

// An engine with only a history database, on the thread (and so in the namespace) that makes it.
class DnsEngine {
public:
    DnsEngine()
    {
        auto connection = storage::open_database(folder_.path(), storage::kHistoryFileName, storage::kHistorySchema);
        EXPECT_TRUE(connection) << connection.error();
        state::EngineStateInputs inputs;
        inputs.history_db = std::make_unique<storage::LockedDatabase>(std::move(*connection), storage::kHistoryDbPoisoned);
        managed_.engine = state::make_engine_state(std::move(inputs));
    }

    // The reply of one call and whether it was a rejection.
    std::pair<Json, bool> call(std::string name, Json arguments)
    {
        const auto answer = test::call_command(app_, managed_, runtime_.executor(), std::move(name), std::move(arguments));
        return {answer.value, answer.rejected};
    }

    std::vector<std::pair<std::string, Json>> history(std::string_view tool)
    {
        std::vector<std::pair<std::string, Json>> rows;
        auto guard = managed_.engine->history_db->lock();
        EXPECT_TRUE(guard);
        auto select = (*guard)->prepare("SELECT host, summary FROM tool_runs WHERE tool = ?1 ORDER BY id");
        EXPECT_TRUE(select);
        select->bind(1, tool);
        while (select->step().value_or(false)) {
            rows.emplace_back(select->column_text(0), Json::parse(select->column_text(1)));
        }
        return rows;
    }

private:
    Runtime runtime_{RuntimeOptions{.io_threads = 2, .blocking_threads = 2}};
    test::TempDir folder_;
    test::TestApp app_;
    ManagedState managed_;
};

class DnsCommandsLabTest : public lab::LabTest {};

TEST_F(DnsCommandsLabTest, InspectAndCompareThroughTheDispatcher)
{
    lab::LabNetwork network;
    network.start_server<lab::FakeDnsServer>("cloudflare", "1.1.1.1",
        std::vector<std::string>{"site.lab.test. 300 IN A 93.184.216.34", "site.lab.test. 300 IN A 93.184.216.35"});
    // The same addresses in another order, case and TTL: the same answer.
    network.start_server<lab::FakeDnsServer>("google", "8.8.8.8",
        std::vector<std::string>{"SITE.lab.test. 30 IN A 93.184.216.35", "site.lab.test. 30 IN A 93.184.216.34"});
    // A filtering resolver answers with a private address.
    network.start_server<lab::FakeDnsServer>("quad9", "9.9.9.9",
        std::vector<std::string>{"site.lab.test. 300 IN A 10.10.34.35"});
    network.run_in_with_mounts("client", [] {
        DnsEngine engine;
        const auto [inspected, inspect_rejected] = engine.call("tool_dns_inspect",
            Json{{"query", {{"name", "site.lab.test"}, {"recordType", "a"}, {"server", "1.1.1.1"}, {"label", "CF"}}}});
        ASSERT_FALSE(inspect_rejected) << inspected.dump();
        EXPECT_EQ(inspected["label"], "CF");
        EXPECT_EQ(inspected["rcode"], "NOERROR");
        EXPECT_EQ(inspected["answers"].size(), 2U);
        EXPECT_TRUE(inspected["error"].is_null());

        Json queries = Json::array();
        for (const char* server : {"1.1.1.1", "8.8.8.8", "9.9.9.9", "149.112.112.112", "1.1.1.1", "8.8.8.8", "9.9.9.9"}) {
            queries.push_back(Json{{"name", "site.lab.test"}, {"recordType", "A"}, {"server", server},
                {"label", server}, {"timeoutMs", 500}});
        }
        const auto [compared, compare_rejected] = engine.call("tool_dns_compare", Json{{"queries", queries}});
        ASSERT_FALSE(compare_rejected) << compared.dump();
        ASSERT_EQ(compared["results"].size(), 6U);
        EXPECT_EQ(compared["results"][3]["error"], "io"); // nothing listens on 149.112.112.112
        EXPECT_EQ(compared["groups"], Json::parse("[[0,1,4,5],[2]]"));
        EXPECT_EQ(compared["failed"], Json::parse("[3]"));
        EXPECT_EQ(compared["ips"].size(), 3U);
        EXPECT_EQ(compared["analysis"]["verdict"], "bogon");
        EXPECT_EQ(compared["analysis"]["bogonIp"], "10.10.34.35");

        // A transport that does not exist is an argument error of the framework.
        const auto [refused, rejected] = engine.call("tool_dns_inspect",
            Json{{"query", {{"name", "x"}, {"recordType", "A"}, {"server", "1.1.1.1"}, {"transport", "quic"}}}});
        EXPECT_TRUE(rejected);
    });
}

TEST_F(DnsCommandsLabTest, LookupKeepsAHistoryRowOnlyWhenItFindsRecords)
{
    lab::LabNetwork network;
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1",
        std::vector<std::string>{"www.lab.test. 300 IN CNAME web.lab.test.", "v6only.lab.test. 60 IN AAAA 2001:db8::6"});
    network.run_in_with_mounts("client", [] {
        DnsEngine engine;
        const auto [found, found_rejected] = engine.call("tools_dns_lookup", Json{{"host", " v6only.lab.test "}});
        ASSERT_FALSE(found_rejected) << found.dump();
        EXPECT_EQ(found, Json::parse(R"({"host":"v6only.lab.test","records":[)"
                                     R"({"recordType":"AAAA","value":"2001:db8::6","ttlSecs":60}]})"));

        // Each lookup's CNAME step shows as a CNAME, never as an address.
        const auto [alias, alias_rejected] = engine.call("tools_dns_lookup", Json{{"host", "www.lab.test"}});
        ASSERT_FALSE(alias_rejected);
        for (const auto& record : alias["records"]) {
            EXPECT_EQ(record["recordType"], "CNAME");
            EXPECT_EQ(record["value"], "web.lab.test.");
        }

        const auto [missing, missing_rejected] = engine.call("tools_dns_lookup", Json{{"host", "missing.lab.test"}});
        EXPECT_TRUE(missing_rejected);
        EXPECT_EQ(missing, Json::parse(R"({"code":"no_dns_records","host":"missing.lab.test"})"));

        const auto rows = engine.history("dnsLookup");
        ASSERT_EQ(rows.size(), 2U);
        EXPECT_EQ(rows[0].first, " v6only.lab.test ");
        EXPECT_EQ(rows[0].second, Json::parse(R"({"records":[{"recordType":"AAAA","ttlSecs":60,"value":"2001:db8::6"}]})"));
        EXPECT_EQ(rows[1].second["records"].size(), 6U);
    });
}

} // namespace
} // namespace vessa::desktop
