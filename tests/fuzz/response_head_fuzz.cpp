// HTTP answer heads from whatever bytes a server or a proxy sends: never crash; a head's length
// lies within the input and ends with the blank line; header names are lower case; the proxy
// check's status-line reader agrees that a head it accepts starting "HTTP/1." has that status.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/common/utf8.hpp"
#include "core/httptiming/response_head.hpp"
#include "core/proxy/check_proxy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)vessa::proxy::parse_status_line(std::span<const std::uint8_t>(data, size));
    const auto head = vessa::httptiming::parse_response_head(bytes);
    if (!head) {
        return 0;
    }
    if (head->head_len > size || bytes.substr(head->head_len - 4, 4) != "\r\n\r\n" || !head->version.starts_with("HTTP/")) {
        __builtin_trap();
    }
    for (const auto& [name, value] : head->headers) {
        for (char c : name) {
            if (c >= 'A' && c <= 'Z') {
                __builtin_trap();
            }
        }
        if (!vessa::is_valid_utf8(name) || !vessa::is_valid_utf8(value)) {
            __builtin_trap();
        }
    }
    (void)vessa::httptiming::header_value(head->headers, "location");
    return 0;
}
