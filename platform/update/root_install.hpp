// The root-side installer of an update: what runs as root, started through pkexec, between the
// user's download and the system's package tool. It trusts nothing the user's process checked,
// since any process of that user could have swapped the file since: it copies the file into a
// folder only root can write, following no symbolic link and reading only from the descriptor it
// opened; it checks the copy's signature with the key built into it, the signature's trusted
// comment and the copy's control fields against the package, version and architecture it was
// asked to install, and that this version is newer than the installed one; then it installs that
// copy. Its arguments are exactly
//   <package file> <package> <version> <architecture>
// with the signature file at "<package file>.minisig"; it refuses anything else.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::platform {

// Its exit statuses (pkexec keeps 126 and 127 for itself).
enum RootInstallerStatus : int {
    root_installer_installed = 0,
    root_installer_misused = 2,    // arguments other than the four, or not run as root
    root_installer_refused = 3,    // a check failed; nothing was installed
    root_installer_tool_failed = 4 // the package tool failed
};

// What an installer program is built with; none of it comes from the caller.
struct RootInstallerBuild {
    std::string_view public_key_base64; // Base64 of the minisign public-key file
    std::string_view package;           // the only package it installs: "vessa"
    std::string_view architecture;      // the only architecture: this build's
    std::filesystem::path dpkg_root = "/"; // whose dpkg database says which version is installed
    // Where the folder for the copy is made: owned by root and writable by nobody else, or with
    // the sticky bit (so no one else can move root's folder away).
    std::filesystem::path staging_parent = "/var/tmp";
    std::uint64_t max_package_bytes = 512ull << 20;
    // Installs the checked copy (the package tool); the failure says why.
    std::function<std::expected<void, std::string>(const std::filesystem::path& copy)> install;
};

struct RootInstallerOutcome {
    int status = root_installer_installed;
    std::string message; // one line for the user when the status is not 0
};

// Runs the installer on `arguments` (the program's name left out).
RootInstallerOutcome run_root_installer(const RootInstallerBuild& build, const std::vector<std::string>& arguments);

// The system's package tool: apt-get installs the copy, refusing a package whose dependencies it
// cannot meet instead of leaving it half installed.
std::expected<void, std::string> install_with_apt(const std::filesystem::path& copy);

} // namespace vessa::platform
