#include "core/tls/tls_configs.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "core/common/address.hpp"
#include "core/tls/trust_anchors.hpp"

namespace vessa {

namespace {

// ALPN protocols in wire form: each name prefixed by its length.
std::vector<unsigned char> alpn_wire(std::initializer_list<std::string_view> protocols)
{
    std::vector<unsigned char> wire;
    for (auto protocol : protocols) {
        wire.push_back(static_cast<unsigned char>(protocol.size()));
        wire.insert(wire.end(), protocol.begin(), protocol.end());
    }
    return wire;
}

TlsConfig build_config(std::initializer_list<std::string_view> alpn)
{
    auto config = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    SSL_CTX* context = config->native_handle();
    // The distribution's OpenSSL settings may allow older versions; the program speaks 1.2 and 1.3.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, 0);
    SSL_CTX_set_cert_store(context, web_pki_root_store().release());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    const auto wire = alpn_wire(alpn);
    SSL_CTX_set_alpn_protos(context, wire.data(), static_cast<unsigned int>(wire.size()));
    return config;
}

} // namespace

RootStore web_pki_root_store()
{
    RootStore store(X509_STORE_new());
    for (const auto& anchor : built_in_anchor_certificates()) {
        X509_STORE_add_cert(store.get(), anchor.get());
    }
    for (const auto& anchor : lab_anchor_certificates()) {
        X509_STORE_add_cert(store.get(), anchor.get());
    }
    // Adding a root that is already there leaves an error behind; it must not reach a later
    // handshake's error report.
    ERR_clear_error();
    return store;
}

// Function-local statics: built once, first builder wins, concurrent first callers wait for it.
TlsConfig web_tls_config()
{
    static const TlsConfig config = build_config({"h2", "http/1.1"});
    return config;
}

TlsConfig dot_tls_config()
{
    static const TlsConfig config = build_config({"dot"});
    return config;
}

TlsConfig timing_tls_config()
{
    static const TlsConfig config = build_config({"http/1.1"});
    return config;
}

TlsConfig hold_tls_config()
{
    static const TlsConfig config = build_config({"http/1.1"});
    return config;
}

bool server_name_acceptable(std::string_view name)
{
    if (parse_ip(name)) {
        return true;
    }
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    if (name.empty() || name.size() > 253) {
        return false;
    }
    bool last_all_digits = false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = std::min(name.find('.', start), name.size());
        const auto label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        last_all_digits = true;
        for (char c : label) {
            const bool digit = c >= '0' && c <= '9';
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!digit && !letter && c != '-' && c != '_') {
                return false;
            }
            last_all_digits = last_all_digits && digit;
        }
        start = end + 1;
    }
    // A dotted run of numbers that is not an address (1.2.3.999) is no host name either.
    return !last_all_digits;
}

bool prepare_client_connection(SSL* connection, std::string_view server_name)
{
    const std::string name(server_name);
    if (parse_ip(name)) {
        // Addresses are not sent as SNI; the certificate must list the address itself.
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection), name.c_str()) == 1;
    }
    return SSL_set_tlsext_host_name(connection, name.c_str()) == 1 && SSL_set1_host(connection, name.c_str()) == 1;
}

} // namespace vessa
