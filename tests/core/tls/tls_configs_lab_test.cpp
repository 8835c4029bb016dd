// The shared TLS client configurations against lab TLS servers: what each offers, which servers
// they accept (the built-in roots and, in this test build, the lab's CA; TLS 1.2 and later only),
// and that a root installed in the machine's trust store is not one of them.
#include "core/tls/tls_configs.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <gtest/gtest.h>

#include <mutex>

namespace vessa {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Accepts TLS connections, notes the ALPN list each client offered and picks its first entry.
class AlpnRecordingServer : public lab::LabServer {
public:
    AlpnRecordingServer(lab::ServerCredentials credentials, std::string address, int max_version)
        : credentials_(std::move(credentials)), address_(std::move(address)), max_version_(max_version)
    {
    }

    void start(asio::io_context& io) override
    {
        context_.use_certificate_chain_file(credentials_.certificate.string());
        context_.use_private_key_file(credentials_.private_key.string(), asio::ssl::context::pem);
        SSL_CTX* native = context_.native_handle();
        if (max_version_ != 0) {
            SSL_CTX_set_security_level(native, 0);
            SSL_CTX_set_min_proto_version(native, max_version_);
            SSL_CTX_set_max_proto_version(native, max_version_);
        }
        SSL_CTX_set_alpn_select_cb(native, &AlpnRecordingServer::select, this);
        acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(address_), 443));
        accept();
    }

    std::vector<std::vector<std::string>> offers() const
    {
        const std::lock_guard lock(mutex_);
        return offers_;
    }

private:
    using Stream = asio::ssl::stream<tcp::socket>;

    static int select(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
        unsigned int in_length, void* self)
    {
        auto* server = static_cast<AlpnRecordingServer*>(self);
        std::vector<std::string> offered;
        for (unsigned int at = 0; at < in_length; at += 1 + in[at]) {
            offered.emplace_back(reinterpret_cast<const char*>(in + at + 1), in[at]);
        }
        {
            const std::lock_guard lock(server->mutex_);
            server->offers_.push_back(offered);
        }
        if (in_length == 0) {
            return SSL_TLSEXT_ERR_NOACK;
        }
        *out = in + 1;
        *out_length = in[0];
        return SSL_TLSEXT_ERR_OK;
    }

    void accept()
    {
        acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) {
                return;
            }
            if (!error) {
                auto stream = std::make_shared<Stream>(std::move(socket), context_);
                stream->async_handshake(Stream::server, [stream](boost::system::error_code) {});
            }
            accept();
        });
    }

    lab::ServerCredentials credentials_;
    std::string address_;
    int max_version_;
    asio::ssl::context context_{asio::ssl::context::tls_server};
    std::optional<tcp::acceptor> acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> offers_;
};

struct Handshake {
    bool ok = false;
    std::string alpn;
    std::string error;
};

Handshake connect_with(const TlsConfig& config, const std::string& address, const std::string& server_name)
{
    asio::io_context io;
    asio::ssl::stream<tcp::socket> stream(io, *config);
    Handshake result;
    if (!prepare_client_connection(stream.native_handle(), server_name)) {
        result.error = "name refused";
        return result;
    }
    boost::system::error_code error;
    stream.lowest_layer().connect(tcp::endpoint(asio::ip::make_address(address), 443), error);
    if (!error) {
        stream.handshake(asio::ssl::stream_base::client, error);
    }
    result.ok = !error;
    result.error = error.message();
    const unsigned char* alpn = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(stream.native_handle(), &alpn, &length);
    result.alpn.assign(reinterpret_cast<const char*>(alpn), length);
    return result;
}

using TlsConfigsLabTest = lab::LabTest;

TEST_F(TlsConfigsLabTest, EachConfigurationOffersItsAlpnListAndTrustsTheLabRoot)
{
    lab::LabNetwork lab;
    auto& server = lab.start_server<AlpnRecordingServer>("cloudflare",
        lab.trust().issue({"one.one.one.one", "1.1.1.1"}), "1.1.1.1", 0);
    const std::pair<TlsConfig (*)(), std::vector<std::string>> configs[] = {
        {&web_tls_config, {"h2", "http/1.1"}},
        {&dot_tls_config, {"dot"}},
        {&timing_tls_config, {"http/1.1"}},
        {&hold_tls_config, {"http/1.1"}},
    };
    lab.run_in_with_mounts("client", [&] {
        for (const auto& [config, alpn] : configs) {
            // By name and by address: the certificate lists both.
            auto by_name = connect_with(config(), "1.1.1.1", "one.one.one.one");
            EXPECT_TRUE(by_name.ok) << by_name.error;
            EXPECT_EQ(by_name.alpn, alpn.front());
            auto by_address = connect_with(config(), "1.1.1.1", "1.1.1.1");
            EXPECT_TRUE(by_address.ok) << by_address.error;
            // A name the certificate does not carry fails verification.
            auto wrong_name = connect_with(config(), "1.1.1.1", "dns.google");
            EXPECT_FALSE(wrong_name.ok);
        }
    });
    const auto offers = server.offers();
    ASSERT_EQ(offers.size(), 12U);
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(offers[index * 3], configs[index].second);
    }
}

TEST_F(TlsConfigsLabTest, OldProtocolsAndUnknownAuthoritiesAreRefused)
{
    lab::LabNetwork lab;
    lab::TrustStore stranger;
    // Installed on the machine, as a proxy or a company would: still not trusted.
    lab.trust().install_system_root(stranger.ca_certificate());
    lab.start_server<AlpnRecordingServer>("cloudflare", lab.trust().issue({"1.1.1.1"}), "1.1.1.1", TLS1_1_VERSION);
    lab.start_server<AlpnRecordingServer>("google", stranger.issue({"8.8.8.8"}), "8.8.8.8", 0);
    lab.run_in_with_mounts("client", [&] {
        for (auto config : {&web_tls_config, &dot_tls_config, &timing_tls_config, &hold_tls_config}) {
            EXPECT_FALSE(connect_with(config(), "1.1.1.1", "1.1.1.1").ok);
            auto unknown = connect_with(config(), "8.8.8.8", "8.8.8.8");
            EXPECT_FALSE(unknown.ok);
            EXPECT_NE(unknown.error.find("certificate verify failed"), std::string::npos) << unknown.error;
        }
    });
}

} // namespace
} // namespace vessa
