#include "core/ntp/ntp_packet.hpp"

namespace vessa::ntp {

namespace {

constexpr UnixNanos kEraNanos = (static_cast<UnixNanos>(1) << 32) * kNanosPerSecond;

std::uint64_t read_u64(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

// Floor division of signed 128-bit values.
UnixNanos floor_div(UnixNanos value, UnixNanos divisor)
{
    UnixNanos quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

} // namespace

std::uint64_t unix_to_ntp_timestamp(UnixNanos when)
{
    const UnixNanos seconds = floor_div(when, kNanosPerSecond);
    const UnixNanos remainder = when - seconds * kNanosPerSecond;
    const auto high = static_cast<std::uint64_t>(static_cast<UnsignedNanos>(seconds + kNtpToUnixSeconds) & 0xFFFF'FFFFu);
    const auto low = static_cast<std::uint64_t>((remainder << 32) / kNanosPerSecond);
    return (high << 32) | low;
}

UnixNanos ntp_to_unix_nanos(std::uint64_t timestamp)
{
    const UnixNanos seconds = timestamp >> 32;
    const UnixNanos fraction = timestamp & 0xFFFF'FFFFu;
    return seconds * kNanosPerSecond + ((fraction * kNanosPerSecond) >> 32) -
           static_cast<UnixNanos>(kNtpToUnixSeconds) * kNanosPerSecond;
}

UnixNanos ntp_to_unix_nanos_near(std::uint64_t timestamp, UnixNanos reference)
{
    const UnixNanos era0 = ntp_to_unix_nanos(timestamp);
    // The era count that brings era 0's reading within half an era of the reference.
    const UnixNanos era = floor_div(reference - era0 + kEraNanos / 2, kEraNanos);
    return era0 + era * kEraNanos;
}

std::array<std::uint8_t, kPacketSize> build_request(std::uint64_t transmit_timestamp)
{
    std::array<std::uint8_t, kPacketSize> packet{};
    packet[0] = 0x23;
    for (std::size_t i = 0; i < 8; ++i) {
        packet[40 + i] = static_cast<std::uint8_t>(transmit_timestamp >> (56 - 8 * i));
    }
    return packet;
}

std::string reference_id_text(std::uint8_t stratum, std::span<const std::uint8_t, 4> bytes)
{
    if (stratum >= 2) {
        return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
               std::to_string(bytes[3]);
    }
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0) {
            break;
        }
        text.push_back(byte >= '!' && byte <= '~' ? static_cast<char>(byte) : '?');
    }
    return text;
}

AnswerMeaning read_answer(std::span<const std::uint8_t> datagram, std::uint64_t transmit_timestamp,
                          UnixNanos sent, UnixNanos arrived)
{
    if (datagram.size() < kPacketSize) {
        return Ignored{};
    }
    const std::uint8_t leap = datagram[0] >> 6;
    const std::uint8_t version = (datagram[0] >> 3) & 0x7;
    const std::uint8_t mode = datagram[0] & 0x7;
    if (mode != 4 || (version != 3 && version != 4) || read_u64(datagram, 24) != transmit_timestamp) {
        return Ignored{};
    }
    const std::uint8_t stratum = datagram[1];
    std::string ref_id = reference_id_text(stratum, datagram.subspan<12, 4>());
    if (stratum == 0) {
        return KissOfDeath{std::move(ref_id)};
    }
    const std::uint64_t receive = read_u64(datagram, 32);
    const std::uint64_t transmit = read_u64(datagram, 40);
    if (leap == 3 || stratum >= 16 || transmit == 0) {
        return Unsynchronised{std::move(ref_id)};
    }
    const UnixNanos t2 = ntp_to_unix_nanos_near(receive, sent);
    const UnixNanos t3 = ntp_to_unix_nanos_near(transmit, sent);
    Measured measured;
    // Integer division truncates toward zero, as the offset's definition asks.
    measured.offset = ((t2 - sent) + (t3 - arrived)) / 2;
    measured.delay = (arrived - sent) - (t3 - t2);
    if (measured.delay < 0) {
        measured.delay = 0;
    }
    measured.stratum = stratum;
    measured.ref_id = std::move(ref_id);
    return measured;
}

} // namespace vessa::ntp
