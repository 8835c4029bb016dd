// The certificate summary: what one X.509 certificate says about itself (names, validity, key,
// signature algorithm, fingerprint, serial), read from its DER bytes by a small reader of our own.
// It checks no signature, trust, date or policy; it reads only the elements it needs and skips
// the rest. Stateless; callable from any task.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace vessa::tlsinspect {

struct CertInfo {
    std::optional<std::string> subject_cn;
    std::optional<std::string> subject_org;
    std::vector<std::string> sans; // DNS names and IP addresses, in certificate order
    std::optional<std::string> issuer_cn;
    std::optional<std::string> issuer_org;
    std::int64_t not_before = 0; // seconds since the Unix epoch
    std::int64_t not_after = 0;
    std::string key_type; // "rsa", "ec", "ed25519", "ed448" or "unknown"
    std::optional<std::uint32_t> key_bits;
    std::optional<std::string> key_curve;
    std::string sig_alg;
    std::string sha256; // 64 lowercase hexadecimal digits
    std::string serial; // lowercase hexadecimal
    bool self_signed = false;

    friend bool operator==(const CertInfo&, const CertInfo&) = default;
};

// Every key written, absent values as null, in declared order.
json::Json to_json(const CertInfo& info);

// The summary of exactly one DER certificate (the fingerprint covers every byte given), or
// nothing when its structure cannot be read.
std::optional<CertInfo> summarize_certificate(std::span<const std::uint8_t> der);

// Object identifier content bytes as dotted text. Arcs of any length are written exactly (an arc
// too large for 64 bits is not wrapped); an incomplete last sub-identifier is ignored.
std::string oid_to_dotted(std::span<const std::uint8_t> content);

// An ASN.1 time's seconds since the epoch: UTCTime (tag 0x17, two-digit year) or, for any other
// tag, a four-digit year; nothing when it is unreadable.
std::optional<std::int64_t> certificate_time(std::uint8_t tag, std::span<const std::uint8_t> content);

} // namespace vessa::tlsinspect
