#include "core/promo/promo_refresh.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <system_error>

#include <openssl/evp.h>

#include "core/common/atomic_write.hpp"
#include "core/common/maker_service.hpp"
#include "core/common/service_http.hpp"
#include "core/common/utf8.hpp"
#include "core/promo/promo_envelope.hpp"
#include "platform/base/capped_file.hpp"

namespace vessa::promo {

namespace {

constexpr long kPromoFetchLimitMs = 8'000;
// An attempt record and the record of the newest accepted envelope are one short line each;
// anything longer is not ours.
constexpr std::size_t kAttemptRecordCap = 256;
constexpr std::size_t kAcceptedRecordCap = 256;

// The file's text, or nothing when it cannot be read or is larger than `cap`.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t cap)
{
    auto text = read_capped_file(path, cap);
    return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
}

// An unsigned decimal number with an optional leading plus sign and nothing else.
std::optional<std::uint64_t> read_decimal(std::string_view digits)
{
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// Whether the record at `cache_path` holds back a download at `now_s`.
bool attempted_recently(const std::filesystem::path& cache_path, std::uint64_t now_s)
{
    const auto text = read_small_file(promo_attempt_path(cache_path), kAttemptRecordCap);
    if (!text) {
        return false;
    }
    std::istringstream words(*text);
    std::string time_word;
    std::string outcome;
    if (!(words >> time_word >> outcome)) {
        return false;
    }
    const auto attempted = read_decimal(time_word);
    if (!attempted) {
        return false;
    }
    const std::uint64_t window = outcome == "ok" ? kPromoOkWindowS : kPromoFailWindowS;
    return *attempted <= now_s && now_s - *attempted < window;
}

std::string sha256_text(std::string_view text)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    std::string hex;
    for (unsigned int index = 0; index < length; ++index) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[index]);
        hex += pair;
    }
    return hex;
}

// A verified envelope the refresh has accepted: its version and the digest of its text.
struct AcceptedEnvelope {
    std::uint64_t version = 0;
    std::string digest;
};

// The newest envelope accepted so far, as far as this folder remembers: the record beside the
// cache, or the cache itself when it is newer (a cache written before the record existed). The
// record outlives a deleted or damaged cache, so a replayed older envelope is still refused then.
std::optional<AcceptedEnvelope> newest_accepted(const std::filesystem::path& cache_path, const PromoVerifyingKey& key)
{
    std::optional<AcceptedEnvelope> newest;
    if (const auto text = read_small_file(promo_seen_path(cache_path), kAcceptedRecordCap)) {
        std::istringstream words(*text);
        std::string version_word;
        std::string digest;
        if (words >> version_word >> digest) {
            if (const auto version = read_decimal(version_word)) {
                newest = AcceptedEnvelope{*version, digest};
            }
        }
    }
    const auto cached_text = read_small_file(cache_path, kPromoEnvelopeCap);
    const auto cached = open_promo_envelope(cache_path, key);
    if (cached && cached_text && (!newest || cached->version > newest->version)) {
        newest = AcceptedEnvelope{cached->version, sha256_text(*cached_text)};
    }
    return newest;
}

// Downloads, verifies and stores the envelope at `address`; false when any step fails.
bool refresh_from(const std::string& address, const std::filesystem::path& cache_path, const PromoVerifyingKey& key,
    const std::optional<AcceptedEnvelope>& accepted)
{
    if (!address.starts_with("https://")) {
        return false;
    }
    ServiceRequest request;
    request.url = address;
    request.user_agent = "Tavrin-Apps";
    request.limit_ms = kPromoFetchLimitMs;
    request.body_cap = kPromoEnvelopeCap;
    request.refuse_declared_oversize = true;
    const auto response = fetch_from_service(request);
    if (!response || (response->status >= 400 && response->status <= 599) || response->body_error) {
        return false;
    }
    const std::string& text = response->body;
    if (!is_valid_utf8(text)) {
        return false;
    }
    const auto config = verify_promo_envelope(text, key);
    if (!config) {
        return false;
    }
    // An older signed envelope, or one that claims an accepted version with other content, is a
    // replay or a mistake: the maker gives every change a new version.
    const std::string digest = sha256_text(text);
    if (accepted
        && (config->version < accepted->version || (config->version == accepted->version && digest != accepted->digest))) {
        return false;
    }
    if (read_small_file(cache_path, kPromoEnvelopeCap) != text) {
        std::error_code folder_error;
        std::filesystem::create_directories(cache_path.parent_path(), folder_error);
        if (folder_error) {
            return false;
        }
        // The new text goes to a temporary file that is flushed and then renamed over the cache,
        // so a reader (or a crash) sees the old envelope or the new one whole.
        if (!write_file_atomically(cache_path, text)) {
            return false;
        }
    }
    const std::string record = std::to_string(config->version) + " " + digest;
    if (read_small_file(promo_seen_path(cache_path), kAcceptedRecordCap) == record) {
        return true;
    }
    return write_file_atomically(promo_seen_path(cache_path), record).has_value();
}

} // namespace

std::filesystem::path promo_attempt_path(const std::filesystem::path& cache_path)
{
    std::filesystem::path attempt = cache_path;
    return attempt.replace_extension("attempt");
}

std::filesystem::path promo_seen_path(const std::filesystem::path& cache_path)
{
    std::filesystem::path seen = cache_path;
    return seen.replace_extension("seen");
}

void record_promo_attempt(const std::filesystem::path& cache_path, std::uint64_t unix_s, bool ok)
{
    const std::string record = std::to_string(unix_s) + (ok ? " ok" : " fail");
    (void)write_file_atomically(promo_attempt_path(cache_path), record);
}

std::vector<std::string> promo_endpoints()
{
    std::vector<std::string> endpoints;
    for (const std::string& origin : maker_origins()) {
        endpoints.push_back(origin + "/api/apps/promo");
    }
    return endpoints;
}

PromoPass run_promo_refresh_pass(const std::filesystem::path& cache_path, const std::vector<std::string>& endpoints,
    std::uint64_t now_s, const std::string* key_base64)
{
    const auto key = key_base64 ? promo_verifying_key(*key_base64) : promo_verifying_key();
    if (!key) {
        return PromoPass::no_key;
    }
    if (attempted_recently(cache_path, now_s)) {
        return PromoPass::recently_tried;
    }
    const auto accepted = newest_accepted(cache_path, *key);
    for (const std::string& address : endpoints) {
        if (refresh_from(address, cache_path, *key, accepted)) {
            record_promo_attempt(cache_path, now_s, true);
            return PromoPass::refreshed;
        }
    }
    record_promo_attempt(cache_path, now_s, false);
    return PromoPass::failed;
}

} // namespace vessa::promo
