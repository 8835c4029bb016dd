// The SNTP client's packet work (RFC 5905): converting times to and from NTP timestamps, building
// the 48-byte client request, and judging one datagram that came back. Pure, so the reader of
// outside bytes can be tested and fuzzed on its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace vessa::ntp {

// Signed nanoseconds since the Unix epoch (negative before 1970); 64 bits would overflow in
// intermediate products of the fraction conversion.
__extension__ typedef __int128 UnixNanos;
__extension__ typedef unsigned __int128 UnsignedNanos;

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// Seconds from 1 January 1900 (the NTP epoch) to 1 January 1970.
inline constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;
inline constexpr std::size_t kPacketSize = 48;

// High word: seconds since 1900 modulo 2^32; low word: the fraction in units of 2^-32 s.
std::uint64_t unix_to_ntp_timestamp(UnixNanos when);

// The timestamp read as lying in NTP era 0 (1900 to 2036).
UnixNanos ntp_to_unix_nanos(std::uint64_t timestamp);

// The timestamp read in the era that puts it nearest `reference`. A timestamp holds only 32 bits
// of seconds, so it wraps on 7 February 2036; taking the era of the local clock keeps offsets
// right across the wrap as long as the clocks are within 68 years of each other.
UnixNanos ntp_to_unix_nanos_near(std::uint64_t timestamp, UnixNanos reference);

// Leap indicator 0, version 4, mode 3 (client), everything else zero but the transmit timestamp.
std::array<std::uint8_t, kPacketSize> build_request(std::uint64_t transmit_timestamp);

// What one received datagram means for the query that sent `transmit_timestamp` at `sent`
// (wall clock) and saw the datagram at `arrived`.
struct Ignored {};                 // too short, not a server reply, wrong version or origin
struct KissOfDeath {
    std::string ref_id;            // the kiss code, such as "RATE"
};
struct Unsynchronised {
    std::string ref_id;
};
struct Measured {
    UnixNanos offset = 0;          // positive: the server's clock is ahead of ours
    UnixNanos delay = 0;           // never negative
    std::uint8_t stratum = 0;
    std::string ref_id;
};
using AnswerMeaning = std::variant<Ignored, KissOfDeath, Unsynchronised, Measured>;

AnswerMeaning read_answer(std::span<const std::uint8_t> datagram, std::uint64_t transmit_timestamp,
                          UnixNanos sent, UnixNanos arrived);

// The reference id as text: a dotted address for stratum 2 and above; for stratum 0 and 1 the
// ASCII bytes up to the first zero, each byte outside '!'..'~' replaced by '?'.
std::string reference_id_text(std::uint8_t stratum, std::span<const std::uint8_t, 4> bytes);

} // namespace vessa::ntp
