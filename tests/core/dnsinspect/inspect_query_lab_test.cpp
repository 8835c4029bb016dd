// The DNS inspector against lab resolvers that own the public addresses: plain UDP and TCP, DNS
// over TLS and HTTPS with the lab's CA, truncation, junk datagrams, failures and silence; and
// against dnsmasq, a resolver no one here wrote.
#include "core/dnsinspect/inspect_query.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/dnsdist_front.hpp"
#include "tests/lab/servers/encrypted_dns_server.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/trust_anchors_parsed.hpp"

#include <gtest/gtest.h>

namespace vessa::dnsinspect {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kZone = {
    "www.lab.test. 300 IN CNAME web.lab.test.",
    "web.lab.test. 300 IN A 198.51.100.10",
    "web.lab.test. 300 IN AAAA 2001:db8:d0c::10",
    "slow.lab.test. 60 IN A 198.51.100.11",
    "broken.lab.test. 60 IN A 198.51.100.12",
    "odd.lab.test. 60 IN A 198.51.100.13",
    "noisy.lab.test. 60 IN A 198.51.100.14",
};

class InspectQueryLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        test::parse_trust_anchors_now();
        auto topology = lab::home_topology();
        topology.node("client").hosts = "127.0.0.1 localhost\n1.1.1.1 cloudflare-dns.lab\n";
        lab.emplace(topology);
        zone = &lab->start_server<lab::FakeDnsServer>("cloudflare", "1.1.1.1", kZone);
        zone_v6 = &lab->start_server<lab::FakeDnsServer>("cloudflare", "2606:4700:4700::1111", kZone);
        encrypted = &lab->start_server<lab::EncryptedDnsServer>("cloudflare",
            lab->trust().issue({"cloudflare-dns.lab", "1.1.1.1"}), "1.1.1.1", *zone);
        // Google's certificate names the wrong address: a DNS-over-TLS client must refuse it.
        google_zone = &lab->start_server<lab::FakeDnsServer>("google", "8.8.8.8", kZone);
        lab->start_server<lab::EncryptedDnsServer>("google", lab->trust().issue({"dns.google.lab", "8.8.4.4"}),
            "8.8.8.8", *google_zone);
    }

    // A query without a limit of its own gets one far past what a TLS handshake of a busy machine
    // takes: an answer ends the wait at once, so the limit only matters to a query that is lost.
    // The cases about silence set their own.
    InspectResult inspect(InspectQuery query)
    {
        if (!query.timeout_ms) {
            query.timeout_ms = 10'000;
        }
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(inspect_query(query));
        });
    }

    std::optional<lab::LabNetwork> lab;
    lab::FakeDnsServer* zone = nullptr;
    lab::FakeDnsServer* zone_v6 = nullptr;
    lab::FakeDnsServer* google_zone = nullptr;
    lab::EncryptedDnsServer* encrypted = nullptr;
};

TEST_F(InspectQueryLabTest, EveryTransportGivesTheSameAnswer)
{
    struct Case {
        Transport transport;
        const char* server;
    };
    const Case cases[] = {
        {Transport::udp, "1.1.1.1"},
        {Transport::tcp, " 1.1.1.1 "},
        {Transport::dot, "1.1.1.1"},
        {Transport::doh, "1.1.1.1"},
        {Transport::doh, "cloudflare-dns.lab"},
        {Transport::doh, "https://cloudflare-dns.lab/dns-query"},
        {Transport::udp, "[2606:4700:4700::1111]"},
        {Transport::tcp, "2606:4700:4700::1111"},
    };
    const std::vector<Rr> expected = {
        {"www.lab.test.", "CNAME", 300, "web.lab.test."},
    };
    for (const auto& c : cases) {
        const auto result = inspect({.name = "www.lab.test", .record_type = " a ", .server = c.server,
            .transport = c.transport, .label = "L"});
        EXPECT_FALSE(result.error) << c.server << " " << *result.error << " " << result.detail.value_or("");
        EXPECT_EQ(result.transport, c.transport) << c.server;
        EXPECT_EQ(result.server, c.server);
        EXPECT_EQ(result.label, "L");
        EXPECT_EQ(result.query_name, "www.lab.test.");
        EXPECT_EQ(result.record_type, "A");
        EXPECT_EQ(result.rcode, "NOERROR");
        EXPECT_EQ(result.rcode_code, 0);
        EXPECT_EQ(result.flags, (Flags{.qr = true, .aa = true, .rd = true, .ra = true})) << c.server;
        EXPECT_EQ(result.answers, expected) << c.server;
        EXPECT_EQ(result.edns, (EdnsInfo{1232, false}));
        EXPECT_GT(result.size_bytes, 12U);
        EXPECT_GT(result.query_ms, 0.0);
        EXPECT_FALSE(result.retried_tcp);
    }
    EXPECT_EQ(encrypted->tls_questions(), 1);
    EXPECT_EQ(encrypted->https_requests(), 3);
    // DNS over HTTPS asks with id 0; the other transports with a random id.
    EXPECT_EQ(zone_v6->questions().size(), 2U);
}

TEST_F(InspectQueryLabTest, QueryBitsAndDnssecReachTheServer)
{
    const auto result = inspect({.name = "web.lab.test", .record_type = "AAAA", .server = "1.1.1.1", .rd = false,
        .dnssec = true});
    ASSERT_FALSE(result.error);
    EXPECT_FALSE(result.flags.rd);
    EXPECT_EQ(result.edns, (EdnsInfo{1232, true}));
    EXPECT_EQ(result.answers, (std::vector<Rr>{{"web.lab.test.", "AAAA", 300, "2001:db8:d0c::10"}}));
}

TEST_F(InspectQueryLabTest, TruncatedUdpAnswerIsAskedAgainOverTcp)
{
    std::string long_text;
    for (int part = 0; part < 10; ++part) {
        long_text += " \"" + std::string(200, static_cast<char>('a' + part)) + "\"";
    }
    zone->add_record("big.lab.test. 300 IN TXT" + long_text);
    const auto result = inspect({.name = "big.lab.test", .record_type = "TXT", .server = "1.1.1.1"});
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.transport, Transport::tcp);
    EXPECT_TRUE(result.retried_tcp);
    ASSERT_EQ(result.answers.size(), 1U);
    EXPECT_FALSE(result.flags.tc);
    EXPECT_GT(result.size_bytes, 2000U);
    const auto questions = zone->questions();
    ASSERT_EQ(questions.size(), 2U);
    EXPECT_FALSE(questions[0].tcp);
    EXPECT_TRUE(questions[1].tcp);
}

TEST_F(InspectQueryLabTest, JunkDatagramsBeforeTheAnswerAreSkipped)
{
    zone->set_udp_noise("noisy.lab.test.", true);
    const auto result = inspect({.name = "noisy.lab.test", .record_type = "A", .server = "1.1.1.1"});
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.answers.at(0).data, "198.51.100.14");

    // Only junk and then nothing: the wait runs to its limit.
    zone->set_silent("noisy.lab.test.", true);
    const auto started = Clock::now();
    const auto silent = inspect({.name = "noisy.lab.test", .record_type = "A", .server = "1.1.1.1", .timeout_ms = 100});
    EXPECT_GE(Clock::now() - started, 300ms);
    EXPECT_EQ(silent.error, "timeout");
    EXPECT_FALSE(silent.detail);
    EXPECT_EQ(silent.query_ms, 0.0);
}

TEST_F(InspectQueryLabTest, ResponseCodesAreResultsNotErrors)
{
    zone->set_server_failure("broken.lab.test.", true);
    zone->set_response_code("odd.lab.test.", 16);
    struct Case {
        const char* name;
        Transport transport;
        const char* rcode;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"broken.lab.test", Transport::udp, "SERVFAIL", 2},
        {"missing.lab.test", Transport::tcp, "NXDOMAIN", 3},
        {"odd.lab.test", Transport::udp, "RCODE16", 16},
        {"odd.lab.test", Transport::dot, "RCODE16", 16},
        {"odd.lab.test", Transport::doh, "RCODE16", 16},
    };
    for (const auto& c : cases) {
        const auto result = inspect({.name = c.name, .record_type = "A", .server = "1.1.1.1", .transport = c.transport});
        EXPECT_FALSE(result.error) << c.name << " " << transport_name(c.transport) << ": " << result.error.value_or("")
                                   << " " << result.detail.value_or("");
        EXPECT_EQ(result.rcode, c.rcode) << c.name;
        EXPECT_EQ(result.rcode_code, c.code) << c.name;
    }
}

TEST_F(InspectQueryLabTest, TransportFailures)
{
    zone->set_silent("slow.lab.test.", true);
    struct Case {
        const char* server;
        Transport transport;
        const char* name;
        const char* error;
        bool with_detail;
    };
    const Case cases[] = {
        // quad9 runs no resolver: TCP is refused, UDP gets the port-unreachable as a receive error.
        {"9.9.9.9", Transport::tcp, "web.lab.test", "connect_failed", true},
        {"9.9.9.9", Transport::dot, "web.lab.test", "connect_failed", true},
        {"9.9.9.9", Transport::doh, "web.lab.test", "connect_failed", true},
        {"9.9.9.9", Transport::udp, "web.lab.test", "io", true},
        {"8.8.8.8", Transport::dot, "web.lab.test", "tls_failed", true},
        {"8.8.8.8", Transport::doh, "web.lab.test", "connect_failed", true},
        {"1.1.1.1", Transport::udp, "slow.lab.test", "timeout", false},
        {"1.1.1.1", Transport::tcp, "slow.lab.test", "timeout", false},
    };
    for (const auto& c : cases) {
        // A refusal answers at once; the silent name waits out a short limit of its own.
        const bool times_out = std::string_view(c.error) == "timeout";
        const auto result = inspect({.name = c.name, .record_type = "A", .server = c.server, .transport = c.transport,
            .timeout_ms = times_out ? std::optional<std::uint64_t>(300) : std::nullopt});
        EXPECT_EQ(result.error, c.error) << c.server << " " << transport_name(c.transport) << " "
                                         << result.detail.value_or("");
        EXPECT_EQ(result.detail.has_value(), c.with_detail) << c.server;
        EXPECT_EQ(result.query_ms, 0.0);
        EXPECT_EQ(result.flags, Flags{});
        EXPECT_EQ(result.transport, c.transport);
    }
    const auto tls = inspect({.name = "web.lab.test", .record_type = "A", .server = "8.8.8.8", .transport = Transport::dot});
    EXPECT_NE(tls.detail.value_or("").find("certificate"), std::string::npos) << tls.detail.value_or("");
}

TEST_F(InspectQueryLabTest, HttpsStatusAndOversizedBodies)
{
    encrypted->set_http_status(503);
    const auto unavailable = inspect({.name = "web.lab.test", .record_type = "A", .server = "1.1.1.1",
        .transport = Transport::doh});
    EXPECT_EQ(unavailable.error, "http_status");
    EXPECT_EQ(unavailable.detail, "503");
    EXPECT_EQ(unavailable.query_ms, 0.0);

    encrypted->set_http_status(200);
    encrypted->set_body_size(70'000);
    const auto huge = inspect({.name = "web.lab.test", .record_type = "A", .server = "1.1.1.1",
        .transport = Transport::doh});
    EXPECT_EQ(huge.error, "io");
    EXPECT_NE(huge.detail.value_or("").find("65535"), std::string::npos);

    // The largest DNS message still fits, and is then judged as a message.
    encrypted->set_body_size(65'535);
    const auto largest = inspect({.name = "web.lab.test", .record_type = "A", .server = "1.1.1.1",
        .transport = Transport::doh});
    EXPECT_EQ(largest.error, "bad_response");
}

TEST_F(InspectQueryLabTest, TlsSilenceEndsAtTheLimit)
{
    encrypted->set_tls_silent(true);
    const auto started = Clock::now();
    const auto result = inspect({.name = "web.lab.test", .record_type = "A", .server = "1.1.1.1",
        .transport = Transport::dot, .timeout_ms = 400});
    EXPECT_GE(Clock::now() - started, 400ms);
    EXPECT_EQ(result.error, "timeout");
}

// dnsmasq on quad9's address: its own records, and a forwarded name answered by the lab resolver.
TEST_F(InspectQueryLabTest, AgainstDnsmasq)
{
    lab->start_process("quad9", {"dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
        "--bind-interfaces", "--listen-address=9.9.9.9", "--port=53", "--user=root", "--group=root",
        "--address=/dm.lab.test/198.51.100.77", "--txt-record=txt.dm.lab.test,hello world",
        "--server=/lab.test/1.1.1.1"});
    // Until dnsmasq listens, its address refuses at once.
    ASSERT_TRUE(test::eventually([&] {
        return !inspect({.name = "dm.lab.test", .record_type = "A", .server = "9.9.9.9"}).error;
    }));
    struct Case {
        const char* name;
        const char* type;
        Transport transport;
        const char* rcode;
        std::vector<std::string> data;
    };
    const Case cases[] = {
        {"dm.lab.test", "A", Transport::udp, "NOERROR", {"198.51.100.77"}},
        {"dm.lab.test", "A", Transport::tcp, "NOERROR", {"198.51.100.77"}},
        {"txt.dm.lab.test", "TXT", Transport::udp, "NOERROR", {"\"hello world\""}},
        {"web.lab.test", "A", Transport::udp, "NOERROR", {"198.51.100.10"}},
        {"missing.lab.test", "A", Transport::tcp, "NXDOMAIN", {}},
    };
    for (const auto& c : cases) {
        const auto result = inspect({.name = c.name, .record_type = c.type, .server = "9.9.9.9", .transport = c.transport});
        ASSERT_FALSE(result.error) << c.name << " " << *result.error;
        EXPECT_EQ(result.rcode, c.rcode) << c.name;
        std::vector<std::string> data;
        for (const auto& row : result.answers) {
            data.push_back(row.data);
        }
        EXPECT_EQ(data, c.data) << c.name;
        EXPECT_TRUE(result.flags.ra);
        EXPECT_TRUE(result.edns) << c.name;
    }
}

// dnsdist, a real DNS-over-TLS and DNS-over-HTTPS (HTTP/2) server, in front of the lab resolver.
TEST_F(InspectQueryLabTest, AgainstDnsdistOverTlsAndHttps)
{
    lab::start_dnsdist(*lab, "cloudflare", "1.0.0.1", "1.1.1.1", lab->trust().issue({"one.one.one.one.lab", "1.0.0.1"}));
    ASSERT_TRUE(test::eventually([&] {
        return !inspect({.name = "web.lab.test", .record_type = "A", .server = "1.0.0.1", .transport = Transport::dot})
                    .error;
    }, 60s));
    for (const auto transport : {Transport::dot, Transport::doh}) {
        const auto result = inspect({.name = "web.lab.test", .record_type = "AAAA", .server = "1.0.0.1",
            .transport = transport, .dnssec = true});
        ASSERT_FALSE(result.error) << transport_name(transport) << " " << *result.error << " "
                                   << result.detail.value_or("");
        EXPECT_EQ(result.rcode, "NOERROR");
        EXPECT_EQ(result.answers, (std::vector<Rr>{{"web.lab.test.", "AAAA", 300, "2001:db8:d0c::10"}}));
        EXPECT_EQ(result.transport, transport);
    }
    const auto missing = inspect({.name = "missing.lab.test", .record_type = "A", .server = "1.0.0.1",
        .transport = Transport::doh});
    EXPECT_EQ(missing.rcode, "NXDOMAIN");
}

} // namespace
} // namespace vessa::dnsinspect
