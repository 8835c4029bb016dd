#include "tests/support/promo_signer.hpp"

#include <stdexcept>

#include "platform/base/base64.hpp"
#include "core/promo/promo_envelope.hpp"

namespace vessa::test {

namespace {

// The private half of the test build's promotion key; it signs nothing outside the tests.
constexpr std::string_view kTestBuildPromoPrivateKey = "zOMh1I7dTX5IVTxhxiWM1Ilu/zT3EJ3AX+FcAKLJPEU=";

} // namespace

PromoSigner PromoSigner::build_key()
{
    const auto raw = decode_base64_strict(kTestBuildPromoPrivateKey);
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char*>(raw->data()), raw->size());
    if (key == nullptr) {
        throw std::runtime_error("test promotion key");
    }
    return PromoSigner(key);
}

PromoSigner PromoSigner::fresh()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key == nullptr) {
        throw std::runtime_error("Ed25519 key generation");
    }
    return PromoSigner(key);
}

std::string PromoSigner::public_key_base64() const
{
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
    return encode_base64(raw);
}

std::string PromoSigner::sign_raw(std::string_view message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
               reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("Ed25519 signing");
    }
    return signature;
}

std::string PromoSigner::sign_payload(std::string_view payload) const
{
    return sign_raw(std::string(promo::kPromoSignaturePrefix) + std::string(payload));
}

std::string PromoSigner::envelope(std::string_view payload) const
{
    return envelope_text(encode_base64(payload), encode_base64(sign_payload(payload)));
}

std::string envelope_text(std::string_view payload_text, std::string_view signature_text)
{
    return R"({"payload":")" + std::string(payload_text) + R"(","signature":")" + std::string(signature_text) + R"("})";
}

} // namespace vessa::test
