// Game-server pings to lab names: the endpoints resolve through the client's resolver (a DNS
// server on the home router) and answer from the lab's documentation host.
#include "core/gameservers/game_servers.hpp"

#include <gtest/gtest.h>

#include "core/ping/probes.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace vessa::gameservers {
namespace {

using json::Json;

class GameServersLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        auto topology = lab::home_topology();
        // One endpoint that never answers an echo.
        topology.node("docs").nftables =
            "table inet vessa_lab {\n"
            "  chain input { type filter hook input priority 0; policy accept;\n"
            "    ip daddr 203.0.113.250 icmp type echo-request drop; }\n"
            "}\n";
        lab.emplace(topology);
        std::vector<std::string> zone;
        for (int i = 0; i < 65; ++i) {
            zone.push_back("eu" + std::to_string(i) + ".games.lab.test. 300 IN A 203.0.113." + std::to_string(i + 1));
        }
        zone.push_back("silent.games.lab.test. 300 IN A 203.0.113.250");
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1", zone);
    }

    // Runs one ping_game_servers call from the client, each echo waiting `echo_wait`: the program's
    // 900 ms unless a case needs every endpoint answered whatever the load on the machine.
    Result<Json> ping(std::vector<std::string> addresses, std::chrono::milliseconds echo_wait = quick_ping_timeout)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 16});
            state::EngineStateInputs inputs;
            const auto clients = create_icmp_clients(runtime.executor());
            inputs.icmp_v4 = clients.v4;
            inputs.icmp_v6 = clients.v6;
            auto engine = state::make_engine_state(std::move(inputs));
            return runtime.block_on(ping_game_servers_waiting(engine, addresses, echo_wait));
        });
    }

    std::optional<lab::LabNetwork> lab;
};

std::vector<std::string> names(int count)
{
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i) {
        all.push_back("eu" + std::to_string(i) + ".games.lab.test");
    }
    return all;
}

TEST_F(GameServersLabTest, SixtyFourNamesAreAllPingedInOrder)
{
    // 64 echoes at once on a loaded machine: a few answers were read past 900 ms.
    const auto answer = ping(names(64), std::chrono::seconds(20));
    ASSERT_TRUE(answer) << answer.error().to_text();
    ASSERT_EQ(answer->size(), 64U);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ((*answer)[i]["address"], names(64)[i]);
        EXPECT_TRUE((*answer)[i]["latencyMs"].is_number()) << (*answer)[i].dump();
    }
}

TEST_F(GameServersLabTest, SixtyFiveAreRefusedBeforeAnythingIsSent)
{
    const auto answer = ping(names(65));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_json().dump(), R"({"code":"too_many_addresses","max":64})");
    EXPECT_EQ(ping({})->dump(), "[]");
}

TEST_F(GameServersLabTest, LiteralsDuplicatesSilentAndUnknownEndpoints)
{
    const auto answer = ping({"198.51.100.9", "198.51.100.9", "2001:db8:d0c::9", "silent.games.lab.test",
        "nowhere.games.lab.test", " eu1.games.lab.test"});
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 6U);
    EXPECT_TRUE((*answer)[0]["latencyMs"].is_number());
    EXPECT_TRUE((*answer)[1]["latencyMs"].is_number()) << "a repeated address is pinged again";
    EXPECT_TRUE((*answer)[2]["latencyMs"].is_number()) << (*answer)[2].dump();
    EXPECT_EQ((*answer)[3].dump(), R"({"address":"silent.games.lab.test","latencyMs":null})");
    EXPECT_EQ((*answer)[4].dump(), R"({"address":"nowhere.games.lab.test","latencyMs":null})");
    EXPECT_EQ((*answer)[5]["address"], " eu1.games.lab.test") << "the address comes back exactly as given";
}

} // namespace
} // namespace vessa::gameservers
