#include "core/pathreport/vendor_words.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vessa::pathreport {
namespace {

using Words = std::vector<std::string>;

TEST(VendorWordsTest, FindsWholeWordsInTableOrder)
{
    const struct {
        std::string text;
        Words expected;
    } cases[] = {
        {"HUAWEI B535", {"huawei"}},                          // capitals, followed by a space
        {"ZTE-MF286 router", {"zte"}},                        // followed by a hyphen
        {"TP-Link Archer", {"tp-link"}},                      // a word that holds a hyphen itself
        {"GL.iNet admin", {"gl.inet"}},                       // a word that holds a dot
        {"Huaweiwifi", {}},                                   // a letter follows directly
        {"zte2", {}},                                         // a digit follows directly
        {"myasus", {}},                                       // a letter comes before
        {"Modem by Netgear", {"netgear", "modem"}},           // table order, not text order
        {"FRITZ!Box 7590", {"fritz"}},
        {"«Nokia»", {"nokia"}},                               // non-ASCII neighbours separate words
        {"4G LTE Modem", {"lte", "modem"}},
        {"d-link dlink d-link", {"d-link", "dlink"}},         // each word once
        {"Login", {}},
        {"", {}},
        {"zyxelzyxel zyxel", {"zyxel"}},                      // a later occurrence can match
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vendor_words(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace vessa::pathreport
