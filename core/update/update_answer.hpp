// The update service's answer to "is there a newer version for this program?": no content (204)
// when there is none, else one JSON object describing the package:
//   {"version": "0.9.99", "url": "https://…/vessa_0.9.99_amd64.deb", "size": 1234567,
//    "signature": Base64 of the package's minisign signature file,
//    "notes": "…" (optional), "pub_date": "2026-12-01T00:00:00Z" (optional)}
// Unknown keys are skipped; a key given twice makes the answer invalid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::update {

struct UpdateAnswer {
    std::string version;
    std::string url;
    std::uint64_t size = 0;
    std::string signature; // Base64 of the signature file's text
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;

    static json::Decoded<UpdateAnswer> from_json(const json::Json& value);
};

// The body as one JSON value (white space may follow) read as an UpdateAnswer.
json::Decoded<UpdateAnswer> read_update_answer(std::string_view body);

} // namespace vessa::update
