// The online registration lookup against a lab bootstrap service that redirects to lab registry
// servers over HTTPS (certificates of the lab's CA, trusted through the client's trust store).
#include "core/rdap/rdap_lookup.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_web_page_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vessa {
namespace {

constexpr const char* kRipeAnswer = R"({"objectClassName": "ip network", "handle": "193.0.0.0 - 193.0.7.255",
    "startAddress": "193.0.0.0", "endAddress": "193.0.7.255", "name": "RIPE-NCC", "type": "ASSIGNED PA",
    "country": "NL", "cidr0_cidrs": [{"v4prefix": "193.0.0.0", "length": 21}],
    "entities": [{"roles": ["registrant"], "vcardArray": ["vcard", [["fn", {}, "text", "RIPE NCC"]]],
                  "entities": [{"roles": ["abuse"], "vcardArray": ["vcard", [["email", {}, "text", "abuse@ripe.net"]]]}]}]})";

lab::FakePage redirect_to(const std::string& location, unsigned status = 302)
{
    return lab::FakePage{.status = status, .headers = {{"Location", location}}};
}

lab::FakePage json_page(std::string body, unsigned status = 200)
{
    return lab::FakePage{.status = status, .headers = {{"Content-Type", "application/rdap+json"}}, .body = std::move(body)};
}

class RdapLookupLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"rdap.org. 300 IN A 198.51.100.10", "rdap.db.ripe.net. 300 IN A 198.51.100.20",
                                     "rdap.xripe.net. 300 IN A 198.51.100.30", "plain.rdap.org. 300 IN A 198.51.100.40"});
        bootstrap = &start_https("198.51.100.10", "rdap.org", redirect_to("https://rdap.db.ripe.net/ip/193.0.6.139"));
        registry = &start_https("198.51.100.20", "rdap.db.ripe.net", json_page(kRipeAnswer));
    }

    lab::FakeWebPageServer& start_https(const std::string& address, const std::string& name, lab::FakePage page)
    {
        return lab->start_server<lab::FakeWebPageServer>("docs", address, 443, std::move(page),
                                                         lab->trust().issue({name, address}));
    }

    RdapReport lookup(const std::string& input)
    {
        return lab->run_in_with_mounts("client", [&] { return rdap_lookup(input); });
    }

    std::optional<lab::LabNetwork> lab;
    lab::FakeWebPageServer* bootstrap = nullptr;
    lab::FakeWebPageServer* registry = nullptr;
};

TEST_F(RdapLookupLabTest, RedirectToTheRegistryAndItsAnswer)
{
    const auto report = lookup(" 193.0.6.139 ");
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.kind, "ip");
    EXPECT_EQ(report.query, "193.0.6.139");
    EXPECT_EQ(report.http_status, 200);
    EXPECT_EQ(report.source, "rdap.db.ripe.net");
    EXPECT_EQ(report.registry, "ripe");
    EXPECT_EQ(report.name, "RIPE-NCC");
    EXPECT_EQ(report.org, "RIPE NCC");
    EXPECT_EQ(report.abuse_email, "abuse@ripe.net");
    EXPECT_EQ(report.cidrs, std::vector<std::string>{"193.0.0.0/21"});

    ASSERT_EQ(bootstrap->requests().size(), 1u);
    const auto head = bootstrap->requests()[0];
    EXPECT_TRUE(head.starts_with("GET /ip/193.0.6.139 HTTP/")) << head;
    EXPECT_NE(head.find("Accept: application/rdap+json, application/json\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("User-Agent: Vessa/1 (+"), std::string::npos) << head;
}

TEST_F(RdapLookupLabTest, RateLimitWithRetryAfterInBothForms)
{
    registry->set_page(lab::FakePage{.status = 429, .headers = {{"Retry-After", "120"}}});
    auto report = lookup("AS3333");
    EXPECT_EQ(report.error, "rate_limited");
    EXPECT_EQ(report.http_status, 429);
    EXPECT_EQ(report.retry_after_s, 120u);
    EXPECT_EQ(report.registry, "ripe");
    EXPECT_TRUE(bootstrap->requests()[0].starts_with("GET /autnum/3333 ")) << bootstrap->requests()[0];

    registry->set_page(lab::FakePage{.status = 429, .headers = {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}});
    report = lookup("AS3333");
    EXPECT_EQ(report.error, "rate_limited");
    EXPECT_EQ(report.retry_after_s, std::nullopt);

    // The bootstrap itself refusing: its Retry-After, not a redirect's.
    bootstrap->set_page(lab::FakePage{.status = 429, .headers = {{"Retry-After", " 30 "}}});
    report = lookup("ripe.net");
    EXPECT_EQ(report.error, "rate_limited");
    EXPECT_EQ(report.retry_after_s, 30u);
    EXPECT_EQ(report.source, "rdap.org");
    EXPECT_EQ(report.registry, std::nullopt);
}

TEST_F(RdapLookupLabTest, StatusesAndBadBodies)
{
    struct Case {
        lab::FakePage page;
        std::optional<std::string> error;
        std::uint16_t status;
    };
    const Case cases[] = {
        {json_page("{}", 404), "not_found", 404},
        {json_page("{}", 400), "bad_input", 400},
        {json_page("{}", 503), "http_error", 503},
        {json_page("{\"handle\": "), "bad_response", 200},
        {json_page("[1, 2]"), std::nullopt, 200},
        // Past the 4 MiB cap: not read whole.
        {json_page("[\"" + std::string(kRdapMaxBody, 'x') + "\"]"), "bad_response", 200},
        // A large failure body still reports its status.
        {json_page(std::string(kRdapMaxBody + 10, ' '), 404), "not_found", 404},
    };
    for (const auto& c : cases) {
        registry->set_page(c.page);
        const auto report = lookup("example.com");
        EXPECT_EQ(report.error, c.error) << c.status;
        EXPECT_EQ(report.http_status, c.status);
        EXPECT_EQ(report.kind, "domain");
        EXPECT_EQ(report.handle, std::nullopt);
    }
}

TEST_F(RdapLookupLabTest, RedirectsStayOnHttpsAndAreCounted)
{
    // A registry outside the registries' own domains, reached over https.
    start_https("198.51.100.30", "rdap.xripe.net", json_page(R"({"handle": "X"})"));
    bootstrap->set_page(redirect_to("https://rdap.xripe.net/domain/example.com", 301));
    auto report = lookup("example.com");
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.source, "rdap.xripe.net");
    EXPECT_EQ(report.registry, std::nullopt);
    EXPECT_EQ(report.handle, "X");

    // Down to plain http: refused, nothing fetched there.
    auto& plain = lab->start_server<lab::FakeWebPageServer>("docs", "198.51.100.40", 80, json_page(R"({"handle": "P"})"));
    bootstrap->set_page(redirect_to("http://plain.rdap.org/domain/example.com"));
    report = lookup("example.com");
    EXPECT_EQ(report.error, "network");
    EXPECT_EQ(plain.requests().size(), 0u);

    // A redirect loop: the first request and five redirects, then given up.
    const std::size_t before = bootstrap->requests().size();
    bootstrap->set_page(redirect_to("https://rdap.org/domain/example.com", 307));
    report = lookup("example.com");
    EXPECT_EQ(report.error, "network");
    EXPECT_EQ(bootstrap->requests().size() - before, 6u);
}

TEST_F(RdapLookupLabTest, ProxyFromTheEnvironmentIsNotUsed)
{
    // Nothing listens on the router's port 3128.
    ::setenv("https_proxy", "http://192.168.1.1:3128", 1);
    ::setenv("ALL_PROXY", "http://192.168.1.1:3128", 1);
    const auto report = lookup("193.0.6.139");
    ::unsetenv("https_proxy");
    ::unsetenv("ALL_PROXY");
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.registry, "ripe");
}

TEST_F(RdapLookupLabTest, UnreachableBootstrapIsANetworkError)
{
    const auto report = lab->run_in_with_mounts("client", [] { return rdap_lookup("example.com", "https://no-such.rdap.test"); });
    EXPECT_EQ(report.error, "network");
    EXPECT_EQ(report.kind, "domain");
    EXPECT_EQ(report.http_status, std::nullopt);
}

} // namespace
} // namespace vessa
