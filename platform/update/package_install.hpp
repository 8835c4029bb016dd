// How this system installs the program's own package: which architecture name its packages carry,
// whether the running program is the one the package installed (only that copy may update itself:
// a copy run from a build folder or an unpacked archive would not be the one replaced), what a
// package file's control fields say, and running the package's root-side installer behind the
// system's authentication prompt.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/update/package_identity.hpp"

namespace vessa::platform {

// Debian's name of the architecture this program was built for ("amd64", "arm64", ...).
std::string_view debian_architecture();

// Where the package puts the program, the package's name, and the system dpkg's tools look at
// ("/": this machine's own; a test gives a throwaway root).
struct PackagedProgram {
    std::filesystem::path program = "/usr/bin/vessa";
    std::string package = "vessa";
    std::filesystem::path root = "/";
    // The package's root-side installer (platform/update/root_install.hpp), under the root.
    std::filesystem::path installer = "/usr/libexec/vessa/vessa-update-installer";
    // The ICMP helper the package installs and grants its capability, as seen from the root.
    std::filesystem::path helper = "/usr/libexec/vessa/vessa-icmp-helper";
};

// Whether the program file `running` (this process's own) is the packaged program under the root
// and dpkg has it installed by the package. dpkg is asked through dpkg-query, its interface for
// other programs; its database is its own. Takes a moment (dpkg-query reads every package's file
// list): call it where blocking is allowed.
bool installed_by_package(const std::filesystem::path& running, const PackagedProgram& packaged = {});

// The package file's Package, Version and Architecture fields, as dpkg-deb reads them. Failures:
// dpkg-deb cannot start or cannot read the file as a package.
std::expected<update::PackageIdentity, std::string> read_package_fields(const std::filesystem::path& package);

// The command that installs a downloaded package, the file and what it must be appended: pkexec
// (the system's authentication prompt) running the package's root-side installer, which checks
// the file again as root before apt-get installs it. Tests give a program of their own.
std::vector<std::string> system_install_command(const PackagedProgram& packaged = {});

// Runs `command` + the package file, its package name, version and architecture, and waits for
// it. Failures: the prompt was dismissed or refused, the installer refused the file (its reason),
// or the install failed (the end of what was written).
std::expected<void, std::string> install_package(
    const std::vector<std::string>& command, const std::filesystem::path& package, const update::PackageIdentity& identity);

} // namespace vessa::platform
