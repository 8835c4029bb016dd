// Whether an administrator set a packaged file's owner and mode with dpkg-statoverride. The
// package's maintainer script grants the ICMP helper its capability on every configure unless
// such an entry names the helper, so the entry is the administrator's lasting "no" to the grant,
// and the program must not offer to make the grant behind it. The program never runs
// dpkg-statoverride (it would want root): it reads dpkg's database of entries, a small
// world-readable file of lines "<user> <group> <mode> <path>", as plain data.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/update/package_install.hpp"

namespace vessa::platform {

// dpkg's database of entries, under a root.
inline constexpr std::string_view stat_override_database = "var/lib/dpkg/statoverride";

// The most of the database that is read. An entry takes a line of some tens of bytes; a system
// holds a handful.
inline constexpr std::size_t stat_override_cap = 1 << 20;

// Whether `database` (the file's text) holds an entry for `path` (as seen from the root:
// "/usr/libexec/vessa/vessa-icmp-helper"): a line of a user, a group and an octal mode, each a
// word, and the path as the rest of the line. A line of another shape names nothing.
bool stat_override_names(std::string_view database, std::string_view path);

// Reads the database under `root` and looks `path` up in it. No database is no entry. Failures:
// the file cannot be read, or it is larger than stat_override_cap.
std::expected<bool, std::string> has_stat_override(const std::filesystem::path& root, std::string_view path);

// Whether an administrator turned the helper's grant off for the program file `running` (this
// process's own): it is the copy the package installed under the packaged root, and an entry
// names the package's helper. A database that cannot be read counts as no entry: the grant still
// needs an administrator's password, and the program must not claim a decision it cannot read.
// Takes a moment where an entry exists (dpkg-query): call it where blocking is allowed.
bool helper_grant_turned_off(const std::filesystem::path& running, const PackagedProgram& packaged = {});

} // namespace vessa::platform
