#include "core/censorship/site_input.hpp"

#include <algorithm>
#include <array>

#include "core/common/address.hpp"
#include "core/common/address_text.hpp"
#include "core/common/ascii_text.hpp"
#include "core/common/utf8.hpp"
#include "core/net/web_url.hpp"

namespace vessa::censorship {

namespace site_input_detail {

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"http", "https", "ws", "wss", "ftp", "file"};

bool is_scheme_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// The scheme of an absolute URL text and the rest after its ":"; nothing when the text does not
// start with a scheme (a URL without a base then fails to parse).
std::optional<std::pair<std::string, std::string_view>> url_scheme(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    const auto scheme = text.substr(0, colon);
    const bool letter_first = (scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z');
    if (!letter_first || !std::ranges::all_of(scheme, is_scheme_char)) {
        return std::nullopt;
    }
    return std::pair{ascii_lowercase(scheme), text.substr(colon + 1)};
}

bool forbidden_in_opaque_host(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' ||
           c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

// What a host parse leaves: an address, a domain (ASCII or opaque) or no host at all.
struct ParsedHost {
    std::optional<IpAddress> address;
    std::string domain;
};

// The host of a URL whose scheme is not special: an IPv6 literal in brackets, or an opaque host
// (bytes kept, non-ASCII percent-encoded).
std::optional<ParsedHost> opaque_url_host(std::string_view rest)
{
    if (!rest.starts_with("//")) {
        return ParsedHost{}; // no authority: a URL without a host
    }
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') {
            return std::nullopt;
        }
        port = after.empty() ? after : after.substr(1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }) ||
        (!port.empty() && (port.size() > 5 || std::stoul(std::string(port)) > 65535))) {
        return std::nullopt;
    }
    if (host.starts_with("[")) {
        const auto address = parse_ip(host.substr(1, host.size() - 2));
        if (!address || !address->is_v6() || host.find('%') != std::string_view::npos) {
            return std::nullopt;
        }
        return ParsedHost{.address = address};
    }
    if (std::ranges::any_of(host, [](char c) { return forbidden_in_opaque_host(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    ParsedHost parsed;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            parsed.domain += '%';
            parsed.domain += kHex[byte >> 4];
            parsed.domain += kHex[byte & 0x0F];
        } else {
            parsed.domain += c;
        }
    }
    return parsed;
}

// The host of a URL with a special scheme, through the browsers' URL parser (IDNA to ASCII, the
// IPv4 number forms, percent-decoding).
std::optional<ParsedHost> special_url_host(std::string_view rest)
{
    auto url = net::parse_web_url("https:" + std::string(rest));
    if (!url) {
        return std::nullopt;
    }
    const std::string bare = url->bare_host();
    if (auto address = parse_ip(bare)) {
        return ParsedHost{.address = address};
    }
    return ParsedHost{.domain = bare};
}

bool is_url_slash(char c)
{
    return c == '/' || c == '\\';
}

// The host of a "file:" URL. Only "file://host/…" names one: "file:///path", "file:path" and a
// drive letter ("file://C:/…") have none. A host given is parsed as for the other special schemes,
// except that a file URL carries no user name and no port.
std::optional<ParsedHost> file_url_host(std::string_view rest)
{
    if (rest.size() < 2 || !is_url_slash(rest[0]) || !is_url_slash(rest[1])) {
        return ParsedHost{};
    }
    rest.remove_prefix(2);
    const std::string_view host = rest.substr(0, std::min(rest.find_first_of("/\\?#"), rest.size()));
    const bool drive_letter = host.size() == 2 && ((host[0] >= 'a' && host[0] <= 'z') || (host[0] >= 'A' && host[0] <= 'Z'))
                              && (host[1] == ':' || host[1] == '|');
    if (host.empty() || drive_letter) {
        return ParsedHost{};
    }
    const bool bracketed = host.front() == '[';
    if (host.find('@') != std::string_view::npos || (bracketed && host.back() != ']')
        || (!bracketed && host.find(':') != std::string_view::npos)) {
        return std::nullopt;
    }
    return special_url_host("//" + std::string(host) + "/");
}

bool valid_label(std::string_view label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    return std::ranges::all_of(label, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool valid_dns_name(std::string_view name)
{
    if (name.size() > 253 || name.find('.') == std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const auto dot = name.find('.', start);
        const auto label = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!valid_label(label)) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

// Whether a web address parser would read the name as an IPv4 address: its last label is a
// decimal or 0x-hexadecimal number.
bool ends_in_a_number(std::string_view name)
{
    const auto dot = name.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (!last.empty() && std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; })) {
        return true;
    }
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        return std::ranges::all_of(last.substr(2), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
    }
    return false;
}

} // namespace site_input_detail

using namespace site_input_detail;

std::optional<std::string> normalize_site_input(std::string_view input)
{
    const std::string valid = utf8_lossy(input);
    const std::string_view text = trim_unicode_space(valid);
    if (text.empty() || text.front() == '#') {
        return std::nullopt;
    }
    const std::string url_text = text.find("://") != std::string_view::npos ? std::string(text)
                                                                            : "https://" + std::string(text);
    const auto scheme = url_scheme(url_text);
    if (!scheme) {
        return std::nullopt;
    }
    const bool special = std::ranges::find(kSpecialSchemes, scheme->first) != kSpecialSchemes.end();
    const auto host = scheme->first == "file" ? file_url_host(scheme->second)
                      : special                ? special_url_host(scheme->second)
                                               : opaque_url_host(scheme->second);
    if (!host) {
        return std::nullopt;
    }
    if (host->address) {
        return address_text(*host->address);
    }
    std::string domain = host->domain;
    while (!domain.empty() && domain.back() == '.') {
        domain.pop_back();
    }
    domain = ascii_lowercase(domain);
    // "0xb.12.." stays a name only while its dots trail; without them it would read back as an
    // address, so such a name is no site.
    if (domain.empty() || !valid_dns_name(domain) || ends_in_a_number(domain)) {
        return std::nullopt;
    }
    return domain;
}

std::vector<std::string> normalize_site_list(std::span<const std::string> inputs)
{
    std::vector<std::string> kept;
    for (const auto& input : inputs) {
        auto site = normalize_site_input(input);
        if (site && std::ranges::find(kept, *site) == kept.end()) {
            kept.push_back(std::move(*site));
        }
    }
    return kept;
}

} // namespace vessa::censorship
