#include "core/pathreport/page_title.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vessa::pathreport {
namespace {

TEST(PageTitleTest, ReadsTheFirstTitleElement)
{
    const struct {
        std::string body;
        std::optional<std::string> expected;
    } cases[] = {
        {"<html><head><title>Home</title></head></html>", "Home"},
        {"<HTML><TITLE>ZTE Modem</TITLE>", "ZTE Modem"},                  // tags in capitals, text keeps its case
        {"<title id=\"t\" class=\"x\">Router Login</title>", "Router Login"}, // attributes
        {"<TiTlE>  padded\t</tItLe>", "padded"},                          // trimmed
        {"<title>Home", std::nullopt},                                    // no end tag
        {"<title", std::nullopt},                                         // no ">"
        {"no tags at all", std::nullopt},
        {"<title></title>", std::nullopt},                                // empty
        {"<title>\x01\x02 \x7f</title>", std::nullopt},                   // nothing printable
        {"<title>A\r\nB</title>", "AB"},                                  // line breaks dropped
        {"<title>first</title><title>second</title>", "first"},
        {"<titlebar>x</titlebar>", "x"},                                  // "<title" is matched as a prefix
        {"<title>Caf\xc3\xa9 \xff box</title>", "Caf\xc3\xa9 \xef\xbf\xbd box"}, // invalid UTF-8 replaced
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_title(c.body), c.expected) << c.body;
    }
}

TEST(PageTitleTest, KeepsAtMost120Characters)
{
    const std::string long_title(300, 'x');
    EXPECT_EQ(page_title("<title>" + long_title + "</title>"), std::string(120, 'x'));
    // Characters, not bytes: 130 two-byte letters give 120 of them.
    std::string wide;
    for (int i = 0; i < 130; ++i) {
        wide += "\xc3\xa9";
    }
    EXPECT_EQ(page_title("<title>" + wide + "</title>")->size(), 240u);
}

TEST(PageTitleTest, AnUpperCaseLetterBeforeTheTagDoesNotShiftPositions)
{
    EXPECT_EQ(page_title("\xc3\x89LAN <TITLE>\xc3\x89" "cran</TITLE>"), "\xc3\x89" "cran");
}

} // namespace
} // namespace vessa::pathreport
