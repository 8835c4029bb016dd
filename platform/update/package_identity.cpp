#include "platform/update/package_identity.hpp"

#include <algorithm>

namespace vessa::update {

namespace {

constexpr std::size_t kIdentityPartCap = 64;

bool is_identity_lower_or_digit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_identity_letter_or_digit(char c)
{
    return is_identity_lower_or_digit(c) || (c >= 'A' && c <= 'Z');
}

bool is_plain_identity_part(std::string_view text, std::string_view others, bool upper_case)
{
    if (text.empty() || text.size() > kIdentityPartCap) {
        return false;
    }
    const auto allowed = [&](char c) {
        return (upper_case ? is_identity_letter_or_digit(c) : is_identity_lower_or_digit(c)) || others.find(c) != std::string_view::npos;
    };
    return (upper_case ? is_identity_letter_or_digit(text.front()) : is_identity_lower_or_digit(text.front()))
        && std::ranges::all_of(text, allowed);
}

} // namespace

std::string signed_comment(const PackageIdentity& identity)
{
    return identity.package + " " + identity.version + " " + identity.architecture;
}

bool is_plain_identity(const PackageIdentity& identity)
{
    return is_plain_identity_part(identity.package, "+.-", false) && is_plain_identity_part(identity.version, ".+~:-", true)
        && is_plain_identity_part(identity.architecture, "-", false);
}

std::expected<void, std::string> check_signed_comment(std::string_view trusted_comment, const PackageIdentity& expected)
{
    const std::string wanted = signed_comment(expected);
    if (trusted_comment != wanted) {
        return std::unexpected("the signature is for \"" + std::string(trusted_comment.substr(0, 200)) + "\", not \""
            + wanted + "\"");
    }
    return {};
}

std::expected<void, std::string> check_package_fields(const PackageIdentity& found, const PackageIdentity& expected)
{
    if (found != expected) {
        return std::unexpected("the package file is " + signed_comment(found) + ", not " + signed_comment(expected));
    }
    return {};
}

std::expected<PackageIdentity, std::string> read_shown_fields(std::string_view shown)
{
    PackageIdentity identity;
    for (std::string* field : {&identity.package, &identity.version, &identity.architecture}) {
        const std::size_t end = shown.find('\n');
        if (end == std::string_view::npos) {
            return std::unexpected(std::string("the package's control fields are incomplete"));
        }
        *field = std::string(shown.substr(0, end));
        shown.remove_prefix(end + 1);
    }
    if (!shown.empty() || !is_plain_identity(identity)) {
        return std::unexpected(std::string("the package's control fields are unreadable"));
    }
    return identity;
}

} // namespace vessa::update
