#include "core/net/web_url.hpp"

#include <algorithm>
#include <vector>

#include <idn2.h>

#include "core/common/address.hpp"
#include "core/common/address_text.hpp"
#include "core/common/ascii_text.hpp"

namespace vessa::net {
namespace {

bool is_special_slash(char c)
{
    return c == '/' || c == '\\';
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere.
std::string clean(std::string_view input)
{
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    std::string out;
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

enum class EncodeSet { path, query, fragment, userinfo };

bool needs_encoding(unsigned char c, EncodeSet set)
{
    if (c < 0x20 || c > 0x7E || c == ' ' || c == '"' || c == '<' || c == '>') {
        return true;
    }
    switch (set) {
    case EncodeSet::fragment:
        return c == '`';
    case EncodeSet::query:
        return c == '#' || c == '\'';
    case EncodeSet::path:
        return c == '#' || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
        return c == '#' || c == '?' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' || c == ';' ||
               c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
    }
    return false;
}

std::string encode(std::string_view text, EncodeSet set)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (needs_encoding(byte, set)) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = ascii_lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size() && hex_value(text[at + 1]) >= 0 && hex_value(text[at + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[at + 1]) * 16 + hex_value(text[at + 2])));
            at += 2;
        } else {
            out.push_back(text[at]);
        }
    }
    return out;
}

bool is_single_dot(std::string_view segment)
{
    return segment == "." || ascii_lowercase(segment) == "%2e";
}

bool is_double_dot(std::string_view segment)
{
    const auto text = ascii_lowercase(segment);
    return text == ".." || text == ".%2e" || text == "%2e." || text == "%2e%2e";
}

// A path (everything before "?" or "#") with its dot segments applied and its bytes encoded.
std::string normalise_path(std::string_view path)
{
    if (!path.empty() && is_special_slash(path.front())) {
        path.remove_prefix(1);
    }
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(path.find_first_of("/\\", start), path.size());
        tokens.push_back(path.substr(start, end - start));
        if (end == path.size()) {
            break;
        }
        start = end + 1;
    }
    std::vector<std::string> segments;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const bool last = index + 1 == tokens.size();
        if (is_double_dot(tokens[index])) {
            if (!segments.empty()) {
                segments.pop_back();
            }
            if (last) {
                segments.emplace_back();
            }
        } else if (is_single_dot(tokens[index])) {
            if (last) {
                segments.emplace_back();
            }
        } else {
            segments.push_back(encode(tokens[index], EncodeSet::path));
        }
    }
    std::string out;
    for (const auto& segment : segments) {
        out += "/" + segment;
    }
    return out.empty() ? "/" : out;
}

// One IPv4 part in decimal, octal (leading 0) or hexadecimal (0x).
std::optional<std::uint64_t> ipv4_number(std::string_view part)
{
    unsigned base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    if (part.empty()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return std::nullopt;
        }
        value = value * base + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = std::min(text.find('.', start), text.size());
        parts.push_back(text.substr(start, end - start));
        if (end == text.size()) {
            return parts;
        }
        start = end + 1;
    }
}

// Whether a domain's last label is a number, which makes the host an IPv4 address.
bool ends_in_number(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.size() > 1 && parts.back().empty()) {
        parts.pop_back();
    }
    const auto last = parts.back();
    if (!last.empty() && std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; })) {
        return true;
    }
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           std::ranges::all_of(last.substr(2), [](char c) { return hex_value(c) >= 0; });
}

std::optional<std::string> parse_ipv4(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.size() > 1 && parts.back().empty()) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        if (part.empty()) {
            return std::nullopt;
        }
        auto number = ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (std::size_t index = 0; index + 1 < numbers.size(); ++index) {
        if (numbers[index] > 255) {
            return std::nullopt;
        }
    }
    const unsigned rest_bytes = static_cast<unsigned>(5 - numbers.size());
    if (numbers.back() >= (1ull << (8 * rest_bytes))) {
        return std::nullopt;
    }
    std::uint64_t address = numbers.back();
    for (std::size_t index = 0; index + 1 < numbers.size(); ++index) {
        address += numbers[index] << (8 * (3 - index));
    }
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool forbidden_in_domain(unsigned char c)
{
    return c <= 0x20 || c == 0x7F || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
           c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

std::optional<std::string> domain_to_ascii(const std::string& domain)
{
    const bool ascii = std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string lowered = ascii_lowercase(domain);
    if (ascii && lowered.find("xn--") == std::string::npos) {
        return lowered;
    }
    char* converted = nullptr;
    const int status = idn2_to_ascii_8z(domain.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    if (status != IDN2_OK || converted == nullptr) {
        idn2_free(converted);
        return std::nullopt;
    }
    std::string out = ascii_lowercase(converted);
    idn2_free(converted);
    return out;
}

std::optional<std::string> parse_host(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == '[') {
        if (text.size() < 3 || text.back() != ']') {
            return std::nullopt;
        }
        const std::string inside(text.substr(1, text.size() - 2));
        if (inside.find('%') != std::string::npos) {
            return std::nullopt; // no zone identifiers in URLs
        }
        auto address = parse_ip(inside);
        if (!address || !address->is_v6()) {
            return std::nullopt;
        }
        return "[" + address_text(*address) + "]";
    }
    auto ascii = domain_to_ascii(percent_decode(text));
    if (!ascii || ascii->empty() ||
        std::ranges::any_of(*ascii, [](char c) { return forbidden_in_domain(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    if (ends_in_number(*ascii)) {
        return parse_ipv4(*ascii);
    }
    return ascii;
}

std::uint16_t default_port(std::string_view scheme)
{
    return scheme == "https" ? 443 : 80;
}

// Path, query and fragment from what follows the authority (or a path-absolute reference).
void parse_path_query_fragment(std::string_view rest, WebUrl& url)
{
    const auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = encode(rest.substr(hash + 1), EncodeSet::fragment);
        rest = rest.substr(0, hash);
    }
    const auto question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query = encode(rest.substr(question + 1), EncodeSet::query);
        rest = rest.substr(0, question);
    }
    url.path = normalise_path(rest);
}

// An authority and what follows it, for a URL whose scheme is set.
std::optional<WebUrl> parse_after_slashes(std::string scheme, std::string_view rest)
{
    WebUrl url;
    url.scheme = std::move(scheme);
    const auto authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        // The user name and the password are encoded apart; the first ":" separates them.
        const auto userinfo = authority.substr(0, at);
        const auto colon = userinfo.find(':');
        url.userinfo = encode(userinfo.substr(0, colon), EncodeSet::userinfo);
        if (colon != std::string_view::npos) {
            url.userinfo += ":" + encode(userinfo.substr(colon + 1), EncodeSet::userinfo);
        }
        authority.remove_prefix(at + 1);
    }
    std::string_view host_text = authority;
    std::optional<std::string_view> port_text;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host_text = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port_text = after.substr(1);
        }
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host_text = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    }
    auto host = parse_host(host_text);
    if (!host) {
        return std::nullopt;
    }
    url.host = std::move(*host);
    if (port_text && !port_text->empty()) {
        if (port_text->size() > 5 || !std::ranges::all_of(*port_text, [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        const unsigned port = static_cast<unsigned>(std::stoul(std::string(*port_text)));
        if (port > 65535) {
            return std::nullopt;
        }
        if (port != default_port(url.scheme)) {
            url.port = static_cast<std::uint16_t>(port);
        }
    }
    parse_path_query_fragment(rest.substr(authority_end), url);
    return url;
}

// The scheme at the start of `text` (lower case) and what follows its ":", if it has one.
std::optional<std::pair<std::string, std::string_view>> split_scheme(std::string_view text)
{
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
        return std::nullopt;
    }
    for (std::size_t at = 1; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ':') {
            return std::pair{ascii_lowercase(text.substr(0, at)), text.substr(at + 1)};
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                             c == '-' || c == '.';
        if (!allowed) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string_view skip_slashes(std::string_view text)
{
    while (!text.empty() && is_special_slash(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// A reference without a scheme against `base`.
std::optional<WebUrl> resolve_relative(const WebUrl& base, std::string_view reference)
{
    if (reference.size() >= 2 && is_special_slash(reference[0]) && is_special_slash(reference[1])) {
        return parse_after_slashes(base.scheme, skip_slashes(reference));
    }
    WebUrl url = base;
    url.fragment.reset();
    if (reference.empty()) {
        return url;
    }
    if (reference.front() == '#') {
        url.fragment = encode(reference.substr(1), EncodeSet::fragment);
        return url;
    }
    if (reference.front() == '?') {
        url.query.reset();
        parse_path_query_fragment(std::string(base.path) + std::string(reference), url);
        return url;
    }
    url.query.reset();
    if (is_special_slash(reference.front())) {
        parse_path_query_fragment(reference, url);
        return url;
    }
    const std::string directory = base.path.substr(0, base.path.rfind('/') + 1);
    parse_path_query_fragment(directory + std::string(reference), url);
    return url;
}

} // namespace

std::uint16_t WebUrl::effective_port() const
{
    return port.value_or(default_port(scheme));
}

std::string WebUrl::bare_host() const
{
    if (host.size() >= 2 && host.front() == '[') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

bool WebUrl::host_is_domain() const
{
    return !parse_ip(bare_host());
}

std::string WebUrl::text() const
{
    std::string out = scheme + "://";
    if (!userinfo.empty()) {
        out += userinfo + "@";
    }
    out += host;
    if (port) {
        out += ":" + std::to_string(*port);
    }
    out += path;
    if (query) {
        out += "?" + *query;
    }
    if (fragment) {
        out += "#" + *fragment;
    }
    return out;
}

std::optional<WebUrl> parse_web_url(std::string_view input)
{
    const std::string text = clean(input);
    auto scheme = split_scheme(text);
    if (!scheme || (scheme->first != "http" && scheme->first != "https")) {
        return std::nullopt;
    }
    return parse_after_slashes(scheme->first, skip_slashes(scheme->second));
}

std::optional<WebUrl> resolve_web_url(const WebUrl& base, std::string_view reference)
{
    const std::string text = clean(reference);
    auto scheme = split_scheme(text);
    if (!scheme) {
        return resolve_relative(base, text);
    }
    if (scheme->first != "http" && scheme->first != "https") {
        return std::nullopt;
    }
    // "http:path" against an http base is relative; with another scheme it is absolute.
    if (scheme->first == base.scheme) {
        const auto rest = scheme->second;
        if (!(rest.size() >= 2 && is_special_slash(rest[0]) && is_special_slash(rest[1]))) {
            return resolve_relative(base, rest);
        }
    }
    return parse_after_slashes(scheme->first, skip_slashes(scheme->second));
}

} // namespace vessa::net
