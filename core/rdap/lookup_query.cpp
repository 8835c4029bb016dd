#include "core/rdap/lookup_query.hpp"

#include <algorithm>
#include <charconv>
#include <memory>

#include <idn2.h>

#include "core/common/utf8.hpp"

namespace vessa {
namespace {

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_ascii_hex(char c)
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<std::uint32_t> as_number(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || !is_ascii_digit(text.front())) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<IpAddress> plain_address(std::string_view text)
{
    if (text.find('%') != std::string_view::npos) {
        return std::nullopt;
    }
    return parse_ip(text);
}

int hex_value(char c)
{
    if (is_ascii_digit(c)) return c - '0';
    return ascii_lower(c) - 'a' + 10;
}

std::string percent_decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The ASCII form of a domain: lower case for ASCII names, the IDNA (UTS #46) mapping and
// Punycode for international ones.
std::optional<std::string> domain_to_ascii(const std::string& domain)
{
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out = domain;
        for (char& c : out) {
            c = ascii_lower(c);
        }
        return out;
    }
    char* converted = nullptr;
    if (idn2_to_ascii_8z(domain.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK) {
        return std::nullopt;
    }
    const std::unique_ptr<char, decltype(&idn2_free)> owner(converted, &idn2_free);
    std::string out = converted;
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

bool is_forbidden_domain_char(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) {
        return true;
    }
    return std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

// Whether a web address would read the host as an IPv4 address: its last label is a decimal
// or hexadecimal ("0x…") number.
bool ends_in_number(std::string_view host)
{
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    const auto dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) {
        return false;
    }
    if (std::all_of(last.begin(), last.end(), is_ascii_digit)) {
        return true;
    }
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        return std::all_of(last.begin() + 2, last.end(), is_ascii_hex);
    }
    return false;
}

// The host of "http://" + `text` as a web browser reads it, for text that holds no ":", "/",
// "?", "#" or white space; nothing when there is no valid domain host.
std::optional<std::string> web_host_of(std::string_view text)
{
    // Backslashes count as slashes in web addresses: leading ones are skipped, the next ends the
    // authority.
    while (!text.empty() && text.front() == '\\') {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find('\\'));
    if (const auto at = text.rfind('@'); at != std::string_view::npos) {
        text.remove_prefix(at + 1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    auto host = domain_to_ascii(percent_decoded(text));
    if (!host || host->empty() || std::any_of(host->begin(), host->end(), is_forbidden_domain_char)) {
        return std::nullopt;
    }
    // A host that ends in a number is an IPv4 address or no host at all: never a domain.
    if (ends_in_number(*host)) {
        return std::nullopt;
    }
    return host;
}

} // namespace

LookupQuery parse_lookup_query(std::string_view text)
{
    text = trim_unicode_space(text);
    if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
        text.remove_prefix(scheme + 3);
    }
    text = text.substr(0, text.find_first_of("/?#"));
    text = trim_unicode_space(text);
    while (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return InvalidQuery{};
    }

    std::string upper(text);
    for (char& c : upper) {
        c = ascii_upper(c);
    }
    std::optional<std::string_view> after_prefix;
    if (upper.starts_with("ASN")) {
        after_prefix = text.substr(3);
    } else if (upper.starts_with("AS")) {
        after_prefix = text.substr(2);
    }
    if (after_prefix) {
        if (const auto number = as_number(trim_unicode_space(*after_prefix))) {
            return AsnQuery{*number};
        }
    }

    std::string_view bare = text;
    while (!bare.empty() && bare.front() == '[') {
        bare.remove_prefix(1);
    }
    while (!bare.empty() && bare.back() == ']') {
        bare.remove_suffix(1);
    }
    if (const auto address = plain_address(bare)) {
        return IpQuery{*address};
    }

    if (text.find('.') == std::string_view::npos || text.find(':') != std::string_view::npos || find_unicode_space(text)) {
        return InvalidQuery{};
    }
    auto host = web_host_of(text);
    if (!host || host->find('.') == std::string::npos || plain_address(*host)) {
        return InvalidQuery{};
    }
    return DomainQuery{std::move(*host)};
}

std::string_view lookup_query_kind(const LookupQuery& query)
{
    struct Kind {
        std::string_view operator()(const InvalidQuery&) const { return ""; }
        std::string_view operator()(const DomainQuery&) const { return "domain"; }
        std::string_view operator()(const IpQuery&) const { return "ip"; }
        std::string_view operator()(const AsnQuery&) const { return "asn"; }
    };
    return std::visit(Kind{}, query);
}

std::optional<NetInfo> offline_lookup(const LookupQuery& query)
{
    if (const auto* ip = std::get_if<IpQuery>(&query)) {
        return asn_lookup(ip->address);
    }
    return std::nullopt;
}

} // namespace vessa
