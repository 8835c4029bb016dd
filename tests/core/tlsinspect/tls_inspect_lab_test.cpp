// TLS inspection against lab TLS servers with each certificate fault, servers limited to one TLS
// version, a closed port, a root installed on the machine that the program must not trust, and
// openssl s_server as a server no one here wrote.
#include "core/runtime/runtime.hpp"
#include "core/tlsinspect/tls_inspect.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/support/eventually.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <openssl/ssl.h>

namespace vessa::tlsinspect {
namespace {

using namespace std::chrono_literals;
using lab::CertificateOptions;

constexpr std::int64_t kDay = 86400;

class TlsInspectLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"site.example. 300 IN A 203.0.113.10", "site.example. 300 IN AAAA 2001:db8:d0c::10"});
    }

    // A TLS server on the docs host at `address`:443 with a certificate for `names`.
    void serve(const std::string& address, const std::vector<std::string>& names, CertificateOptions options = {},
        int min_version = 0, int max_version = 0)
    {
        lab->start_server<lab::ScriptedHttpServer>("docs", address, 443, std::map<std::string, lab::ScriptedReply>{},
            lab::TlsServerOptions{lab->trust().issue(names, options), min_version, max_version});
    }

    InspectReport inspect(std::string host, std::optional<std::string> sni = std::nullopt)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(tool_tls_inspect(InspectRequest{host, sni}));
        });
    }

    std::optional<lab::LabNetwork> lab;
};

TEST_F(TlsInspectLabTest, CertificateFaultsBecomeTrustAndVerdict)
{
    struct Case {
        const char* what;
        std::string address;
        std::vector<std::string> names;
        CertificateOptions options;
        std::string host;
        std::optional<std::string> issue;
        std::string verdict;
        std::size_t chain_length;
    };
    const Case cases[] = {
        {"valid by name", "203.0.113.10", {"site.example"}, {.valid_until = std::chrono::seconds(30 * kDay - 60)},
            "site.example", std::nullopt, "valid", 2},
        {"expires soon", "203.0.113.11", {"203.0.113.11"}, {.valid_until = std::chrono::seconds(13 * kDay + 23 * 3600)},
            "203.0.113.11", std::nullopt, "expires_soon", 2},
        {"expired", "203.0.113.12", {"203.0.113.12"}, {.valid_from = std::chrono::seconds(-10 * kDay), .valid_until = std::chrono::seconds(-3600)},
            "203.0.113.12", "expired", "expired", 2},
        {"not yet valid", "203.0.113.13", {"203.0.113.13"}, {.valid_from = std::chrono::seconds(kDay), .valid_until = std::chrono::seconds(10 * kDay)},
            "203.0.113.13", "not_valid_yet", "not_yet_valid", 2},
        {"self-signed", "203.0.113.14", {"203.0.113.14"}, {.self_signed = true}, "203.0.113.14", "unknown_issuer",
            "untrusted_issuer", 1},
        {"wrong name", "203.0.113.15", {"other.example"}, {}, "203.0.113.15", "wrong_name", "wrong_name", 2},
        {"intermediate sent", "203.0.113.16", {"203.0.113.16"}, {.valid_until = std::chrono::seconds(20 * kDay), .via_intermediate = true},
            "203.0.113.16", std::nullopt, "valid", 3},
        {"intermediate missing", "203.0.113.17", {"203.0.113.17"}, {.via_intermediate = true, .send_intermediate = false},
            "203.0.113.17", "unknown_issuer", "untrusted_issuer", 2},
        {"IPv6 address in the certificate", "2001:db8:d0c::1", {"2001:db8:d0c::1"}, {.valid_until = std::chrono::seconds(20 * kDay)},
            "[2001:db8:d0c::1]", std::nullopt, "valid", 2},
    };
    for (const auto& item : cases) {
        serve(item.address, item.names, item.options);
    }
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const auto report = inspect(item.host);
        EXPECT_EQ(report.error, std::nullopt) << report.error_detail.value_or("");
        EXPECT_EQ(report.port, 443);
        ASSERT_TRUE(report.trust);
        EXPECT_EQ(report.trust->ok, !item.issue);
        EXPECT_EQ(report.trust->issue ? std::optional<std::string>(cert_issue_text(*report.trust->issue)) : std::nullopt, item.issue);
        EXPECT_EQ(report.verdict, item.verdict);
        ASSERT_EQ(report.chain.size(), item.chain_length);
        EXPECT_EQ(report.chain.front().sans.front(), item.names.front());
        EXPECT_EQ(report.protocol, "TLS 1.3");
        EXPECT_TRUE(report.cipher && report.cipher->starts_with("TLS13_")) << report.cipher.value_or("");
        EXPECT_EQ(report.alpn, std::nullopt); // the server agrees no protocol
        EXPECT_EQ(report.tls12, true);
        EXPECT_EQ(report.tls13, true);
        ASSERT_TRUE(report.days_left);
        ASSERT_TRUE(report.handshake_ms);
        EXPECT_GT(*report.handshake_ms, 0.0);
    }
    // Days left are counted down from the leaf's end, whole days rounded down (the certificates
    // end a minute short of whole days, so the count does not depend on when in a second it runs).
    EXPECT_EQ(inspect("site.example").days_left, 29);
    EXPECT_EQ(inspect("203.0.113.11").days_left, 13);
    EXPECT_EQ(inspect("203.0.113.12").days_left, -1);
}

TEST_F(TlsInspectLabTest, VersionSupportAndAddresses)
{
    serve("203.0.113.20", {"203.0.113.20"}, {}, TLS1_2_VERSION, TLS1_2_VERSION);
    serve("203.0.113.21", {"203.0.113.21"}, {}, TLS1_3_VERSION, TLS1_3_VERSION);

    const auto tls12 = inspect("https://user@203.0.113.20:443/path?q#f");
    EXPECT_EQ(tls12.host, "203.0.113.20");
    EXPECT_EQ(tls12.address, "203.0.113.20");
    EXPECT_EQ(tls12.protocol, "TLS 1.2");
    EXPECT_TRUE(tls12.cipher && tls12.cipher->starts_with("TLS_ECDHE_ECDSA_WITH_")) << tls12.cipher.value_or("");
    EXPECT_EQ(tls12.tls12, true);
    EXPECT_EQ(tls12.tls13, false);

    const auto tls13 = inspect("203.0.113.21");
    EXPECT_EQ(tls13.protocol, "TLS 1.3");
    EXPECT_EQ(tls13.tls12, false);
    EXPECT_EQ(tls13.tls13, true);

    // Nothing listens: the connect fails and the version support is unknown.
    const auto closed = inspect("203.0.113.22:8443");
    EXPECT_EQ(closed.error, "connect_failed");
    EXPECT_TRUE(closed.error_detail);
    EXPECT_EQ(closed.address, "203.0.113.22");
    EXPECT_EQ(closed.port, 8443);
    EXPECT_EQ(closed.tls12, std::nullopt);
    EXPECT_EQ(closed.tls13, std::nullopt);
    EXPECT_TRUE(closed.chain.empty());
    EXPECT_EQ(closed.trust, std::nullopt);

    // A name the resolver does not know.
    const auto unknown = inspect("missing.example", "  ");
    EXPECT_EQ(unknown.error, "resolve_failed");
    EXPECT_EQ(unknown.host, "missing.example");
    EXPECT_EQ(unknown.sni, std::nullopt);
    EXPECT_EQ(unknown.address, std::nullopt);

    // An SNI that cannot be a server name is refused after the address is known.
    const auto bad_sni = inspect("203.0.113.20", "bad name");
    EXPECT_EQ(bad_sni.error, "bad_host");
    EXPECT_EQ(bad_sni.address, "203.0.113.20");
    EXPECT_EQ(bad_sni.sni, "bad name");

    const auto refused = inspect("bad host");
    EXPECT_EQ(refused.error, "bad_host");
    EXPECT_EQ(refused.port, 0);
    EXPECT_EQ(to_json(refused)["host"], "");
}

TEST_F(TlsInspectLabTest, SniChoosesTheNameTheCertificateIsCheckedAgainst)
{
    serve("203.0.113.30", {"named.example"}, {.valid_until = std::chrono::seconds(20 * kDay)});
    const auto by_address = inspect("203.0.113.30");
    ASSERT_TRUE(by_address.trust);
    EXPECT_EQ(by_address.trust->issue, CertIssue::wrong_name);
    const auto with_sni = inspect("203.0.113.30", "named.example");
    ASSERT_TRUE(with_sni.trust);
    EXPECT_TRUE(with_sni.trust->ok);
    EXPECT_EQ(with_sni.sni, "named.example");
    EXPECT_EQ(with_sni.verdict, "valid");
}

TEST_F(TlsInspectLabTest, ARootInstalledOnTheMachineIsNotTrusted)
{
    // What a proxy or security software does: its own CA in the system store, and certificates it
    // makes for every site. The program trusts only its built-in roots (and, here, the lab's).
    lab::TrustStore interceptor;
    lab->trust().install_system_root(interceptor.ca_certificate());
    lab->start_server<lab::ScriptedHttpServer>("docs", "203.0.113.40", 443, std::map<std::string, lab::ScriptedReply>{},
        lab::TlsServerOptions{interceptor.issue({"203.0.113.40"})});
    const auto report = inspect("203.0.113.40");
    ASSERT_TRUE(report.trust);
    EXPECT_FALSE(report.trust->ok);
    EXPECT_EQ(report.trust->issue, CertIssue::unknown_issuer);
    EXPECT_EQ(report.verdict, "untrusted_issuer");
    ASSERT_FALSE(report.chain.empty());
    EXPECT_EQ(report.chain.front().issuer_cn, "Vessa lab CA");
}

TEST_F(TlsInspectLabTest, OpenSslServer)
{
    const auto credentials = lab->trust().issue({"s-server.example", "203.0.113.50"}, {.valid_until = std::chrono::seconds(40 * kDay - 60), .rsa = true});
    lab->start_process("docs", {"openssl", "s_server", "-quiet", "-accept", "203.0.113.50:443", "-cert",
        credentials.certificate.string(), "-key", credentials.private_key.string(), "-cert_chain",
        credentials.certificate.string(), "-alpn", "http/1.1", "-www"});
    // s_server takes a moment to listen.
    ASSERT_TRUE(test::eventually([&] {
        return lab->run_in("client", [] {
            boost::asio::io_context io;
            boost::asio::ip::tcp::socket socket(io);
            boost::system::error_code error;
            socket.connect({boost::asio::ip::make_address("203.0.113.50"), 443}, error);
            return !error;
        });
    }, 60s));
    const auto report = inspect("203.0.113.50");
    EXPECT_EQ(report.error, std::nullopt) << report.error_detail.value_or("");
    EXPECT_EQ(report.protocol, "TLS 1.3");
    EXPECT_EQ(report.alpn, "http/1.1");
    ASSERT_TRUE(report.trust);
    EXPECT_TRUE(report.trust->ok);
    EXPECT_EQ(report.verdict, "valid");
    ASSERT_GE(report.chain.size(), 1u);
    EXPECT_EQ(report.chain.front().subject_cn, "s-server.example");
    EXPECT_EQ(report.chain.front().key_type, "rsa");
    EXPECT_EQ(report.chain.front().key_bits, 2048u);
    EXPECT_EQ(report.days_left, 39);
}

} // namespace
} // namespace vessa::tlsinspect
