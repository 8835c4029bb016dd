// The capabilities the program was started with, and what it does about them before anything
// else runs. The program must never hold one: GTK loads the modules its environment names and
// WebKitGTK a whole web engine. Capabilities belong to each thread, and threads that libraries
// start before main() (a web engine's, say) got their own copy of the start's sets, which no call
// of ours can empty. So an ordinary user's start with capabilities (a grant on the program file,
// or ambient ones from the parent) is not carried on at all: the program ends with a message
// that says how to remove the grant. Re-executing itself would not help: the file grants them
// again on every start, and no_new_privs, which would stop that, would also stop pkexec, which
// the program uses to ask for the network permission and to install updates.
//
// A set-user-ID or set-group-ID start is not carried on either: it would run as the file's owner
// (root, most often, with every capability) for a user who is not. Root's own start keeps what it
// always did: it empties its own sets and gets its echoes through the ICMP helper like everybody,
// which root's start of it grants.
//
// The check comes before the command line is read: a start that may not run answers nothing
// else, not even "--help".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/process/capabilities.hpp"

namespace vessa::platform {

enum class StartRights : std::uint8_t {
    // No capability in any set.
    none,
    // User 0 as real, effective and saved user.
    root,
    // A set-user-ID or set-group-ID start (ProcessIds::borrowed), whatever the sets.
    borrowed_ids,
    // Only the inheritable set, which by itself grants nothing: emptied at start.
    inheritable_only,
    // An ordinary user with permitted or effective capabilities (ambient ones are always both).
    granted,
};

StartRights start_rights_of(const ProcessIds& ids, const CapabilitySets& sets);

// Whether `file` carries a capability grant (the security.capability attribute setcap writes).
bool file_grants_capabilities(const std::filesystem::path& file);

// Why a granted start ends, and how to mend it: names `executable` and `sudo setcap -r` on it
// when its file is granted, else the parent's ambient capabilities; names the helper that
// should hold the right instead.
std::string granted_start_message(const std::filesystem::path& executable, bool file_grant,
    const CapabilitySets& sets, const std::filesystem::path& helper);

// The set-user-ID and set-group-ID bits of `file`.
struct SetIdBits {
    bool user = false;
    bool group = false;
};
SetIdBits file_set_id_bits(const std::filesystem::path& file);

// Why a set-user-ID or set-group-ID start ends, and how to mend it: names `executable` and
// `sudo chmod u-s,g-s` on it when its file carries a bit, else the ids the parent handed over;
// names the helper that should hold the right instead.
std::string borrowed_ids_message(const std::filesystem::path& executable, SetIdBits file_bits, const ProcessIds& ids,
    const std::filesystem::path& helper);

// The whole check, while the process has its first thread: empties the sets of root and of an
// inheritable-only start, and answers the text to end with for a granted or a set-user-ID or
// set-group-ID start (or when the sets cannot be read or emptied).
std::expected<void, std::string> settle_start_rights(const std::filesystem::path& executable,
    const std::filesystem::path& helper);

} // namespace vessa::platform
