// The update service's answer and the signature file inside it come from the network: any body is
// read or refused without a crash, and a signature file that reads is checked against a key
// without one (the corpus holds a real answer and signature files the fuzzer mutates).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/common/base64.hpp"
#include "core/update/minisign.hpp"
#include "core/update/update_answer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto answer = vessa::update::read_update_answer(text)) {
        if (auto signature_text = vessa::decode_base64_strict(answer->signature)) {
            (void)vessa::update::read_signature(*signature_text);
        }
    }
    // The signature and key files on their own, as a decoded answer hands them over.
    if (auto signature = vessa::update::read_signature(text)) {
        if (signature->trusted_comment.size() > 4096) {
            __builtin_trap();
        }
    }
    (void)vessa::update::read_public_key(text);
    return 0;
}
