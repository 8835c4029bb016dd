// When a TLS connection's handshake ended, as OpenSSL saw it.
//
// A coroutine that awaits a handshake resumes only after the runtime has handed the completion on
// (the time limit's race, the strand, a free io thread): on a busy machine that adds milliseconds
// that are neither the network's nor the server's. A handshake time measured to the moment OpenSSL
// completed the handshake holds only what a handshake costs.
#pragma once

#include <optional>

#include <openssl/ssl.h>

#include "core/common/clock.hpp"

namespace vessa {

class HandshakeClock {
public:
    // Watches `connection`, which must not outlive the clock nor have an info callback of its own.
    explicit HandshakeClock(SSL* connection);
    ~HandshakeClock();
    HandshakeClock(const HandshakeClock&) = delete;
    HandshakeClock& operator=(const HandshakeClock&) = delete;

    // When the first handshake completed; none before. A TLS 1.3 server's later session tickets
    // end "handshakes" of their own and leave it as it was.
    std::optional<Instant> done() const { return done_; }

private:
    static void on_info(const SSL* connection, int where, int value);

    SSL* connection_;
    std::optional<Instant> done_;
};

} // namespace vessa
