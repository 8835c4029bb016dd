#include "core/promo/promo_envelope.hpp"

#include <fstream>
#include <sstream>

#include "platform/base/base64.hpp"
#include "core/common/maker_service.hpp"
#include "core/common/utf8.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/strict_parse.hpp"

namespace vessa::promo {

namespace {

constexpr std::size_t kEd25519KeyBytes = 32;
constexpr std::size_t kEd25519SignatureBytes = 64;

struct EnvelopeFields {
    std::string payload;
    std::string signature;
};

std::optional<EnvelopeFields> read_envelope(std::string_view text)
{
    auto parsed = json::parse_strict(text);
    if (!parsed) {
        return std::nullopt;
    }
    static constexpr std::string_view kFields[] = {"payload", "signature"};
    auto reader = json::RecordReader::open(*parsed, "struct Envelope", kFields, json::RecordReader::Shape::object_only);
    if (!reader) {
        return std::nullopt;
    }
    auto payload = reader->required<std::string>("payload");
    auto signature = reader->required<std::string>("signature");
    if (!payload || !signature) {
        return std::nullopt;
    }
    return EnvelopeFields{std::move(*payload), std::move(*signature)};
}

bool signature_matches(const PromoVerifyingKey& key, std::string_view payload, std::string_view signature)
{
    std::string message(kPromoSignaturePrefix);
    message.append(payload);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
               reinterpret_cast<const unsigned char*>(message.data()), message.size())
        == 1;
}

} // namespace

std::expected<PromoVerifyingKey, std::string> promo_verifying_key()
{
    return promo_verifying_key(promo_key_base64());
}

std::expected<PromoVerifyingKey, std::string> promo_verifying_key(std::string_view base64)
{
    auto bytes = decode_base64_strict(base64);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (bytes->size() != kEd25519KeyBytes) {
        return std::unexpected(std::string("public key must be 32 bytes"));
    }
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    if (key == nullptr) {
        return std::unexpected(std::string("signature error: not an Ed25519 public key"));
    }
    return PromoVerifyingKey(key, PromoKeyDeleter{});
}

std::expected<PromoConfig, std::string> verify_promo_envelope(std::string_view text, const PromoVerifyingKey& key)
{
    const auto envelope = read_envelope(text);
    if (!envelope) {
        return std::unexpected(std::string("unsigned or malformed"));
    }
    const auto payload = decode_base64_strict(envelope->payload);
    if (!payload) {
        return std::unexpected(std::string("bad payload"));
    }
    const auto signature = decode_base64_strict(envelope->signature);
    if (!signature || signature->size() != kEd25519SignatureBytes) {
        return std::unexpected(std::string("bad signature"));
    }
    if (!key || !signature_matches(key, *payload, *signature)) {
        return std::unexpected(std::string("signature does not match"));
    }
    auto config = read_promo_config(*payload);
    if (!config) {
        return std::unexpected("not a valid config: " + config.error());
    }
    clean_promo_config(*config);
    return std::move(*config);
}

std::optional<PromoConfig> open_promo_envelope(const std::filesystem::path& path, const PromoVerifyingKey& key)
{
    // The refresh never stores more than this; a larger file is not one of ours.
    std::error_code size_error;
    const auto size = std::filesystem::file_size(path, size_error);
    if (size_error || size > kPromoEnvelopeCap) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    const std::string text = std::move(content).str();
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    auto config = verify_promo_envelope(text, key);
    if (!config) {
        return std::nullopt;
    }
    return std::move(*config);
}

} // namespace vessa::promo
