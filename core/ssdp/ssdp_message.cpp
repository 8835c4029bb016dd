#include "core/ssdp/ssdp_message.hpp"

#include "core/common/printable_text.hpp"
#include "core/common/utf8.hpp"

namespace vessa::ssdp {
namespace {

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The next line of `text` from `at` (ended by LF, a CR before it dropped), advancing `at`.
std::string_view next_line(std::string_view text, std::size_t& at)
{
    const std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

std::string ssdp_search(std::string_view target)
{
    std::string message;
    message += "M-SEARCH * HTTP/1.1\r\n";
    message += "HOST: 239.255.255.250:1900\r\n";
    message += "MAN: \"ssdp:discover\"\r\n";
    message += "MX: 2\r\n";
    message += "ST: ";
    message += target;
    message += "\r\n\r\n";
    return message;
}

std::optional<SsdpReply> parse_ssdp_reply(std::span<const std::uint8_t> datagram)
{
    return parse_ssdp_reply(std::string_view(reinterpret_cast<const char*>(datagram.data()), datagram.size()));
}

std::optional<SsdpReply> parse_ssdp_reply(std::string_view datagram)
{
    if (!is_valid_utf8(datagram)) {
        return std::nullopt;
    }
    std::size_t at = 0;
    const std::string_view first = next_line(datagram, at);
    if (!first.starts_with("HTTP/1.1 200") && !first.starts_with("HTTP/1.0 200") && !first.starts_with("NOTIFY *")) {
        return std::nullopt;
    }
    SsdpReply reply;
    while (at < datagram.size()) {
        const std::string_view line = next_line(datagram, at);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view value = trim_unicode_space(line.substr(colon + 1));
        if (value.empty()) {
            continue;
        }
        const std::string name = ascii_lower(trim_unicode_space(line.substr(0, colon)));
        std::optional<std::string>* field = nullptr;
        if (name == "location") {
            field = &reply.location;
        } else if (name == "st" || name == "nt") {
            field = &reply.st;
        } else if (name == "usn") {
            field = &reply.usn;
        } else if (name == "server") {
            field = &reply.server;
        } else {
            continue;
        }
        *field = printable_prefix(value, kMaxHeaderValueChars);
    }
    if (!reply.location && !reply.st) {
        return std::nullopt;
    }
    return reply;
}

} // namespace vessa::ssdp
