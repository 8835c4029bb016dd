// One TLS attempt against an address: a fresh client context that trusts the built-in web roots,
// offers h2 then http/1.1 and records (without enforcing) the verification of what the server
// presents.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/tlsinspect/recording_verifier.hpp"

namespace vessa::tlsinspect {

inline constexpr std::chrono::seconds kProbeConnectLimit{6};
inline constexpr std::chrono::seconds kProbeHandshakeLimit{8};

enum class TlsVersions { tls12_and_13, tls12_only, tls13_only };

struct ProbeOutcome {
    std::string protocol; // tls_version_name of the negotiated version
    std::string cipher;   // e.g. "TLS13_AES_128_GCM_SHA256" or "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"
    std::optional<std::string> alpn;
    std::vector<DerBytes> chain;
    std::optional<long> failure; // the recorded verification error
    double handshake_ms = 0;     // rounded to 0.1 ms
};

struct ProbeError {
    std::string code; // "connect_timeout", "connect_failed", "timeout", "handshake_failed"
    std::optional<std::string> detail;
};

boost::asio::awaitable<std::expected<ProbeOutcome, ProbeError>> tls_probe(
    IpAddress address, std::uint16_t port, std::string server_name, TlsVersions versions);

// Milliseconds with one decimal: round(seconds × 10,000) / 10.
double round_tenth_ms(std::chrono::steady_clock::duration duration);

// The TLS 1.3 suites as "TLS13_…", the others by their standard name; "" for none.
std::string cipher_name(const SSL* connection);

// OpenSSL's text of the last error on this thread (or of `fallback`), for handshake failures.
std::string tls_error_text(const std::string& fallback);

} // namespace vessa::tlsinspect
