// The self-update: ask the build's update service whether a newer package exists for this
// program, then download it into a private folder, check its size and signature and hand it to
// the system's package tool. Nothing is installed unless every check passed; every failure is a
// text that says what went wrong, and the installed program stays as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json/json.hpp"

namespace vessa::update {

struct UpdaterSettings {
    // "https://host/api/vessa/update/{{target}}/{{arch}}/{{current_version}}"; empty: no service,
    // so no update is ever found and nothing is contacted.
    std::string endpoint_template;
    std::string public_key_base64; // Base64 of a minisign public-key file's text
    std::string current_version;
    std::string target = "linux";
    std::string arch;             // Debian's name of the processor architecture ("amd64", ...)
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
// address that is not https, a size over the cap, an unreadable signature.
std::expected<std::optional<UpdateOffer>, std::string> check_for_update(const UpdaterSettings& settings);

struct DownloadEvents {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> progress;
    std::function<void()> finished; // downloaded and verified; the install begins
};

// Installs the package file; a failure's text says why.
using InstallPackage = std::function<std::expected<void, std::string>(const std::filesystem::path& package)>;

// Downloads the offer's package into a folder only this user can enter (removed afterwards),
// refuses it when its size or signature is wrong, then installs it.
std::expected<void, std::string> download_and_install(const UpdaterSettings& settings, const UpdateOffer& offer,
    const DownloadEvents& events, const InstallPackage& install);

} // namespace vessa::update
