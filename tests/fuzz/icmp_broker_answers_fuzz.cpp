// What the ICMP helper's raw sockets receive comes from any host, and from any local process that
// sends ICMP: the matcher must never read outside the packet, and it may only ever answer about
// a request it has waiting, once, with that request's identity and a reply of its exact size.
// Half of the inputs go in as IPv4 packets, half as ICMPv6 messages, against a table holding
// requests to the addresses and identifiers the seed corpus uses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/icmp/broker_echoes.hpp"

namespace broker = vessa::platform::broker;

namespace {

struct Waiting {
    broker::Family family;
    broker::AddressBytes destination;
    std::uint16_t payload_size;
};

// 192.0.2.1 and 2001:db8::1, identifier 0x1234, sequences 1 to 3 with payloads of 8 (the cookie
// alone), 13 and 56 bytes.
constexpr broker::AddressBytes broker_fuzz_v4{192, 0, 2, 1};
constexpr broker::AddressBytes broker_fuzz_v6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const broker::Family family = (data[0] & 1) != 0 ? broker::Family::v6 : broker::Family::v4;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data) + 1, size - 1);

    // A fixed key (zero), so that a corpus entry can carry a matching cookie.
    broker::EchoTable table(broker::CookieKey{});
    static std::array<std::byte, broker::largest_echo_message> message;
    const std::array<std::uint16_t, 3> sizes{broker::smallest_payload, 13, 56};
    for (std::uint16_t sequence = 1; sequence <= sizes.size(); ++sequence) {
        broker::EchoRequest request;
        request.family = family;
        request.destination = family == broker::Family::v4 ? broker_fuzz_v4 : broker_fuzz_v6;
        request.identifier = 0x1234;
        request.sequence = sequence;
        request.payload_size = sizes[sequence - 1];
        request.tag = sequence;
        request.wait_ms = 1000;
        const auto prepared = table.prepare(request, 0, message);
        if (!prepared) {
            std::abort();
        }
        table.sent(prepared->slot, broker::WallTime{1, 2});
    }

    broker::RawArrival arrival;
    arrival.bytes = bytes;
    arrival.source = family == broker::Family::v4 ? broker::AddressBytes{} : broker_fuzz_v6;
    arrival.hop_limit = 64;
    arrival.received = broker::WallTime{1, 3};
    const auto answer = table.match(family, arrival, 10);
    if (!answer) {
        if (table.waiting(10) != sizes.size()) {
            std::abort();
        }
        return 0;
    }
    if (answer->tag < 1 || answer->tag > sizes.size() || answer->identifier != 0x1234 || answer->sequence != answer->tag
        || answer->family != family || table.waiting(10) != sizes.size() - 1
        || (answer->kind != broker::AnswerKind::echo_reply && answer->kind != broker::AnswerKind::icmp_error)
        || (answer->kind == broker::AnswerKind::echo_reply && answer->data_size != sizes[answer->tag - 1])
        || answer->sent != broker::WallTime{1, 2}) {
        std::abort();
    }
    // The same packet again answers nothing more for that request.
    if (const auto twice = table.match(family, arrival, 10); twice && twice->tag == answer->tag) {
        std::abort();
    }
    // Whatever it answers is a record the program reads.
    if (!broker::decode_answer(broker::encode_answer(*answer))) {
        std::abort();
    }
    return 0;
}
