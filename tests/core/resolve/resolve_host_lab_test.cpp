// Host resolution through the client's own resolver configuration (/etc/resolv.conf of the lab's
// client, pointing at a DNS server on the home router), with a substituted clock for the cache's
// age rules.
#include "core/ops/tool_target.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;

class ResolveHostLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        dns = &lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{
                "www.lab.test. 300 IN A 198.51.100.10",
                "www.lab.test. 300 IN A 198.51.100.11",
                "www.lab.test. 300 IN AAAA 2001:db8:d0c::10",
                "WWW.Lab.Test. 300 IN A 198.51.100.10",
                "v6only.lab.test. 300 IN AAAA 2001:db8:d0c::6",
            });
    }

    // Runs `body` on a runtime whose threads live in the client's namespaces.
    template <class Body>
    void in_client(Body body)
    {
        lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
            body(runtime);
        });
    }

    std::optional<IpAddress> resolve(Runtime& runtime, const std::string& host)
    {
        return runtime.block_on(resolve_host(cache, host, [this] { return now; }));
    }

    std::optional<lab::LabNetwork> lab;
    lab::FakeDnsServer* dns = nullptr;
    std::shared_ptr<state::EngineState> engine = state::make_engine_state({});
    ResolveCache& cache = engine->resolve_cache;
    Instant now = MonotonicClock::now();
};

TEST_F(ResolveHostLabTest, LiteralsAreAnsweredWithoutLookupOrCacheEntry)
{
    in_client([&](Runtime& runtime) {
        EXPECT_EQ(resolve(runtime, "192.0.2.1"), parse_ip("192.0.2.1"));
        EXPECT_EQ(resolve(runtime, "2001:db8::1"), parse_ip("2001:db8::1"));
        EXPECT_EQ(runtime.block_on(cached_address(cache, "192.0.2.1")), std::nullopt);
    });
    EXPECT_TRUE(dns->questions().empty());
}

TEST_F(ResolveHostLabTest, FirstIpv4AnswerIsCachedFor300Seconds)
{
    in_client([&](Runtime& runtime) {
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
        EXPECT_EQ(runtime.block_on(cached_address(cache, "www.lab.test")), parse_ip("198.51.100.10"));
        dns->remove_name("www.lab.test.");
        dns->add_record("www.lab.test. 300 IN A 198.51.100.20");
        dns->clear_questions();

        now += 299s + 999ms;
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
        EXPECT_TRUE(dns->questions().empty());

        now += 1ms;
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.20"));
        EXPECT_FALSE(dns->questions().empty());
    });
}

TEST_F(ResolveHostLabTest, FailedLookupFallsBackToTheStaleAddress)
{
    in_client([&](Runtime& runtime) {
        ASSERT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
        dns->remove_name("www.lab.test.");
        now += 2h;
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
        EXPECT_EQ(resolve(runtime, "gone.lab.test"), std::nullopt);

        const auto target = runtime.block_on(resolve_tool_target(*engine, "gone.lab.test", [this] { return now; }));
        ASSERT_FALSE(target);
        EXPECT_EQ(target.error(), VessaError::cannot_resolve("gone.lab.test"));
        const auto known = runtime.block_on(resolve_tool_target(*engine, "www.lab.test", [this] { return now; }));
        ASSERT_TRUE(known);
        EXPECT_EQ(*known, *parse_ip("198.51.100.10"));
    });
}

TEST_F(ResolveHostLabTest, Ipv6OnlyNamesGiveNoneOrTheOlderIpv4Address)
{
    in_client([&](Runtime& runtime) {
        EXPECT_EQ(resolve(runtime, "v6only.lab.test"), std::nullopt);
        EXPECT_EQ(runtime.block_on(cached_address(cache, "v6only.lab.test")), std::nullopt);

        ASSERT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
        dns->remove_name("www.lab.test.");
        dns->add_record("www.lab.test. 300 IN AAAA 2001:db8:d0c::10");
        now += 301s;
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
    });
}

TEST_F(ResolveHostLabTest, HostTextsThatDifferInCaseAreSeparateEntries)
{
    in_client([&](Runtime& runtime) {
        ASSERT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
        EXPECT_EQ(runtime.block_on(cached_address(cache, "WWW.Lab.Test")), std::nullopt);
        ASSERT_EQ(resolve(runtime, "WWW.Lab.Test"), parse_ip("198.51.100.10"));
        auto entries = runtime.block_on(cache.copy());
        EXPECT_EQ(entries.size(), 2U);
    });
}

TEST_F(ResolveHostLabTest, ConcurrentLookupsOfSlowNamesDoNotQueue)
{
    dns->set_delay("www.lab.test.", 2500ms);
    dns->add_record("other.lab.test. 300 IN A 198.51.100.30");
    dns->set_delay("other.lab.test.", 2500ms);
    in_client([&](Runtime& runtime) {
        const auto start = MonotonicClock::now();
        runtime.block_on([](ResolveCache& shared) -> boost::asio::awaitable<void> {
            using namespace boost::asio::experimental::awaitable_operators;
            auto [first, second] = co_await (resolve_host(shared, "www.lab.test") && resolve_host(shared, "other.lab.test"));
            EXPECT_EQ(first, parse_ip("198.51.100.10"));
            EXPECT_EQ(second, parse_ip("198.51.100.30"));
        }(cache));
        // Sequential lookups would each be held for the whole delay (glibc asks A and AAAA in
        // parallel), twice over on any machine; side by side they end together after one.
        EXPECT_LT(MonotonicClock::now() - start, 2 * 2500ms);
    });
}

// The monitor's resolution against dnsmasq on the router, as a home router's DNS forwarder: it logs
// every query the client sends, and forwards lab.test to a zone server without caching, so the
// zone's changes show at once. The client's resolver also tries the search domain, as a home
// network's DHCP usually sets one.
class MonitorResolutionLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        auto topology = lab::home_topology();
        topology.node("client").resolv_conf = "nameserver 192.168.1.1\nsearch lab.test\n";
        lab.emplace(topology);
        zone = &lab->start_server<lab::FakeDnsServer>("cloudflare", "1.1.1.1",
            std::vector<std::string>{"www.lab.test. 300 IN A 198.51.100.10"});
        lab->start_process("router", {"dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
            "--bind-interfaces", "--listen-address=192.168.1.1", "--port=53", "--user=root", "--group=root",
            "--cache-size=0", "--log-queries", "--log-facility=-", "--server=/lab.test/1.1.1.1"},
            {.output_file = log_file});
    }

    template <class Body>
    void in_client(Body body)
    {
        lab->run_in_with_mounts("client", [&] {
            ASSERT_TRUE(test::eventually([] { return system_lookup_ipv4("www.lab.test").has_value(); }))
                << "dnsmasq did not come up";
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 4});
            body(runtime);
        });
    }

    std::optional<IpAddress> resolve(Runtime& runtime, const std::string& host)
    {
        return runtime.block_on(resolve_host_within(engine, host, 5000ms, [this] { return now.load(); }));
    }

    // How many queries of `type` for exactly `name` dnsmasq has received from the client.
    int queries(const std::string& type, const std::string& name) const
    {
        std::ifstream in(log_file);
        const std::string wanted = "query[" + type + "] " + name + " from ";
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            count += line.find(wanted) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    test::TempDir dir;
    const std::filesystem::path log_file = dir.path() / "dnsmasq.log";
    std::optional<lab::LabNetwork> lab;
    lab::FakeDnsServer* zone = nullptr;
    std::shared_ptr<state::EngineState> engine = state::make_engine_state({});
    const Instant start = MonotonicClock::now();
    // Read by lookups finishing on the runtime's threads while the test moves it.
    std::atomic<Instant> now{start};
};

TEST_F(MonitorResolutionLabTest, UnresolvableNamesAreAskedForOncePerHalfMinute)
{
    in_client([&](Runtime& runtime) {
        std::vector<std::string> names;
        for (int i = 0; i < 10; ++i) {
            names.push_back("svc" + std::to_string(i) + ".lab.test");
        }
        // Ten seconds of a tick's lookups, once a second on the cache's clock.
        for (int second = 0; second <= 10; ++second) {
            now = start + std::chrono::seconds(second);
            for (const auto& name : names) {
                EXPECT_EQ(resolve(runtime, name), std::nullopt) << name << " at " << second;
            }
            std::this_thread::sleep_for(50ms);
        }
        for (const auto& name : names) {
            // One lookup: the name as it is and with the search domain, IPv4 only.
            EXPECT_EQ(queries("A", name), 1) << name;
            EXPECT_EQ(queries("A", name + ".lab.test"), 1) << name;
            EXPECT_EQ(queries("AAAA", name), 0) << name;
        }

        // The name starts resolving; the failure stands until it is 30 s old.
        zone->add_record("svc0.lab.test. 300 IN A 198.51.100.40");
        now = start + 29s;
        EXPECT_EQ(resolve(runtime, "svc0.lab.test"), std::nullopt);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(queries("A", "svc0.lab.test"), 1);
        now = start + 30s;
        EXPECT_TRUE(test::eventually([&] { return resolve(runtime, "svc0.lab.test") == parse_ip("198.51.100.40"); }));
        EXPECT_EQ(queries("A", "svc0.lab.test"), 2);
    });
}

TEST_F(MonitorResolutionLabTest, AStaleAddressAnswersAtOnceAndOutlivesFailedRefreshes)
{
    in_client([&](Runtime& runtime) {
        ASSERT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
        zone->remove_name("www.lab.test.");
        zone->add_record("www.lab.test. 300 IN A 198.51.100.20");
        zone->set_delay("www.lab.test.", 2s);

        // Past 300 s the cached address answers at once (waiting for the lookup, well within its
        // limit, would have given the new one), and the refresh brings the new one for later.
        now = start + 300s;
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.10"));
        EXPECT_TRUE(test::eventually([&] { return resolve(runtime, "www.lab.test") == parse_ip("198.51.100.20"); }));

        // The name stops resolving: the last address is kept, and a failed refresh is not
        // repeated for 30 s.
        zone->remove_name("www.lab.test.");
        zone->set_delay("www.lab.test.", 0ms);
        now = start + 600s;
        const int before = queries("A", "www.lab.test");
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.20"));
        ASSERT_TRUE(test::eventually([&] {
            const auto entries = runtime.block_on(engine->resolve_cache.copy());
            return entries.at("www.lab.test").failed_at.has_value();
        }));
        EXPECT_EQ(queries("A", "www.lab.test"), before + 1);
        now = start + 629s;
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.20"));
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(queries("A", "www.lab.test"), before + 1);
        now = start + 630s;
        EXPECT_EQ(resolve(runtime, "www.lab.test"), parse_ip("198.51.100.20"));
        EXPECT_TRUE(test::eventually([&] { return queries("A", "www.lab.test") == before + 2; }));
    });
}

} // namespace
} // namespace vessa
