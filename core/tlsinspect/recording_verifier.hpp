// Certificate verifiers that see what a server presents. Each wraps OpenSSL's own web-PKI
// verification (the trust store, the host name or address set on the connection) and keeps a copy
// of the certificates:
//   Recording  keeps the whole presented chain and the verification error, and always lets the
//              handshake go on, so a server with a bad certificate can still be inspected;
//   Capture    keeps the end-entity certificate and answers as the verification does.
// Install one on a client context with `install`; the context keeps a raw pointer, so the verifier
// (held by a shared_ptr) must outlive every connection made with that context.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <openssl/ssl.h>

namespace vessa::tlsinspect {

using DerBytes = std::vector<std::uint8_t>;

class Recording {
public:
    void install(SSL_CTX* context);

    // The chain of the last verification: the end entity first, then the other presented
    // certificates in the order the server sent them.
    std::vector<DerBytes> chain() const;
    // The last verification error (an X509_V_ERR_* value), taken out; none when it passed.
    std::optional<long> take_failure();

private:
    static int verify(X509_STORE_CTX* store_context, void* self);

    mutable std::mutex mutex_;
    std::vector<DerBytes> chain_;
    std::optional<long> failure_;
};

class Capture {
public:
    void install(SSL_CTX* context);

    // The end-entity certificate of the last verification, if one was seen.
    std::optional<DerBytes> seen() const;

private:
    static int verify(X509_STORE_CTX* store_context, void* self);

    mutable std::mutex mutex_;
    std::optional<DerBytes> seen_;
};

} // namespace vessa::tlsinspect
