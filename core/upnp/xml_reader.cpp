#include "core/upnp/xml_reader.hpp"

#include <cstdint>

#include "core/common/utf8.hpp"

namespace vessa::upnp {
namespace {

bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_ascii(std::string_view text)
{
    while (!text.empty() && is_ascii_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view local_name(std::string_view qualified)
{
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// One tag: the text between '<' and the next '>', and where it starts and ends in the document.
struct Tag {
    std::string_view text;
    std::size_t open = 0;  // position of '<'
    std::size_t after = 0; // position after '>'
};

std::optional<Tag> next_tag(std::string_view text, std::size_t from)
{
    const std::size_t open = text.find('<', from);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Tag{text.substr(open + 1, close - open - 1), open, close + 1};
}

// The local name of a start tag, or nothing for end tags, declarations, comments and empty
// elements, which open nothing.
std::optional<std::string_view> start_tag_name(std::string_view tag)
{
    if (tag.empty() || tag.front() == '/' || tag.front() == '?' || tag.front() == '!' || tag.back() == '/') {
        return std::nullopt;
    }
    std::size_t end = 0;
    while (end < tag.size() && !is_ascii_space(tag[end])) {
        ++end;
    }
    return local_name(tag.substr(0, end));
}

std::optional<std::string_view> end_tag_name(std::string_view tag)
{
    if (!tag.starts_with('/')) {
        return std::nullopt;
    }
    return local_name(trim_ascii(tag.substr(1)));
}

std::optional<char32_t> parse_code_point(std::string_view digits, int base)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0x10FFFF) {
            return std::nullopt;
        }
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

std::optional<char32_t> entity_value(std::string_view name)
{
    if (name == "amp") return U'&';
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "quot") return U'"';
    if (name == "apos") return U'\'';
    if (name.starts_with("#x") || name.starts_with("#X")) {
        return parse_code_point(name.substr(2), 16);
    }
    if (name.starts_with('#')) {
        return parse_code_point(name.substr(1), 10);
    }
    return std::nullopt;
}

// Where the ';' that ends an entity starting at `amp` sits: within the ten characters after the
// '&', else nothing.
std::optional<std::size_t> entity_end(std::string_view text, std::size_t amp)
{
    std::size_t at = amp + 1;
    for (int counted = 0; counted < 10 && at < text.size(); ++counted) {
        if (text[at] == ';') {
            return at;
        }
        at += code_point_at(text, at).length;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string_view> find_elements(std::string_view text, std::string_view name)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (auto tag = next_tag(text, at)) {
        at = tag->after;
        if (start_tag_name(tag->text) != name) {
            continue;
        }
        const std::size_t content_start = tag->after;
        std::size_t depth = 1;
        std::optional<Tag> inner;
        while ((inner = next_tag(text, at))) {
            at = inner->after;
            if (end_tag_name(inner->text) == name) {
                if (--depth == 0) {
                    break;
                }
            } else if (start_tag_name(inner->text) == name) {
                ++depth;
            }
        }
        if (!inner) {
            return found; // never closed
        }
        found.push_back(text.substr(content_start, inner->open - content_start));
    }
    return found;
}

std::string decode_xml_entities(std::string_view text)
{
    if (text.find('&') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, amp - at));
        const auto end = entity_end(text, amp);
        const auto value = end ? entity_value(text.substr(amp + 1, *end - amp - 1)) : std::nullopt;
        if (value) {
            append_code_point(out, *value);
            at = *end + 1;
        } else {
            out += '&';
            at = amp + 1;
        }
    }
    return out;
}

std::optional<std::string> first_element_text(std::string_view text, std::string_view name)
{
    for (const std::string_view content : find_elements(text, name)) {
        std::string decoded = decode_xml_entities(trim_unicode_space(content));
        if (!decoded.empty()) {
            return decoded;
        }
    }
    return std::nullopt;
}

} // namespace vessa::upnp
