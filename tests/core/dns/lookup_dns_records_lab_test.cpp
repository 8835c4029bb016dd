// The DNS lookup tool against lab DNS servers: the client's configured resolver on the home router,
// explicit servers, server failures, truncated UDP answers retried over TCP, slow answers and the
// public fallback when the configuration cannot be read.
#include "core/dns/lookup_dns_records.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kZone = {
    "lab.test. 300 IN A 198.51.100.1",
    "lab.test. 300 IN AAAA 2001:db8:d0c::1",
    "lab.test. 300 IN MX 10 mail.lab.test.",
    "lab.test. 300 IN MX 20 backup.lab.test.",
    R"(lab.test. 120 IN TXT "v=spf1 " "-all")",
    "lab.test. 86400 IN NS ns1.lab.test.",
    "www.lab.test. 60 IN CNAME web.lab.test.",
    "nomail.lab.test. 300 IN A 198.51.100.2",
    "8.8.8.8.in-addr.arpa. 300 IN PTR dns.google.",
    "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa. 300 IN PTR docs.lab.test.",
};

class LookupDnsRecordsLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        home = &lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1", kZone);
    }

    Result<DnsLookupResult> lookup(const std::string& host, std::vector<IpAddress> servers = {})
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(lookup_dns_records(host, servers, cell));
        });
    }

    std::vector<std::pair<std::string, std::string>> rows(const Result<DnsLookupResult>& result)
    {
        std::vector<std::pair<std::string, std::string>> out;
        if (result) {
            for (const auto& record : result->records) {
                out.emplace_back(record.record_type, record.value);
            }
        }
        return out;
    }

    std::optional<lab::LabNetwork> lab;
    lab::FakeDnsServer* home = nullptr;
    SystemResolverCell cell;
};

TEST_F(LookupDnsRecordsLabTest, EveryTypeOfANameThroughTheSystemResolver)
{
    const auto result = lookup("lab.test");
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(result->host, "lab.test");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A", "198.51.100.1"},
        {"AAAA", "2001:db8:d0c::1"},
        {"MX", "10 mail.lab.test."},
        {"MX", "20 backup.lab.test."},
        {"TXT", "v=spf1 -all"},
        {"NS", "ns1.lab.test."},
    };
    EXPECT_EQ(rows(result), expected);
    EXPECT_EQ(result->records[4].ttl_secs, 120U);
    EXPECT_EQ(result->records[5].ttl_secs, 86400U);
    // One question per type, in order, all to the configured server.
    std::vector<std::string> asked;
    for (const auto& question : home->questions()) {
        asked.push_back(question.type);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "AAAA", "CNAME", "MX", "TXT", "NS"}));
    EXPECT_TRUE(cell.built());
}

TEST_F(LookupDnsRecordsLabTest, CnameInTheAnswerIsListedAsCname)
{
    // Every query for www gets its CNAME, so it appears once for each type asked, always as a
    // CNAME: a host name is never shown as an address.
    const auto result = lookup("www.lab.test");
    ASSERT_TRUE(result);
    for (const auto& row : rows(result)) {
        EXPECT_EQ(row, (std::pair<std::string, std::string>{"CNAME", "web.lab.test."}));
    }
    EXPECT_EQ(rows(result).size(), 6U);
}

TEST_F(LookupDnsRecordsLabTest, MissingTypesAddNothingAndUnknownNamesFail)
{
    EXPECT_EQ(rows(lookup("nomail.lab.test")), (std::vector<std::pair<std::string, std::string>>{{"A", "198.51.100.2"}}));
    const auto missing = lookup("  nxdomain.lab.test ");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), VessaError::no_dns_records("nxdomain.lab.test"));
    const auto invalid = lookup("bad..name");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), VessaError::no_dns_records("bad..name"));
}

TEST_F(LookupDnsRecordsLabTest, AddressesAskOnlyForTheirReverseName)
{
    const auto v4 = lookup("8.8.8.8");
    ASSERT_TRUE(v4);
    EXPECT_EQ(rows(v4), (std::vector<std::pair<std::string, std::string>>{{"PTR", "dns.google."}}));
    ASSERT_EQ(home->questions().size(), 1U);
    EXPECT_EQ(home->questions()[0].name, "8.8.8.8.in-addr.arpa.");

    const auto v6 = lookup("  [2001:db8::1] ");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "[2001:db8::1]");
    EXPECT_EQ(rows(v6), (std::vector<std::pair<std::string, std::string>>{{"PTR", "docs.lab.test."}}));
}

TEST_F(LookupDnsRecordsLabTest, TruncatedAnswersAreAskedAgainOverTcp)
{
    std::string long_text;
    // Larger than any UDP limit the client may announce (4,096 bytes with EDNS).
    for (int part = 0; part < 24; ++part) {
        long_text += " \"" + std::string(200, static_cast<char>('a' + part % 26)) + "\"";
    }
    home->add_record("big.lab.test. 300 IN TXT" + long_text);
    const auto result = lookup("big.lab.test");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->records.size(), 1U);
    EXPECT_EQ(result->records[0].value.size(), 4800U);
    bool asked_over_tcp = false;
    for (const auto& question : home->questions()) {
        asked_over_tcp = asked_over_tcp || (question.type == "TXT" && question.tcp);
    }
    EXPECT_TRUE(asked_over_tcp);
}

TEST_F(LookupDnsRecordsLabTest, SlowAnswersStillCount)
{
    home->set_delay("lab.test.", 700ms);
    const auto result = lookup("lab.test");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->records.size(), 6U);
}

TEST_F(LookupDnsRecordsLabTest, GivenServersAreAskedInOrderPastServerFailures)
{
    auto& google = lab->start_server<lab::FakeDnsServer>("google", "8.8.8.8",
        std::vector<std::string>{"lab.test. 300 IN A 198.51.100.99"});
    home->set_server_failure("lab.test.", true);
    const auto result = lookup("lab.test", {*parse_ip("192.168.1.1"), *parse_ip("8.8.8.8")});
    ASSERT_TRUE(result);
    EXPECT_EQ(rows(result)[0], (std::pair<std::string, std::string>{"A", "198.51.100.99"}));
    EXPECT_FALSE(home->questions().empty());
    EXPECT_FALSE(google.questions().empty());
    EXPECT_FALSE(cell.built()); // the system configuration was never needed
}

TEST_F(LookupDnsRecordsLabTest, QueriesLeaveFromTheServersSourceAddress)
{
    const auto server = *parse_ip("192.168.1.1");
    const QueryType a{"A", LDNS_RR_TYPE_A};
    const auto rows = lab->run_in("client", [&] {
        return query_records({NameServer{server, 53, *parse_ip("192.168.1.100")}}, "lab.test", a);
    });
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0].value, "198.51.100.1");
    ASSERT_FALSE(home->questions().empty());
    EXPECT_EQ(home->questions().back().from, "192.168.1.100");
    // A source the client does not own cannot be bound: that server gives no answer.
    const auto unbound = lab->run_in("client", [&] {
        return query_records({NameServer{server, 53, *parse_ip("10.9.9.9")}}, "lab.test", a);
    });
    EXPECT_FALSE(unbound);
}

TEST_F(LookupDnsRecordsLabTest, UnreadableConfigurationFallsBackToPublicServersEachTime)
{
    auto& cloudflare = lab->start_server<lab::FakeDnsServer>("cloudflare", "1.1.1.1",
        std::vector<std::string>{"lab.test. 300 IN A 198.51.100.77"});
    SystemResolverCell unreadable([]() -> std::optional<std::vector<IpAddress>> { return std::nullopt; });
    const auto result = lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        return runtime.block_on(lookup_dns_records("lab.test", {}, unreadable));
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(rows(result)[0], (std::pair<std::string, std::string>{"A", "198.51.100.77"}));
    EXPECT_TRUE(home->questions().empty());
    EXPECT_FALSE(cloudflare.questions().empty());
    EXPECT_FALSE(unreadable.built());
}

TEST_F(LookupDnsRecordsLabTest, SystemResolverIsKeptOnceBuilt)
{
    ASSERT_TRUE(lookup("lab.test"));
    ASSERT_TRUE(cell.built());
    // Later uses take the kept servers without reading the configuration again.
    const auto servers = cell.servers();
    ASSERT_EQ(servers.size(), 1U);
    EXPECT_EQ(servers[0].address.to_string(), "192.168.1.1");
    // Bound to the client's address on the network that reaches the server.
    EXPECT_EQ(servers[0].source.to_string(), "192.168.1.100");
    EXPECT_EQ(home->questions().back().from, "192.168.1.100");
}

} // namespace
} // namespace vessa
