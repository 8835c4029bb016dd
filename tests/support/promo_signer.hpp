// Signing promotion envelopes in tests: the throwaway key whose public half test builds compile in,
// fresh keys for the "wrong key" cases, and envelopes made from any payload and signature bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace vessa::test {

class PromoSigner {
public:
    // The test build's key (VESSA_PROMO_KEY of test builds).
    static PromoSigner build_key();
    // A new random key.
    static PromoSigner fresh();

    std::string public_key_base64() const;
    // The 64-byte Ed25519 signature of `message` as given (no prefix added).
    std::string sign_raw(std::string_view message) const;
    // The signature of "tavrin-promo-v1\n" + payload.
    std::string sign_payload(std::string_view payload) const;
    // {"payload": base64(payload), "signature": base64(signature of prefix + payload)}
    std::string envelope(std::string_view payload) const;

private:
    explicit PromoSigner(EVP_PKEY* key) : key_(key, &EVP_PKEY_free) {}
    std::shared_ptr<EVP_PKEY> key_;
};

// {"payload": "<payload_text>", "signature": "<signature_text>"} with the texts as given.
std::string envelope_text(std::string_view payload_text, std::string_view signature_text);

} // namespace vessa::test
