#include "platform/base/ip_address.hpp"

#include <string>

namespace vessa {

std::optional<IpAddress> parse_ip(std::string_view text)
{
    // make_address reads a C string: "1.2.3.4\0junk" would pass as 1.2.3.4.
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address(std::string(text), error);
    if (error) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace vessa
