// ASCII text helpers for protocol texts (HTTP heads, host names, URLs), where only ASCII white
// space and ASCII letters have meaning.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

inline bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `text` without leading and trailing ASCII white space.
inline std::string_view trim_ascii_space(std::string_view text)
{
    while (!text.empty() && is_ascii_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// `text` with A–Z turned into a–z; every other byte unchanged.
inline std::string ascii_lowercase(std::string_view text)
{
    std::string lower(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

} // namespace vessa
