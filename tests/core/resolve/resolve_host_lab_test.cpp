// Host resolution through the client's own resolver configuration (/etc/resolv.conf of the lab's
// client, pointing at a DNS server on the home router), with a substituted clock for the cache's
// age rules.
#include "core/ops/tool_target.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>
#include "tests/support/load_allowance.hpp"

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
        // Sequential lookups would need twice the delay (glibc asks A and AAAA in parallel).
        EXPECT_LT(MonotonicClock::now() - start, 2500ms + test::kLoadAllowance);
    });
}

} // namespace
} // namespace vessa
