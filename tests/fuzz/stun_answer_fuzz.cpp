// A STUN answer comes from the network: reading it never crashes or reads past the datagram, and
// an accepted answer always carries the request's transaction id.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/stun/stun_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vessa::stun;
    TransactionId id{};
    if (size >= 20) {
        std::copy_n(data + 8, 12, id.begin()); // half the inputs answer their own transaction
        if (size % 3 == 0) {
            id[0] ^= 0xFF;
        }
    }
    const auto answer = read_binding_answer(std::span(data, size), id);
    if (answer && (size < 20 || !std::equal(id.begin(), id.end(), data + 8))) {
        __builtin_trap();
    }
    decode_stun_address(std::span(data, size), true, id);
    return 0;
}
