// Chunked bodies from whatever bytes a server sends: never crash, and never count more data bytes
// than the input holds, however large the chunk sizes claim to be.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/httptiming/response_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto progress = vessa::httptiming::chunked_body_size(body);
    if (progress.data_bytes > size) {
        __builtin_trap();
    }
    return 0;
}
