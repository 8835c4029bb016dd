#include "core/pathreport/vendor_words.hpp"

#include <algorithm>

namespace vessa::pathreport {
namespace {

bool is_ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A byte of a multi-byte UTF-8 sequence is never an ASCII letter or digit, so characters outside
// ASCII separate words like spaces do.
bool occurs_as_word(std::string_view text, std::string_view word)
{
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool clear_before = at == 0 || !is_ascii_alnum(text[at - 1]);
        const auto end = at + word.size();
        const bool clear_after = end == text.size() || !is_ascii_alnum(text[end]);
        if (clear_before && clear_after) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> vendor_words(std::string_view text)
{
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), ascii_lower);
    std::vector<std::string> found;
    for (const auto word : kVendorWords) {
        if (occurs_as_word(lowered, word)) {
            found.emplace_back(word);
        }
    }
    return found;
}

} // namespace vessa::pathreport
