// The update service's answer and the signature file inside it come from the network: any body is
// read or refused without a crash. And what the signature check promises holds for every input:
// under the lab's test key, the one fixed file below verifies only with the signature the key's
// owner made for it (whatever else a signature file holds, altered in any signed part it fails),
// and no other file verifies with that signature. The corpus holds a real answer, the good
// signature files (both of minisign's forms) and the fixed file itself for the fuzzer to mutate.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/base64.hpp"
#include "platform/update/minisign.hpp"
#include "core/update/update_answer.hpp"

namespace {

using vessa::update::MinisignPublicKey;
using vessa::update::MinisignSignature;

// The public half of tests/ui/update_lab/update-lab.key.
constexpr std::string_view kTestKey = "untrusted comment: minisign public key EEFC68E02DB86102\n"
                                      "RWQCYbgt4Gj87udQq6jAEMiam/vb0mR6JDBiFBOS6HNylijYlFEbDWRL\n";
constexpr std::string_view kFixedFile = "vessa 0.9.99 amd64, the update fuzz target's fixed package\n";
// What `minisign -S -t "vessa 0.9.99 amd64"` made for the fixed file with that key: prehashed and legacy.
constexpr std::string_view kSignatures[] = {
    "untrusted comment: signature from minisign secret key\n"
    "RUQCYbgt4Gj87jU9F02AP+VL8ea1hWahxUOCrOlxwO7UUyou1OzkAdg6RnBXRzmfnTy+Waqw8ZO2tcsbcFBy44895djR5DfmPAE=\n"
    "trusted comment: vessa 0.9.99 amd64\n"
    "uzGH084zdKqn8+OnBnl0Yhhvgq4Zd6o6YsoPQ57kNsJ8/L18nmxLhwTlpCvxVzr0F2jGGzZ0vFTummPYhXn5CQ==\n",
    "untrusted comment: signature from minisign secret key\n"
    "RWQCYbgt4Gj87vFNteT2ZWoNCCCu3FmejPRI/jJOcwoPJngKQumwpbQnqj9ULvWE41f+PIpFkzPc9lA2uy75Kf/+hXD85i4Vywo=\n"
    "trusted comment: vessa 0.9.99 amd64\n"
    "s3ujdz6hgoUvdDynBvlFDDgLyE5Y+KuqvFigQi7xM39gxz6P8VVFyDiqLA8oLFXcsJUW/x4QY4wZk4h7WM2ZCw==\n",
};

bool same_signed_parts(const MinisignSignature& a, const MinisignSignature& b)
{
    return a.prehashed == b.prehashed && a.key_id == b.key_id && a.signature == b.signature
        && a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

struct Fixtures {
    MinisignPublicKey key;
    MinisignSignature signatures[2];
};

const Fixtures& fixtures()
{
    static const Fixtures made = [] {
        Fixtures f;
        auto key = vessa::update::read_public_key(kTestKey);
        if (!key) {
            __builtin_trap();
        }
        f.key = *key;
        for (int i = 0; i < 2; ++i) {
            auto signature = vessa::update::read_signature(kSignatures[i]);
            if (!signature || !vessa::update::verify_bytes(f.key, *signature, kFixedFile)) {
                __builtin_trap(); // the fixtures themselves must hold
            }
            f.signatures[i] = *signature;
        }
        return f;
    }();
    return made;
}

// A signature file that verifies the fixed file must be one of the two made for it.
void check_signature_text(std::string_view text)
{
    const auto signature = vessa::update::read_signature(text);
    if (!signature || !vessa::update::verify_bytes(fixtures().key, *signature, kFixedFile)) {
        return;
    }
    if (!same_signed_parts(*signature, fixtures().signatures[0]) && !same_signed_parts(*signature, fixtures().signatures[1])) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto answer = vessa::update::read_update_answer(text)) {
        if (auto signature_text = vessa::decode_base64_strict(answer->signature)) {
            check_signature_text(*signature_text);
        }
    }
    check_signature_text(text);
    // The input as the file: only the fixed file itself verifies with its signatures.
    for (const auto& signature : fixtures().signatures) {
        if (vessa::update::verify_bytes(fixtures().key, signature, text) && text != kFixedFile) {
            __builtin_trap();
        }
    }
    (void)vessa::update::read_public_key(text);
    return 0;
}
