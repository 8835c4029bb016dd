#include "core/proxy/status_line.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/common/utf8.hpp"

namespace vessa {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view next_piece(std::string_view& text)
{
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) {
        ++end;
    }
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(end);
    return piece;
}

} // namespace

std::optional<std::uint16_t> parse_status_line(std::span<const std::uint8_t> bytes)
{
    const auto newline = std::ranges::find(bytes, std::uint8_t{'\n'});
    std::string_view line(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(newline - bytes.begin()));
    if (!is_valid_utf8(line)) {
        return std::nullopt;
    }
    line = trim_unicode_space(line);
    const std::string_view version = next_piece(line);
    const std::string_view code = next_piece(line);
    if (!version.starts_with("HTTP/1.") || code.empty()) {
        return std::nullopt;
    }
    std::uint16_t status = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
    if (error != std::errc() || end != code.data() + code.size()) {
        return std::nullopt;
    }
    return status;
}

} // namespace vessa
