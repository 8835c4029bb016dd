// The `Date` header reader of the diagnosis' login check over arbitrary text: every accepted date
// lies between 1970 and the end of 9999.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/diagnosis/clock_skew.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto seconds = vessa::diagnosis::http_date_seconds(text);
    if (seconds && (*seconds < 0 || *seconds > 253402300800)) {
        __builtin_trap();
    }
    (void)vessa::diagnosis::clock_skew_seconds(text, 1'700'000'000'000, 1'700'000'000'400);
    return 0;
}
