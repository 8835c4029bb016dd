#include "core/portscan/tls_probe.hpp"

#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <openssl/x509v3.h>

#include "core/common/address_text.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/tls/tls_configs.hpp"

namespace vessa::portscan {
namespace {

namespace asio = boost::asio;

// The probe's own client: TLS 1.2 and newer, h2 and http/1.1 offered, and every certificate
// accepted. Nothing is trusted on the strength of it: the connection is closed unused.
std::shared_ptr<asio::ssl::context> probe_context()
{
    static const auto context = [] {
        auto made = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
        SSL_CTX* native = made->native_handle();
        SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(native, 0);
        SSL_CTX_set_cert_store(native, web_pki_root_store().release());
        SSL_CTX_set_verify(native, SSL_VERIFY_NONE, nullptr);
        static constexpr unsigned char kAlpn[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
        SSL_CTX_set_alpn_protos(native, kAlpn, sizeof kAlpn);
        return made;
    }();
    return context;
}

std::optional<std::string> subject_common_name(X509* certificate)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) {
        return std::nullopt;
    }
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0) {
        return std::nullopt;
    }
    std::string name(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return name.empty() ? std::nullopt : std::optional<std::string>(std::move(name));
}

std::optional<std::string> first_alternative_name(X509* certificate)
{
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (names == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (int i = 0; i < sk_GENERAL_NAME_num(names) && !found; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_DNS) {
            const ASN1_STRING* text = name->d.dNSName;
            found = std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                static_cast<std::size_t>(ASN1_STRING_length(text)));
        } else if (name->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* bytes = name->d.iPAddress;
            const auto* data = ASN1_STRING_get0_data(bytes);
            if (ASN1_STRING_length(bytes) == 4) {
                found = asio::ip::address_v4({data[0], data[1], data[2], data[3]}).to_string();
            } else if (ASN1_STRING_length(bytes) == 16) {
                asio::ip::address_v6::bytes_type raw{};
                std::copy_n(data, 16, raw.begin());
                found = address_text(asio::ip::address_v6(raw));
            }
        }
    }
    GENERAL_NAMES_free(names);
    return found;
}

std::string version_name(SSL* connection)
{
    switch (SSL_version(connection)) {
    case TLS1_3_VERSION:
        return "TLS 1.3";
    case TLS1_2_VERSION:
        return "TLS 1.2";
    default:
        return SSL_get_version(connection);
    }
}

} // namespace

std::optional<std::string> tls_server_name(std::string_view host, const IpAddress& address)
{
    if (server_name_acceptable(host)) {
        return std::string(host);
    }
    return address_text(address);
}

asio::awaitable<std::optional<TlsProbeResult>> tls_probe(std::string host, IpAddress address, std::uint16_t port)
{
    const auto server_name = tls_server_name(host, address);
    if (!server_name) {
        co_return std::nullopt;
    }
    const asio::ip::tcp::endpoint endpoint(address, port);
    auto connected = co_await net::connect_tcp(endpoint, kTlsConnectLimit);
    if (connected.state != net::ConnectState::connected) {
        co_return std::nullopt;
    }
    asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(*connected.socket), *probe_context());
    if (!parse_ip(*server_name)) {
        SSL_set_tlsext_host_name(stream.native_handle(), server_name->c_str());
    }
    const auto shaken = co_await with_time_limit(kTlsHandshakeLimit,
        stream.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable)));
    if (!shaken || std::get<0>(*shaken)) {
        co_return std::nullopt;
    }
    TlsProbeResult result;
    result.version = version_name(stream.native_handle());
    if (X509* leaf = SSL_get0_peer_certificate(stream.native_handle())) {
        result.leaf_name = subject_common_name(leaf);
        if (!result.leaf_name) {
            result.leaf_name = first_alternative_name(leaf);
        }
    }
    boost::system::error_code ignored;
    stream.lowest_layer().close(ignored);
    co_return result;
}

} // namespace vessa::portscan
