#include "core/common/printable_text.hpp"

#include "core/common/utf8.hpp"

namespace vessa {

std::string printable_prefix(std::string_view text, std::size_t limit)
{
    std::string out;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size() && kept < limit;) {
        const CodePoint c = code_point_at(text, at);
        if (is_printable_code_point(c.value)) {
            if (c.length == 1 && c.value == 0xFFFD) {
                append_code_point(out, c.value); // an ill-formed byte: keep the output valid
            } else {
                out.append(text.substr(at, c.length));
            }
            ++kept;
        }
        at += c.length;
    }
    return out;
}

std::optional<std::string> printable_text(std::string_view text, std::size_t limit)
{
    const std::string kept = printable_prefix(text, limit);
    const std::string_view trimmed = trim_unicode_space(kept);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

} // namespace vessa
