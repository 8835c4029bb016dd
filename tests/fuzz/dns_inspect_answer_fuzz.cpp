// Inspected answers come from any resolver: reading any bytes never crashes, a read answer keeps
// the id check, its code matches its name, and its rows and result serialise as JSON.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/dnsinspect/message_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span bytes(data, size);
    const auto unchecked = vessa::dnsinspect::parse_dns_response(bytes, false, 0);
    if (!unchecked) {
        return 0;
    }
    const std::uint16_t id = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
    if (!vessa::dnsinspect::parse_dns_response(bytes, true, id)
        || vessa::dnsinspect::parse_dns_response(bytes, true, static_cast<std::uint16_t>(id + 1))) {
        __builtin_trap();
    }
    if (unchecked->rcode != vessa::dnsinspect::rcode_name(unchecked->rcode_code) || unchecked->size_bytes != size
        || !unchecked->flags.qr) {
        __builtin_trap();
    }
    vessa::dnsinspect::InspectResult result;
    result.answers = unchecked->answers;
    result.authority = unchecked->authority;
    result.additional = unchecked->additional;
    vessa::json::Json out;
    to_json(out, result);
    (void)out.dump(-1, ' ', false, vessa::json::Json::error_handler_t::strict);
    return 0;
}
