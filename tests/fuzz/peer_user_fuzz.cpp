// The reader of the kernel's socket lookup answer: never reads outside the buffer, whatever
// length the message claims.
#include <cstddef>
#include <cstdint>
#include <span>

#include "desktop/app/headless/peer_user.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)vessa::platform::headless::parse_peer_user(std::span<const std::uint8_t>(data, size));
    return 0;
}
