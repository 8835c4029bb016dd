// A strict parser of an HTTP/1.x response head (status line and header lines) held in one byte
// slice. It judges only the syntax: which headers frame the body, and whether they agree, is left
// to its caller, so a head carrying both Content-Length and chunked, or a Content-Length that is
// not a number, still parses. Lines may end in CR LF or a bare LF; a CR must be followed by LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa::holdtest {

inline constexpr std::size_t kMostResponseHeaders = 64;

enum class HeadParseOutcome { complete, partial, failed };

struct ParsedResponseHead {
    std::uint8_t minor_version = 1; // HTTP/1.0 or HTTP/1.1
    std::uint16_t status = 0;
    std::string_view reason;
    // In response order; views into the parsed slice. Values have no leading or trailing blanks.
    std::vector<std::pair<std::string_view, std::string_view>> headers;
    std::size_t length = 0; // bytes up to and including the blank line
};

struct HeadParse {
    HeadParseOutcome outcome = HeadParseOutcome::partial;
    ParsedResponseHead head;   // filled when complete
    std::string_view failure;  // when failed: one of the texts below
};

// The failure texts, one per kind of fault.
inline constexpr std::string_view kInvalidHeaderName = "invalid header name";
inline constexpr std::string_view kInvalidHeaderValue = "invalid header value";
inline constexpr std::string_view kInvalidNewLine = "invalid new line";
inline constexpr std::string_view kInvalidResponseStatus = "invalid response status";
inline constexpr std::string_view kInvalidToken = "invalid token";
inline constexpr std::string_view kTooManyHeaders = "too many headers";
inline constexpr std::string_view kInvalidHttpVersion = "invalid HTTP version";

// Parses the head at the start of `bytes`, with room for at most `most_headers` headers.
HeadParse parse_strict_response_head(std::string_view bytes, std::size_t most_headers = kMostResponseHeaders);

} // namespace vessa::holdtest
