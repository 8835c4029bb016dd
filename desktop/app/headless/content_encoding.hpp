// How a response body travels to the browser: the embedded files are stored Brotli-compressed
// (and, where it pays, gzip-compressed too), and are sent in whichever form the request's
// Accept-Encoding takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vessa::platform::headless {

enum class ContentEncoding { identity, gzip, brotli };

// What the browser takes, by the header's rules: a coding with q=0 is refused, "*" stands for
// every coding the header does not name, and identity is acceptable unless refused. Brotli wins
// over gzip at equal weight; a header that refuses everything we have still gets identity (a
// browser always reads it).
struct AcceptedEncodings {
    double brotli = 0;
    double gzip = 0;
};
AcceptedEncodings parse_accept_encoding(std::string_view header);

// The form to send, given which encoded forms exist for the body.
ContentEncoding choose_encoding(const AcceptedEncodings& accepted, bool have_brotli, bool have_gzip);

// The Content-Encoding token ("br", "gzip"); empty for identity.
std::string_view encoding_token(ContentEncoding encoding);

// `bytes` gzip-compressed (no name, no time stamp), or nothing when compression failed.
std::optional<std::string> gzip_compress(std::string_view bytes);

} // namespace vessa::platform::headless
