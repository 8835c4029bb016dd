// Reading HTTP/1.x responses by hand: the response head, a header's value, and how much of a
// chunked body has arrived. Shared by HTTP timing and the port scan's banner probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa::httptiming {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ResponseHead {
    std::string version; // the first token of the status line, e.g. "HTTP/1.1"
    std::uint16_t status = 0;
    HeaderList headers;  // in response order, names in lower case
    std::size_t head_len = 0; // bytes up to and including the empty line

    friend bool operator==(const ResponseHead&, const ResponseHead&) = default;
};

// The head at the start of `buffer`, or nothing when it holds no complete head (no CR LF CR LF)
// or the status line is not valid.
std::optional<ResponseHead> parse_response_head(std::string_view buffer);

// The value of the first header named exactly `name` (callers pass lower case).
std::optional<std::string> header_value(const HeaderList& headers, std::string_view name);

struct ChunkedProgress {
    std::uint64_t data_bytes = 0; // saturating
    bool complete = false;        // the zero-size last chunk has arrived

    friend bool operator==(const ChunkedProgress&, const ChunkedProgress&) = default;
};

// The data bytes held by the start of a chunked body, and whether its last chunk arrived.
ChunkedProgress chunked_body_size(std::string_view body);

} // namespace vessa::httptiming
