// The languages a page is told the user prefers (navigator.languages), from the locale names the
// C library knows ("en_US.UTF-8", "en_US", "en", "C"). A "C" or "POSIX" locale names no language
// at all, and a page whose only language is "C" breaks Intl, so those fall back to English.
#pragma once

#include <string>
#include <vector>

namespace vessa::platform {

std::vector<std::string> page_languages(const std::vector<std::string>& locale_names);

} // namespace vessa::platform
