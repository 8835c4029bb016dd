#include "core/tlsinspect/tls_inspect.hpp"
#include "core/tls/tls_configs.hpp"
#include "tests/core/tlsinspect/der_test_support.hpp"

#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

namespace vessa::tlsinspect {
namespace {

TEST(TlsInspectTest, HostAndPortFromWhatWasTyped)
{
    const std::pair<std::string, std::optional<HostAndPort>> cases[] = {
        {"example.com", HostAndPort{"example.com", 443}},
        {"  https://user:pw@example.com:8443/path?query#fragment  ", HostAndPort{"example.com", 8443}},
        {"example.com.", HostAndPort{"example.com", 443}},
        {"192.0.2.1:853", HostAndPort{"192.0.2.1", 853}},
        {"[2001:db8::1]", HostAndPort{"2001:db8::1", 443}},
        {"[2001:db8::1]:853", HostAndPort{"2001:db8::1", 853}},
        {"2001:db8::1", HostAndPort{"2001:db8::1", 443}},
        {"under_score.example", HostAndPort{"under_score.example", 443}},
        {"[2001:db8::1]x", std::nullopt},
        {"[2001:db8::1", std::nullopt},
        {"[192.0.2.1]", std::nullopt},
        {"example.com:0", std::nullopt},
        {"example.com:99999", std::nullopt},
        {"example.com:https", std::nullopt},
        {":443", std::nullopt},
        {"exa mple.com", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"https://", std::nullopt},
        {std::string(254, 'a'), std::nullopt},
        {std::string(253, 'a'), HostAndPort{std::string(253, 'a'), 443}},
        {"...", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(parse_inspect_host(typed), expected) << typed;
    }
}

TEST(TlsInspectTest, DaysLeftAndVerdict)
{
    constexpr std::int64_t kNow = 1'800'000'000;
    constexpr std::int64_t kDay = 86400;
    struct Case {
        std::int64_t not_after;
        std::optional<CertIssue> issue;
        std::int64_t days;
        std::string verdict;
    };
    const Case cases[] = {
        {kNow + 14 * kDay, std::nullopt, 14, "valid"},
        {kNow + 14 * kDay - 1, std::nullopt, 13, "expires_soon"},
        {kNow + 13 * kDay + 23 * 3600, std::nullopt, 13, "expires_soon"},
        {kNow + 1, std::nullopt, 0, "expires_soon"},
        {kNow, std::nullopt, 0, "expires_soon"},
        // An hour past the end is day −1 and expired, even when verification passed.
        {kNow - 3600, std::nullopt, -1, "expired"},
        {kNow - kDay, std::nullopt, -1, "expired"},
        {kNow - kDay - 1, std::nullopt, -2, "expired"},
        {kNow - 3600, CertIssue::expired, -1, "expired"},
        {kNow + 100 * kDay, CertIssue::not_valid_yet, 100, "not_yet_valid"},
        {kNow + 100 * kDay, CertIssue::unknown_issuer, 100, "untrusted_issuer"},
        {kNow + 100 * kDay, CertIssue::wrong_name, 100, "wrong_name"},
        {kNow + 100 * kDay, CertIssue::revoked, 100, "revoked"},
        {kNow + 100 * kDay, CertIssue::other, 100, "invalid"},
    };
    for (const auto& item : cases) {
        CertInfo leaf;
        leaf.not_after = item.not_after;
        const auto verdict = certificate_verdict(leaf, item.issue, kNow);
        EXPECT_EQ(verdict.days_left, item.days) << item.not_after - kNow;
        EXPECT_EQ(verdict.verdict, item.verdict) << item.not_after - kNow;
    }
}

TEST(TlsInspectTest, UnreadableCertificatesLeaveTheRestToCountFrom)
{
    using namespace testing;
    constexpr std::int64_t kEnd = 1'735'689'600; // 2025-01-01, the end of the builder's validity
    constexpr std::int64_t kNow = kEnd - 20 * 86400;
    const DerBytes unreadable{0x30, 0x03, 0x01};
    TbsParts intermediate;
    intermediate.subject = seq({attribute(kCommonName, 0x0C, text("Intermediate CA"))});
    const DerBytes readable = certificate(intermediate);

    // The leaf cannot be read: the days and the verdict come from the intermediate.
    auto findings = read_presented_chain({unreadable, readable}, std::nullopt, kNow);
    ASSERT_EQ(findings.chain.size(), 1u);
    EXPECT_EQ(findings.chain[0].subject_cn, "Intermediate CA");
    EXPECT_EQ(findings.days_left, 20);
    EXPECT_EQ(findings.verdict, "valid");
    findings = read_presented_chain({unreadable, readable}, CertIssue::unknown_issuer, kNow);
    EXPECT_EQ(findings.days_left, 20);
    EXPECT_EQ(findings.verdict, "untrusted_issuer");

    // Nothing readable is an empty chain: no verdict and no days, whatever the verification said.
    for (const auto& presented : {std::vector<DerBytes>{}, std::vector<DerBytes>{unreadable}}) {
        findings = read_presented_chain(presented, CertIssue::other, kNow);
        EXPECT_TRUE(findings.chain.empty());
        EXPECT_EQ(findings.verdict, std::nullopt);
        EXPECT_EQ(findings.days_left, std::nullopt);
    }
}

TEST(TlsInspectTest, VerificationErrorsToIssues)
{
    const std::pair<long, CertIssue> cases[] = {
        {X509_V_ERR_CERT_HAS_EXPIRED, CertIssue::expired},
        {X509_V_ERR_CERT_NOT_YET_VALID, CertIssue::not_valid_yet},
        {X509_V_ERR_CERT_REVOKED, CertIssue::revoked},
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, CertIssue::unknown_issuer},
        {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, CertIssue::unknown_issuer},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, CertIssue::unknown_issuer},
        {X509_V_ERR_HOSTNAME_MISMATCH, CertIssue::wrong_name},
        {X509_V_ERR_IP_ADDRESS_MISMATCH, CertIssue::wrong_name},
        {X509_V_ERR_CERT_SIGNATURE_FAILURE, CertIssue::other},
        {X509_V_ERR_INVALID_PURPOSE, CertIssue::other},
        {X509_V_ERR_CRL_HAS_EXPIRED, CertIssue::other},
    };
    for (const auto& [error, issue] : cases) {
        EXPECT_EQ(certificate_issue_kind(error), issue) << error;
    }
}

TEST(TlsInspectTest, ReportJson)
{
    InspectReport report;
    report.host = "example.com";
    report.port = 443;
    report.trust = Trust{false, std::nullopt};
    report.tls12 = true;
    const auto written = to_json(report);
    std::vector<std::string> keys;
    for (const auto& item : written.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"host", "port", "sni", "address", "error", "errorDetail", "handshakeMs",
                        "protocol", "cipher", "alpn", "chain", "trust", "verdict", "daysLeft", "tls12", "tls13"}));
    EXPECT_TRUE(written["trust"].contains("issue"));
    EXPECT_TRUE(written["trust"]["issue"].is_null());
    EXPECT_TRUE(written["tls13"].is_null());
    EXPECT_EQ(tls_version_name(0), "");
    EXPECT_EQ(tls_version_name(TLS1_2_VERSION), "TLS 1.2");
    EXPECT_EQ(tls_version_name(TLS1_3_VERSION), "TLS 1.3");
    EXPECT_EQ(tls_version_name(TLS1_1_VERSION), "TLSv1_1");
}

TEST(TlsInspectTest, ServerNames)
{
    const std::pair<std::string, bool> cases[] = {
        {"example.com", true}, {"example.com.", true}, {"192.0.2.1", true}, {"2001:db8::1", true},
        {"_dmarc.example", true}, {"a-b.example", true}, {"-a.example", false}, {"a..example", false},
        {"bad name", false}, {"", false}, {"1.2.3.999", false}, {std::string(64, 'a') + ".example", false},
    };
    for (const auto& [name, acceptable] : cases) {
        EXPECT_EQ(server_name_acceptable(name), acceptable) << name;
    }
}

TEST(TlsInspectTest, RequestReader)
{
    auto request = InspectRequest::from_json(json::Json::parse(R"({"host":" a.example ","sni":null,"port":1})"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->host, " a.example ");
    EXPECT_EQ(request->sni, std::nullopt);
    EXPECT_TRUE(InspectRequest::from_json(json::Json::object()));
    EXPECT_FALSE(InspectRequest::from_json(json::Json::parse(R"({"host":5})")));
}

} // namespace
} // namespace vessa::tlsinspect
