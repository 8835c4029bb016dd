#include <gtest/gtest.h>

#include "desktop/app/page_languages.hpp"

namespace vessa::platform {
namespace {

TEST(PageLanguages, FollowTheLocaleAndFallBackToEnglish)
{
    using List = std::vector<std::string>;
    const std::vector<std::pair<List, List>> cases = {
        {{"C.UTF-8", "C"}, {"en-US", "en"}},
        {{"POSIX"}, {"en-US", "en"}},
        {{}, {"en-US", "en"}},
        {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
        {{"fa_IR", "fa", "C"}, {"fa-IR", "fa"}},
        {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr-RS", "sr"}},
        {{"x;y", "pt_BR"}, {"pt-BR"}},
    };
    for (const auto& [names, expected] : cases) {
        EXPECT_EQ(page_languages(names), expected) << (names.empty() ? "" : names.front());
    }
}

} // namespace
} // namespace vessa::platform
