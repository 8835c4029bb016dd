// Router vendor and keyword words found in a text (a router page title). The local-hop analysis
// names a modem after its page title only when the title holds one of these words, so that a
// generic title ("Login", "Index") never becomes a device name.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::pathreport {

// Lower case, in the order results are listed.
inline constexpr std::array<std::string_view, 34> kVendorWords = {
    "huawei", "zte", "tp-link", "tplink", "d-link", "dlink", "asus", "netgear", "mikrotik",
    "tenda", "mercusys", "xiaomi", "fiberhome", "alcatel", "nokia", "sagemcom", "openwrt",
    "ubiquiti", "cudy", "zyxel", "linksys", "totolink", "wavlink", "gl.inet", "quectel",
    "teltonika", "olax", "irancell", "mobinnet", "shatel", "asiatech", "fritz", "lte", "modem",
};

// The table words that occur in `text` as whole words (ASCII letter case ignored; the neighbours
// of an occurrence must not be ASCII letters or digits), each once, in table order.
std::vector<std::string> vendor_words(std::string_view text);

} // namespace vessa::pathreport
