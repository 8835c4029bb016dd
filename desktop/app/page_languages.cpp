#include "desktop/app/page_languages.hpp"

#include <algorithm>

namespace vessa::platform {

std::vector<std::string> page_languages(const std::vector<std::string>& locale_names)
{
    std::vector<std::string> languages;
    for (const auto& name : locale_names) {
        // "en_US.UTF-8@euro" -> "en_US": the encoding and modifier say nothing of the language.
        std::string tag = name.substr(0, name.find_first_of(".@"));
        if (tag.empty() || tag == "C" || tag == "POSIX") {
            continue;
        }
        std::ranges::replace(tag, '_', '-');
        const bool valid = std::ranges::all_of(tag, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        });
        if (valid && std::ranges::find(languages, tag) == languages.end()) {
            languages.push_back(tag);
        }
    }
    if (languages.empty()) {
        return {"en-US", "en"};
    }
    return languages;
}

} // namespace vessa::platform
