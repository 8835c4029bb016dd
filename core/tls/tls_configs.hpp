// The program's shared TLS client configurations. Each is an OpenSSL client context built once, on
// first use, and kept for the life of the process; they trust the built-in public web trust
// anchors (core/tls/trust_anchors.hpp) and nothing installed on the machine, allow TLS 1.2 and 1.3 only, present no client certificate, verify the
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

// A new store holding the built-in public web trust anchors (and, in a test build, the lab's CA
// when a lab has mounted it). Built on every call from certificates parsed once.
RootStore web_pki_root_store();

// Whether `name` can be a TLS server name: an IP address, or a DNS name of at most 253 characters
// (a trailing dot allowed) made of labels of 1 to 63 letters, digits, hyphens and underscores that
// neither begin nor end with a hyphen, and not all digits in its last label.
bool server_name_acceptable(std::string_view name);

// Sets what one connection must verify: the server name sent as SNI (names only, not addresses)
// and the identity its certificate must carry (a DNS name, or an IP address for a literal).
// Returns false when OpenSSL refuses the name.
bool prepare_client_connection(SSL* connection, std::string_view server_name);

} // namespace vessa
