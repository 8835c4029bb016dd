// The self-update: ask the build's update service whether a newer package exists for this
// program, then download it into a private folder, check its size, its signature (whose trusted
// comment must name this package, the offered version and this architecture) and its control
// fields, and hand it to the install step, which checks it all again as root before the system's
// package tool runs. Nothing is installed unless every check passed; every failure is a text that
// says what went wrong, and the installed program stays as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "platform/update/package_identity.hpp"

namespace vessa::update {

struct UpdaterSettings {
    // "https://host/api/vessa/update/{{target}}/{{arch}}/{{current_version}}"; empty: no service,
    // so no update is ever found and nothing is contacted.
    std::string endpoint_template;
    std::string public_key_base64; // Base64 of a minisign public-key file's text
    std::string current_version;
    std::string target = "linux";
    std::string arch;             // Debian's name of the processor architecture ("amd64", ...)
    std::string package = "vessa"; // the Debian package the program comes in
    std::uint64_t max_package_bytes = 512ull << 20;
    long check_limit_ms = 15'000;
    // The download may take long on a slow line; it fails when nothing arrives for this long.
    long stall_limit_ms = 30'000;
    long download_limit_ms = 30 * 60'000;
    std::filesystem::path temporary_parent = std::filesystem::temp_directory_path();
};

// A newer package the service offered, checked for everything but its bytes.
struct UpdateOffer {
    std::string current_version;
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> body; // release notes
    std::string url;
    std::uint64_t size = 0;
    std::string signature_text;
    json::Json raw_json;
};

// The endpoint with its three placeholders filled.
std::string update_address(const UpdaterSettings& settings);

// The offer, nothing when the service has nothing newer (or no service is configured), or why the
// answer was refused: no answer, an error status, an unreadable answer, an older version, an
// address that is not https, a size over the cap, an unreadable signature or one whose trusted
// comment names another package, version or architecture.
std::expected<std::optional<UpdateOffer>, std::string> check_for_update(const UpdaterSettings& settings);

struct DownloadEvents {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> progress;
    std::function<void()> finished; // downloaded and verified; the install begins
};

// A downloaded package that passed every check, with its signature file beside it and what both
// say it is.
struct DownloadedPackage {
    std::filesystem::path file;
    std::filesystem::path signature_file; // `file` + ".minisig"
    PackageIdentity identity;
};

// Reads a package file's own control fields.
using ReadPackageFields = std::function<std::expected<PackageIdentity, std::string>(const std::filesystem::path& package)>;

// Installs the package; a failure's text says why.
using InstallPackage = std::function<std::expected<void, std::string>(const DownloadedPackage& package)>;

struct PackageSteps {
    ReadPackageFields read_fields;
    InstallPackage install;
};

// The package the offer names: this settings' package and architecture, the offer's version.
PackageIdentity offered_identity(const UpdaterSettings& settings, const UpdateOffer& offer);

// Downloads the offer's package into a folder only this user can enter (removed afterwards),
// refuses it when its size, its signature or its control fields are wrong, then installs it.
std::expected<void, std::string> download_and_install(const UpdaterSettings& settings, const UpdateOffer& offer,
    const DownloadEvents& events, const PackageSteps& steps);

} // namespace vessa::update
