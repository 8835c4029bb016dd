// What an update package is: its name, version and architecture. The update's signature names
// them in its trusted comment, in one fixed form, "<package> <version> <architecture>" (for
// example "vessa 0.9.99 amd64"), so that a package signed for one version, architecture or
// package can never be offered as another; the package's own control fields must say the same.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vessa::update {

struct PackageIdentity {
    std::string package;      // "vessa"
    std::string version;      // "0.9.99"
    std::string architecture; // Debian's name: "amd64"

    bool operator==(const PackageIdentity&) const = default;
};

// "<package> <version> <architecture>".
std::string signed_comment(const PackageIdentity& identity);

// Whether each part is a plain Debian name: a package name of lower-case letters, digits and
// "+.-", a version of letters, digits and ".+~:-", an architecture of lower-case letters, digits
// and "-"; each starting with a letter or digit (so none reads as an option) and at most 64
// characters. The parts then hold no space, so the signed comment names them unambiguously.
bool is_plain_identity(const PackageIdentity& identity);

// Whether a signature's trusted comment names exactly `expected`; the failure says what it names.
std::expected<void, std::string> check_signed_comment(std::string_view trusted_comment, const PackageIdentity& expected);

// Whether the package file's control fields (`found`) are `expected`.
std::expected<void, std::string> check_package_fields(const PackageIdentity& found, const PackageIdentity& expected);

// The three fields as dpkg-deb prints them with the format "${Package}\n${Version}\n${Architecture}\n".
std::expected<PackageIdentity, std::string> read_shown_fields(std::string_view shown);

} // namespace vessa::update
