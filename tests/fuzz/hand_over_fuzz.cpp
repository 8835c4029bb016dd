// The command line a second start hands over: decoding must never crash, and whatever it accepts
// must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/app/local_instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto arguments = vessa::platform::decode_hand_over(bytes);
    if (arguments && vessa::platform::encode_hand_over(*arguments) != bytes) {
        std::abort();
    }
    return 0;
}
