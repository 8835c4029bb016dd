// The records between the program and its ICMP helper. The helper decodes requests from whatever
// process started it, and the program decodes what its helper answers: neither may read outside
// the record, a request that decodes may only ask for what the helper may send, and whatever
// decodes encodes back to exactly the same bytes (one record, one meaning).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/icmp/broker_protocol.hpp"

namespace broker = vessa::platform::broker;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);

    const auto request = broker::decode_request(bytes);
    if (request) {
        const auto again = broker::encode_request(*request);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
            std::abort();
        }
        if (!broker::sendable_destination(request->family, request->destination) || request->ttl == 0
            || request->payload_size < broker::smallest_payload || request->payload_size > broker::largest_payload
            || request->wait_ms == 0
            || request->wait_ms > broker::longest_wait_ms) {
            std::abort();
        }
    } else if (size != broker::request_size && request.error() != broker::RefusedRequest{}) {
        // A record of the wrong length carries nothing to answer with.
        std::abort();
    }

    if (const auto answer = broker::decode_answer(bytes)) {
        const auto again = broker::encode_answer(*answer);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
            std::abort();
        }
    }
    return 0;
}
