// How this system installs the program's own package: which architecture name its packages carry,
// whether the running program is the one the package installed (only that copy may update itself:
// a copy run from a build folder or an unpacked archive would not be the one replaced), and
// running the package tool behind the system's authentication prompt.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::platform {

// Debian's name of the architecture this program was built for ("amd64", "arm64", ...).
std::string_view debian_architecture();

// Where the package puts the program, the package's name, and the system dpkg's tools look at
// ("/": this machine's own; a test gives a throwaway root).
struct PackagedProgram {
    std::filesystem::path program = "/usr/bin/vessa";
    std::string package = "vessa";
    std::filesystem::path root = "/";
};

// Whether the program file `running` (this process's own) is the packaged program under the root
// and dpkg has it installed by the package. dpkg is asked through dpkg-query, its interface for
// other programs; its database is its own. Takes a moment (dpkg-query reads every package's file
// list): call it where blocking is allowed.
bool installed_by_package(const std::filesystem::path& running, const PackagedProgram& packaged = {});

// The command that installs a package file, the file's path appended: pkexec (the system's
// authentication prompt) running apt-get, which refuses a package whose dependencies it cannot
// meet instead of leaving it half installed. Tests give a tool of their own.
std::vector<std::string> system_install_command();

// Runs `command` + `package` and waits for it. Failures: the prompt was dismissed or refused,
// or the tool failed (its status and the end of what it wrote).
std::expected<void, std::string> install_package(
    const std::vector<std::string>& command, const std::filesystem::path& package);

} // namespace vessa::platform
