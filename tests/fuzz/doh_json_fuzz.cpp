// DoH JSON envelopes and CDN meta answers come from outside services: any body is read or refused
// without a crash, and a body the full reading accepts is accepted by the data-only reading with
// the same texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/dohjson/doh_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto full = vessa::dohjson::read_doh_response(body);
    const auto texts = vessa::dohjson::read_doh_answer_data(body);
    if (full) {
        if (!texts || texts->size() != full->answers.size()) {
            __builtin_trap();
        }
        for (std::size_t index = 0; index < texts->size(); ++index) {
            if ((*texts)[index] != full->answers[index].data) {
                __builtin_trap();
            }
        }
    }
    (void)vessa::dohjson::read_cdn_meta(body);
    return 0;
}
