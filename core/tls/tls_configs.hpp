// The program's shared TLS client configurations. Each is an OpenSSL client context built once, on
// first use, and kept for the life of the process; they trust the system's public web trust
// anchors (/etc/ssl/certs), allow TLS 1.2 and 1.3 only, present no client certificate, verify the
// peer, and differ only in the ALPN list they offer:
//   web_tls_config     h2, http/1.1   the site check's TLS and HTTP fetches
//   dot_tls_config     dot            DNS over TLS
//   timing_tls_config  http/1.1       HTTP timing
//   hold_tls_config    http/1.1       the hold test (a separate instance equal to timing's)
//
// A context cannot know which server a connection is for, so host-name (or address) verification
// and SNI are set per connection with prepare_client_connection.
#pragma once

#include <memory>
#include <string_view>

#include <boost/asio/ssl/context.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace vessa {

using TlsConfig = std::shared_ptr<boost::asio::ssl::context>;

TlsConfig web_tls_config();
TlsConfig dot_tls_config();
TlsConfig timing_tls_config();
TlsConfig hold_tls_config();

struct X509StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using RootStore = std::unique_ptr<X509_STORE, X509StoreDeleter>;

// A new store holding the system's public web trust anchors (the bundle and the hashed folder
// under /etc/ssl/certs). Built on every call; an unreadable trust folder gives an empty store, so
// every verification then fails rather than anything being trusted.
RootStore web_pki_root_store();

// Where the system's trust anchors live; libcurl is pointed at the same bundle.
inline constexpr const char* kSystemTrustBundle = "/etc/ssl/certs/ca-certificates.crt";
inline constexpr const char* kSystemTrustFolder = "/etc/ssl/certs";

// Sets what one connection must verify: the server name sent as SNI (names only, not addresses)
// and the identity its certificate must carry (a DNS name, or an IP address for a literal).
// Returns false when OpenSSL refuses the name.
bool prepare_client_connection(SSL* connection, std::string_view server_name);

} // namespace vessa
