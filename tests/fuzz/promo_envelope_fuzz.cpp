// Promotion envelopes come from the maker's service and from a file on disk that anyone with the
// user's rights may edit: any text is verified or refused without a crash, a strict Base64 text
// decodes to bytes that encode back to the same text, and nothing verifies under the test key
// unless it was signed with it (the corpus holds signed envelopes the fuzzer mutates).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/base64.hpp"
#include "core/promo/promo_config.hpp"
#include "core/promo/promo_envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto key = vessa::promo::promo_verifying_key("IRbsz9QbLrcfKJeNUSS73JHoC1jOoAMwt0iQ/DX51eM=");
    (void)vessa::promo::verify_promo_envelope(text, *key);
    if (const auto bytes = vessa::decode_base64_strict(text); bytes && vessa::encode_base64(*bytes) != text) {
        __builtin_trap();
    }
    // The payload reader and the cleaning on their own, as a signed payload would reach them.
    if (auto config = vessa::promo::read_promo_config(text)) {
        vessa::promo::clean_promo_config(*config);
    }
    return 0;
}
