// A page's call message is outside input: parsing it must never crash, and whatever it accepts
// must name a command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/app/page_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto request = vessa::platform::parse_page_request(text);
    if (request && request->command.empty()) {
        std::abort();
    }
    return 0;
}
