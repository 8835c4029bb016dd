#include "core/upnp/xml_reader.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vessa::upnp {
namespace {

std::vector<std::string> found(std::string_view text, std::string_view name)
{
    std::vector<std::string> out;
    for (auto content : find_elements(text, name)) {
        out.emplace_back(content);
    }
    return out;
}

TEST(FindElementsTest, MatchesLocalNamesAndSkipsDeclarationsCommentsAndEmptyElements)
{
    const std::string text = "<?xml version=\"1.0\"?><!-- <a>no</a> --><root><a/><x:a attr=\"1\">one</x:a>"
                             "<a>two</a><ab>no</ab></root>";
    EXPECT_EQ(found(text, "a"), (std::vector<std::string>{"one", "two"}));
}

TEST(FindElementsTest, NestedElementsOfTheSameNameCloseInOrderAndAreNotCollectedTwice)
{
    const std::string text = "<device><name>root</name><deviceList><device><name>inner</name></device>"
                             "</deviceList></device><device>second</device>";
    EXPECT_EQ(found(text, "device"),
              (std::vector<std::string>{
                  "<name>root</name><deviceList><device><name>inner</name></device></deviceList>", "second"}));
}

TEST(FindElementsTest, EndTagsAreTrimmedAndMayCarryAPrefix)
{
    EXPECT_EQ(found("<s:Body>x</ s:Body ><Body>y</Body\n>", "Body"), (std::vector<std::string>{"x", "y"}));
}

TEST(FindElementsTest, AnUnclosedElementEndsTheScan)
{
    EXPECT_EQ(found("<a>one</a><a>open<a>inner</a><b>", "a"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(found("<a>one</a><a", "a"), (std::vector<std::string>{"one"}));
}

TEST(DecodeXmlEntitiesTest, DecodesNamedAndNumericReferences)
{
    EXPECT_EQ(decode_xml_entities("AT&amp;T &#x41;&#66;"), "AT&T AB");
    EXPECT_EQ(decode_xml_entities("&lt;&gt;&quot;&apos;"), "<>\"'");
    EXPECT_EQ(decode_xml_entities("&#x20AC;&#X1F600;&#233;"), "\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9");
}

TEST(DecodeXmlEntitiesTest, LeavesAnythingElseAsItIs)
{
    struct Case {
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"no entities", "no entities"},
        {"&bogus;", "&bogus;"},
        {"a & b", "a & b"},
        {"&", "&"},
        {"&amp", "&amp"},
        {"&#xD800;", "&#xD800;"},          // a surrogate is not a scalar value
        {"&#x110000;", "&#x110000;"},      // beyond Unicode
        {"&#99999999999;", "&#99999999999;"}, // ';' beyond ten characters
        {"&#;&#x;", "&#;&#x;"},
        {"&#12a;", "&#12a;"},
        {"&&amp;", "&&"},
        {"&abcdefghij;", "&abcdefghij;"},
        {"&amp;amp;", "&amp;"},            // decoded once, not twice
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_xml_entities(c.input), c.output) << c.input;
    }
}

TEST(FirstElementTextTest, GivesTheFirstNonEmptyTrimmedDecodedContent)
{
    EXPECT_EQ(first_element_text("<a>  </a><a>\n AT&amp;T \n</a><a>later</a>", "a"), "AT&T");
    EXPECT_FALSE(first_element_text("<a> </a><b>x</b>", "a"));
    EXPECT_FALSE(first_element_text("", "a"));
}

} // namespace
} // namespace vessa::upnp
