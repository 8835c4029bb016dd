// A browser's Accept-Encoding header is outside input: reading it must never crash, its weights
// stay within 0 to 1, and the choice is always a form the body has (identity always exists).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/app/headless/content_encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vessa::platform::headless::ContentEncoding;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto accepted = vessa::platform::headless::parse_accept_encoding(text);
    if (!(accepted.brotli >= 0 && accepted.brotli <= 1 && accepted.gzip >= 0 && accepted.gzip <= 1)) {
        std::abort();
    }
    if (vessa::platform::headless::choose_encoding(accepted, false, false) != ContentEncoding::identity ||
        vessa::platform::headless::choose_encoding(accepted, false, true) == ContentEncoding::brotli ||
        vessa::platform::headless::choose_encoding(accepted, true, false) == ContentEncoding::gzip) {
        std::abort();
    }
    return 0;
}
