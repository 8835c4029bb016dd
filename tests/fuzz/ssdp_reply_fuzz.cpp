// The reading of SSDP answers, which any device on the network can send: never crash, and every
// accepted answer has a location or a search target whose values are capped, printable UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/common/printable_text.hpp"
#include "core/common/utf8.hpp"
#include "core/ssdp/ssdp_message.hpp"

namespace {

void check_value(const std::optional<std::string>& value)
{
    if (!value) {
        return;
    }
    if (!vessa::is_valid_utf8(*value)) {
        __builtin_trap();
    }
    std::size_t characters = 0;
    for (std::size_t at = 0; at < value->size(); ++characters) {
        const auto c = vessa::code_point_at(*value, at);
        if (!vessa::is_printable_code_point(c.value)) {
            __builtin_trap();
        }
        at += c.length;
    }
    if (characters > vessa::ssdp::kMaxHeaderValueChars) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto reply = vessa::ssdp::parse_ssdp_reply(std::span<const std::uint8_t>(data, size));
    if (!reply) {
        return 0;
    }
    if (!reply->location && !reply->st) {
        __builtin_trap();
    }
    check_value(reply->location);
    check_value(reply->st);
    check_value(reply->usn);
    check_value(reply->server);
    return 0;
}
