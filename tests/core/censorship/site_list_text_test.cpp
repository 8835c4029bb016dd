#include "core/censorship/site_list_text.hpp"

#include <gtest/gtest.h>

namespace vessa::censorship {
namespace {

using Sites = std::vector<std::string>;

TEST(ParseSites, LinesCommentsSeparatorsAndRepeats)
{
    EXPECT_EQ(parse_sites("# my list\nExample.com, https://other.org/path\r\n  # indented comment\n"
                          "third.net;fourth.io\tEXAMPLE.COM other.org.\n\nnot_a_host bad"),
        (Sites{"example.com", "other.org", "third.net", "fourth.io"}));
    EXPECT_EQ(parse_sites(""), Sites{});
}

TEST(ParseSites, JsonDocumentsGiveTheirTextsButNotNamesOrTitles)
{
    EXPECT_EQ(parse_sites(R"(  [{"site": "a.org", "name": "b.org"}, {"title": "c.org", "site": "d.org"}, 5, null, true] )"),
        (Sites{"a.org", "d.org"}));
    // Object values come in key order, nested arrays in document order.
    EXPECT_EQ(parse_sites(R"({"zeta": ["z1.org", ["z2.org"]], "alpha": "a.org"})"), (Sites{"a.org", "z1.org", "z2.org"}));
    // A JSON scalar is not a document of sites: the text is read as lines.
    EXPECT_EQ(parse_sites(R"("quoted.org")"), Sites{});
    // Text that only looks like JSON is read as lines.
    EXPECT_EQ(parse_sites("[broken.org"), Sites{});
}

TEST(ParseSites, KeepsTheFirstTwoHundred)
{
    std::string text;
    for (int i = 0; i < 250; ++i) {
        text += "site" + std::to_string(i) + ".example\n";
    }
    const auto sites = parse_sites(text);
    ASSERT_EQ(sites.size(), 200U);
    EXPECT_EQ(sites.front(), "site0.example");
    EXPECT_EQ(sites.back(), "site199.example");
}

// An imported document nested far deeper than any call stack could follow is walked without one.
TEST(ParseSites, DeepNestingIsWalkedWithoutRecursion)
{
    const std::size_t depth = 100'000;
    std::string text(depth, '[');
    text += R"("deep.example")";
    text.append(depth, ']');
    EXPECT_EQ(parse_sites(text), Sites{"deep.example"});
}

} // namespace
} // namespace vessa::censorship
