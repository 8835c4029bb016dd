// The reading of router page titles, from whatever bytes a device on the network serves: never
// crash, and a title is non-empty printable UTF-8 of at most 120 characters without surrounding
// blanks; the vendor words found in it are table words, each once, in table order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/common/printable_text.hpp"
#include "core/common/utf8.hpp"
#include "core/pathreport/page_title.hpp"
#include "core/pathreport/vendor_words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto title = vessa::pathreport::page_title(body);
    if (!title) {
        return 0;
    }
    if (title->empty() || !vessa::is_valid_utf8(*title)) {
        __builtin_trap();
    }
    std::size_t characters = 0;
    for (std::size_t at = 0; at < title->size(); ++characters) {
        const auto c = vessa::code_point_at(*title, at);
        if (!vessa::is_printable_code_point(c.value)) {
            __builtin_trap();
        }
        at += c.length;
    }
    if (characters > vessa::pathreport::kMaxTitleChars || vessa::trim_unicode_space(*title).size() != title->size()) {
        __builtin_trap();
    }
    const auto words = vessa::pathreport::vendor_words(*title);
    auto position = vessa::pathreport::kVendorWords.begin();
    for (const auto& word : words) {
        position = std::find(position, vessa::pathreport::kVendorWords.end(), word);
        if (position == vessa::pathreport::kVendorWords.end()) {
            __builtin_trap(); // not a table word, listed twice, or out of table order
        }
        ++position;
    }
    return 0;
}
