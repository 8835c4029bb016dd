// Lookups through one chosen resolver: lab resolvers on the public addresses (answers, bogons,
// aliases, refusals and silence) and dnsmasq.
#include "core/resolverlookup/lookup_via_resolver.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/support/eventually.hpp"

#include <gtest/gtest.h>

namespace vessa::resolverlookup {
namespace {

using namespace std::chrono_literals;

class LookupViaResolverLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        zone = &lab->start_server<lab::FakeDnsServer>("cloudflare", "1.1.1.1", std::vector<std::string>{
            "example.com. 60 IN A 93.184.216.34",
            "blocked.lab.test. 60 IN A 10.0.0.1",
            "mixed.lab.test. 60 IN A 93.184.216.34",
            "mixed.lab.test. 60 IN A 127.0.0.1",
            "alias.lab.test. 60 IN CNAME elsewhere.lab.test.",
            "refused.lab.test. 60 IN A 93.184.216.34",
            "quiet.lab.test. 60 IN A 93.184.216.34",
        });
        zone->set_response_code("refused.lab.test.", 5);
        zone->set_silent("quiet.lab.test.", true);
    }

    ServerAnswer lookup(const std::string& address, const std::string& name)
    {
        const resolvers::DnsServer server{"Cloudflare", *parse_ip(address), resolvers::DnsServerKind::public_resolver};
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 1, .blocking_threads = 2});
            return runtime.block_on(lookup_via_resolver(server, name));
        });
    }

    std::optional<lab::LabNetwork> lab;
    lab::FakeDnsServer* zone = nullptr;
};

TEST_F(LookupViaResolverLabTest, OutcomesOfOneServer)
{
    struct Case {
        const char* name;
        AnswerKind kind;
        std::vector<std::string> addresses;
        bool error;
    };
    const Case cases[] = {
        {"example.com", AnswerKind::ok, {"93.184.216.34"}, false},
        {"blocked.lab.test", AnswerKind::fake, {"10.0.0.1"}, false},
        {"mixed.lab.test", AnswerKind::fake, {"93.184.216.34", "127.0.0.1"}, false},
        {"alias.lab.test", AnswerKind::not_found, {}, false},
        {"missing.lab.test", AnswerKind::not_found, {}, true},
        {"refused.lab.test", AnswerKind::failed, {}, true},
        {"bad..name", AnswerKind::failed, {}, true},
    };
    for (const auto& c : cases) {
        const auto answer = lookup("1.1.1.1", c.name);
        EXPECT_EQ(answer.answer, c.kind) << c.name << " " << answer.error.value_or("");
        EXPECT_EQ(answer.addresses, c.addresses) << c.name;
        EXPECT_EQ(answer.error.has_value(), c.error) << c.name;
        EXPECT_EQ(answer.server.name, "Cloudflare");
    }
    // Only the chosen server was asked, and only over UDP: nothing was truncated.
    for (const auto& question : zone->questions()) {
        EXPECT_FALSE(question.tcp);
        EXPECT_EQ(question.type, "A");
    }
}

TEST_F(LookupViaResolverLabTest, OneTrailingDotAndNoSearchList)
{
    for (const char* name : {"example.com", "example.com.", "example.com.."}) {
        zone->clear_questions();
        EXPECT_EQ(lookup("1.1.1.1", name).answer, AnswerKind::ok) << name;
        const auto questions = zone->questions();
        ASSERT_EQ(questions.size(), 1U) << name;
        EXPECT_EQ(questions[0].name, "example.com.");
    }
}

TEST_F(LookupViaResolverLabTest, SilenceIsATimeOutAfterThreeSeconds)
{
    const auto started = std::chrono::steady_clock::now();
    const auto answer = lookup("1.1.1.1", "quiet.lab.test");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms);
    EXPECT_EQ(answer.answer, AnswerKind::timeout);
    EXPECT_GE(answer.ms, 2900U);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(zone->questions().size(), 1U); // one try
}

TEST_F(LookupViaResolverLabTest, NoServerListening)
{
    // quad9's address refuses at once (a port-unreachable for UDP, a reset for TCP): that is a
    // failure, not a time-out, since the answer came long before the time limit.
    const auto answer = lookup("9.9.9.9", "example.com");
    EXPECT_EQ(answer.answer, AnswerKind::failed) << answer.error.value_or("") << " after " << answer.ms << " ms";
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->find("timed out"), std::string::npos) << *answer.error;
    EXPECT_TRUE(answer.addresses.empty());
}

TEST_F(LookupViaResolverLabTest, AgainstDnsmasq)
{
    lab->start_process("quad9", {"dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
        "--bind-interfaces", "--listen-address=9.9.9.9", "--port=53", "--user=root", "--group=root",
        "--address=/dm.lab.test/198.51.100.77", "--address=/ads.lab.test/0.0.0.0", "--server=/lab.test/1.1.1.1"});
    ASSERT_TRUE(test::eventually([&] { return lookup("9.9.9.9", "dm.lab.test").answer == AnswerKind::ok; }));
    EXPECT_EQ(lookup("9.9.9.9", "dm.lab.test").addresses, (std::vector<std::string>{"198.51.100.77"}));
    EXPECT_EQ(lookup("9.9.9.9", "ads.lab.test").answer, AnswerKind::fake);
    EXPECT_EQ(lookup("9.9.9.9", "missing.lab.test").answer, AnswerKind::not_found);
}

} // namespace
} // namespace vessa::resolverlookup
