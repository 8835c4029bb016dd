// The signed envelope the promotion data travels in: {"payload": Base64 of the PromoConfig JSON,
// "signature": Base64 of an Ed25519 signature over "tavrin-promo-v1\n" followed by the payload
// bytes}. Data is trusted only after this check, and checked again every time it is read from disk.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "core/promo/promo_config.hpp"

namespace vessa::promo {

struct PromoKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PromoVerifyingKey = std::shared_ptr<EVP_PKEY>;

inline constexpr std::string_view kPromoSignaturePrefix = "tavrin-promo-v1\n";
// The largest envelope the refresh accepts and stores.
inline constexpr std::size_t kPromoEnvelopeCap = 262'144;

// The build's promotion key; an error text when it is missing or not a valid key.
std::expected<PromoVerifyingKey, std::string> promo_verifying_key();
// The key held as `base64` (44 characters of strict standard Base64).
std::expected<PromoVerifyingKey, std::string> promo_verifying_key(std::string_view base64);

// The verified and cleaned configuration, or one of "unsigned or malformed", "bad payload",
// "bad signature", "signature does not match", "not a valid config: ...".
std::expected<PromoConfig, std::string> verify_promo_envelope(std::string_view text, const PromoVerifyingKey& key);

// The verified configuration of the envelope file at `path`; nothing for a missing, unreadable,
// non-UTF-8 or unverifiable file.
std::optional<PromoConfig> open_promo_envelope(const std::filesystem::path& path, const PromoVerifyingKey& key);

} // namespace vessa::promo
