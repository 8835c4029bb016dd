// One pass of the promotion refresh: download the signed envelope when the last attempt is old
// enough, verify it, refuse data older than the newest accepted envelope (and other data under
// its version), replace the cache file atomically when the text changed, and leave a one-line
// attempt record ("<unix seconds> ok|fail") beside it. The newest accepted envelope's version and
// SHA-256 digest are kept in a record of their own beside the cache ("<version> <hex digest>"),
// so that losing the cache does not open the way to an older envelope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vessa::promo {

inline constexpr std::uint64_t kPromoOkWindowS = 86'400;
inline constexpr std::uint64_t kPromoFailWindowS = 3'600;
inline constexpr std::uint64_t kPromoPassPauseS = 21'600;

enum class PromoPass {
    no_key,          // the verification key did not decode: nothing downloaded, nothing recorded
    recently_tried,  // the attempt record is too recent: nothing downloaded, nothing recorded
    refreshed,       // an address succeeded (the cache may be unchanged): "ok" recorded
    failed,          // every address failed: "fail" recorded
};

// The cache path with its extension replaced by "attempt".
std::filesystem::path promo_attempt_path(const std::filesystem::path& cache_path);

// The cache path with its extension replaced by "seen": the newest accepted envelope's record.
std::filesystem::path promo_seen_path(const std::filesystem::path& cache_path);

// Writes "<unix_s> ok" or "<unix_s> fail" as the attempt record; a failed write is ignored.
void record_promo_attempt(const std::filesystem::path& cache_path, std::uint64_t unix_s, bool ok);

// The download addresses of the build: the maker's origin + "/api/apps/promo", or none.
std::vector<std::string> promo_endpoints();

// One pass at time `now_s` (whole seconds since the Unix epoch) against `endpoints`, verified
// with the build's key (or `key_base64` when given).
PromoPass run_promo_refresh_pass(const std::filesystem::path& cache_path, const std::vector<std::string>& endpoints,
    std::uint64_t now_s, const std::string* key_base64 = nullptr);

} // namespace vessa::promo
