#include "core/common/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace vessa {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence that starts at `at`, or 0 when the bytes there are
// ill-formed; `bad` then receives how many bytes form the maximal ill-formed subpart (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t at, std::size_t& bad)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(at);
    bad = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= s.size()) {
            bad = i;
            return 0;
        }
        const std::uint8_t next = byte(at + i);
        const std::uint8_t lo = i == 1 ? low : 0x80;
        const std::uint8_t hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            bad = i;
            return 0;
        }
    }
    return length;
}

// Decodes the code point at `at` and its length; length 0 for ill-formed bytes.
char32_t decode_at(std::string_view s, std::size_t at, std::size_t& length)
{
    std::size_t bad = 0;
    length = sequence_length(s, at, bad);
    if (length == 0) {
        return 0;
    }
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[at + i])); };
    switch (length) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// The White_Space property of Unicode.
bool is_unicode_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

} // namespace

bool is_valid_utf8(std::string_view s)
{
    std::size_t bad = 0;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t length = sequence_length(s, at, bad);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

CodePoint code_point_at(std::string_view text, std::size_t at)
{
    std::size_t length = 0;
    const char32_t value = decode_at(text, at, length);
    if (length == 0) {
        return {0xFFFD, 1};
    }
    return {value, length};
}

void append_code_point(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_utf8_lossy(std::string& out, std::string_view bytes)
{
    std::size_t bad = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = sequence_length(bytes, at, bad);
        if (length == 0) {
            out += kReplacement;
            at += bad;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
}

std::string utf8_lossy(std::string_view bytes)
{
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    append_utf8_lossy(out, bytes);
    return out;
}

std::string_view trim_unicode_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        const char32_t c = decode_at(text, begin, length);
        if (length == 0 || !is_unicode_space(c)) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        std::size_t length = 0;
        const char32_t c = decode_at(text, start, length);
        if (length == 0 || !is_unicode_space(c)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::optional<SpacePosition> find_unicode_space(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        const char32_t c = decode_at(text, at, length);
        if (length == 0) {
            ++at;
            continue;
        }
        if (is_unicode_space(c)) {
            return SpacePosition{at, length};
        }
        at += length;
    }
    return std::nullopt;
}

} // namespace vessa
