// The JSON answers of outside services read into records: the answer envelope of public
// resolvers' DNS-over-HTTPS JSON endpoints (full and data-only readings) and a CDN's meta answer.
// The readers are strict: one object and nothing after it, keys matched with case, no key twice,
// numbers whole and within their field's range; anything else fails the whole read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::dohjson {

struct DohAnswer {
    std::uint16_t type = 0;
    std::string data;
    friend bool operator==(const DohAnswer&, const DohAnswer&) = default;
};

struct DohResponse {
    std::uint32_t status = 0;
    std::vector<DohAnswer> answers;
    friend bool operator==(const DohResponse&, const DohResponse&) = default;
};

struct CdnMeta {
    std::optional<std::string> country;
    std::optional<std::uint32_t> asn;
    std::optional<std::string> as_organization;
    friend bool operator==(const CdnMeta&, const CdnMeta&) = default;
};

// `Status` required; `Answer` an array when present, each element with `type` and `data`.
std::expected<DohResponse, std::string> read_doh_response(std::string_view body);

// Only `Answer` and each element's `data` are read; everything else may be anything.
std::expected<std::vector<std::string>, std::string> read_doh_answer_data(std::string_view body);

// `country`, `asn`, `asOrganization`, each optional or null.
std::expected<CdnMeta, std::string> read_cdn_meta(std::string_view body);

} // namespace vessa::dohjson
