#include "core/pathreport/page_title.hpp"

#include <algorithm>

#include "core/common/printable_text.hpp"
#include "core/common/utf8.hpp"

namespace vessa::pathreport {

std::optional<std::string> page_title(std::string_view body)
{
    const std::string decoded = utf8_lossy(body);
    // Only A to Z change, so positions in the copy are positions in the decoded text.
    std::string lowered = decoded;
    std::ranges::transform(lowered, lowered.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto open = lowered.find("<title");
    if (open == std::string::npos) {
        return std::nullopt;
    }
    const auto open_end = lowered.find('>', open);
    if (open_end == std::string::npos) {
        return std::nullopt;
    }
    const auto close = lowered.find("</title", open_end + 1);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    return printable_text(std::string_view(decoded).substr(open_end + 1, close - open_end - 1), kMaxTitleChars);
}

} // namespace vessa::pathreport
