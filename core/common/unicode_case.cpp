#include "core/common/unicode_case.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

#include "core/common/utf8.hpp"

namespace vessa {

namespace {

// A UTF-8 character-type locale of our own: the process locale is left alone.
locale_t utf8_ctype()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return made != nullptr ? made : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return locale;
}

// Upper cases longer than one character (Unicode SpecialCasing, unconditional entries of the
// Latin script).
std::u32string_view special_upper(char32_t c)
{
    switch (c) {
    case U'\u00DF': return U"SS";
    case U'\uFB00': return U"FF";
    case U'\uFB01': return U"FI";
    case U'\uFB02': return U"FL";
    case U'\uFB03': return U"FFI";
    case U'\uFB04': return U"FFL";
    case U'\uFB05': return U"ST";
    case U'\uFB06': return U"ST";
    case U'\u0149': return U"\u02BCN";
    default: return {};
    }
}

} // namespace

std::string to_upper_unicode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto point = code_point_at(text, at);
        at += point.length;
        if (const auto special = special_upper(point.value); !special.empty()) {
            for (const char32_t c : special) {
                append_code_point(out, c);
            }
            continue;
        }
        append_code_point(out, static_cast<char32_t>(towupper_l(static_cast<wint_t>(point.value), utf8_ctype())));
    }
    return out;
}

std::string to_lower_unicode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto point = code_point_at(text, at);
        at += point.length;
        append_code_point(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(point.value), utf8_ctype())));
    }
    return out;
}

bool is_unicode_letter(char32_t c)
{
    return iswalpha_l(static_cast<wint_t>(c), utf8_ctype()) != 0;
}

} // namespace vessa
