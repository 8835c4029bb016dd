#include "core/httptiming/response_head.hpp"

#include <limits>

#include "core/common/ascii_text.hpp"
#include "core/common/utf8.hpp"

namespace vessa::httptiming {
namespace {

std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned base)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base) {
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return value;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

} // namespace

std::optional<ResponseHead> parse_response_head(std::string_view buffer)
{
    const auto end = buffer.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string head = utf8_lossy(buffer.substr(0, end));
    const std::string_view text(head);
    const auto first_end = std::min(text.find("\r\n"), text.size());
    const std::string_view status_line = text.substr(0, first_end);

    // At most three parts at single spaces: the version, the status, the reason (ignored).
    const auto first_space = status_line.find(' ');
    if (first_space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view version = status_line.substr(0, first_space);
    std::string_view status_text = status_line.substr(first_space + 1);
    status_text = status_text.substr(0, status_text.find(' '));
    const auto status = parse_unsigned(trim_ascii_space(status_text), 10);
    if (!version.starts_with("HTTP/") || !status || *status > 65535) {
        return std::nullopt;
    }
    ResponseHead result;
    result.version = std::string(version);
    result.status = static_cast<std::uint16_t>(*status);
    result.head_len = end + 4;
    std::size_t at = first_end;
    while (at < text.size()) {
        at += 2;
        const auto line_end = std::min(text.find("\r\n", at), text.size());
        const std::string_view line = text.substr(at, line_end - at);
        at = line_end;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        result.headers.emplace_back(ascii_lowercase(trim_ascii_space(line.substr(0, colon))), std::string(trim_ascii_space(line.substr(colon + 1))));
    }
    return result;
}

std::optional<std::string> header_value(const HeaderList& headers, std::string_view name)
{
    for (const auto& [header, value] : headers) {
        if (header == name) {
            return value;
        }
    }
    return std::nullopt;
}

ChunkedProgress chunked_body_size(std::string_view body)
{
    ChunkedProgress progress;
    std::size_t at = 0;
    while (true) {
        const auto line_end = body.find("\r\n", at);
        if (line_end == std::string_view::npos) {
            return progress;
        }
        std::string_view size_text = body.substr(at, line_end - at);
        size_text = trim_ascii_space(size_text.substr(0, size_text.find(';')));
        const auto size = parse_unsigned(size_text, 16);
        if (!size) {
            return progress;
        }
        if (*size == 0) {
            progress.complete = true;
            return progress;
        }
        at = line_end + 2;
        // Against the bytes that remain, never at + size, which a huge size would wrap.
        const std::size_t remaining = body.size() - at;
        if (*size > remaining) {
            progress.data_bytes = saturating_add(progress.data_bytes, remaining);
            return progress;
        }
        progress.data_bytes = saturating_add(progress.data_bytes, *size);
        at += static_cast<std::size_t>(*size);
        // The two bytes after the data (CR LF).
        if (body.size() - at <= 2) {
            return progress;
        }
        at += 2;
    }
}

} // namespace vessa::httptiming
