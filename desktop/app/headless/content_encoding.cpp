#include "desktop/app/headless/content_encoding.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include <zlib.h>

namespace vessa::platform::headless {

namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool same_token(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The weight of one list element's parameters ("q=0.5"); 1 without a q, 0 for a malformed one.
double weight(std::string_view parameters)
{
    while (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        std::string_view parameter = trim(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view{} : parameters.substr(semicolon + 1);
        if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=') {
            continue;
        }
        const std::string_view number = trim(parameter.substr(2));
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error != std::errc() || end != number.data() + number.size() || !(value >= 0 && value <= 1)) {
            return 0;
        }
        return value;
    }
    return 1;
}

} // namespace

AcceptedEncodings parse_accept_encoding(std::string_view header)
{
    std::optional<double> brotli;
    std::optional<double> gzip;
    std::optional<double> any;
    while (!header.empty()) {
        const auto comma = header.find(',');
        const std::string_view element = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        const auto semicolon = element.find(';');
        const std::string_view coding = trim(element.substr(0, semicolon));
        const double q = semicolon == std::string_view::npos ? 1 : weight(element.substr(semicolon + 1));
        if (same_token(coding, "br")) {
            brotli = q;
        } else if (same_token(coding, "gzip") || same_token(coding, "x-gzip")) {
            gzip = q;
        } else if (coding == "*") {
            any = q;
        }
    }
    return {brotli.value_or(any.value_or(0)), gzip.value_or(any.value_or(0))};
}

ContentEncoding choose_encoding(const AcceptedEncodings& accepted, bool have_brotli, bool have_gzip)
{
    const double brotli = have_brotli ? accepted.brotli : 0;
    const double gzip = have_gzip ? accepted.gzip : 0;
    if (brotli > 0 && brotli >= gzip) {
        return ContentEncoding::brotli;
    }
    if (gzip > 0) {
        return ContentEncoding::gzip;
    }
    return ContentEncoding::identity;
}

std::string_view encoding_token(ContentEncoding encoding)
{
    switch (encoding) {
    case ContentEncoding::brotli:
        return "br";
    case ContentEncoding::gzip:
        return "gzip";
    case ContentEncoding::identity:
        break;
    }
    return {};
}

std::optional<std::string> gzip_compress(std::string_view bytes)
{
    if (bytes.size() > UINT_MAX / 2) {
        return std::nullopt;
    }
    z_stream stream{};
    // 16 + window bits: a gzip wrapper, which browsers read as "gzip".
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    std::string output(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    return output;
}

} // namespace vessa::platform::headless
