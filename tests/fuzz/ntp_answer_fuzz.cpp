// An NTP server's answer comes from the network: judging it never crashes, a measured answer
// never has a negative delay, and only a server-mode answer echoing our transmit time counts.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/ntp/ntp_packet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vessa::ntp;
    const std::span<const std::uint8_t> datagram(data, size);
    // The transmit time is taken from the input itself half of the time, so the origin check passes.
    std::uint64_t transmit = 0x83AA'7E80'0000'0000u;
    if (size >= 32 && (data[0] & 0x40) != 0) {
        transmit = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            transmit = (transmit << 8) | data[24 + i];
        }
    }
    const UnixNanos sent = ntp_to_unix_nanos(transmit);
    const auto meaning = read_answer(datagram, transmit, sent, sent + 1'000'000);
    if (const auto* measured = std::get_if<Measured>(&meaning)) {
        if (measured->delay < 0 || size < kPacketSize || (data[0] & 0x7) != 4) {
            __builtin_trap();
        }
    }
    if (size >= 8) {
        std::uint64_t stamp = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            stamp = (stamp << 8) | data[i];
        }
        // The era chosen puts the time within half an era of the reference.
        const UnixNanos near = ntp_to_unix_nanos_near(stamp, sent);
        const UnixNanos half_era = (static_cast<UnixNanos>(1) << 31) * kNanosPerSecond;
        if (near - sent > half_era || sent - near > half_era) {
            __builtin_trap();
        }
    }
    return 0;
}
