// The version this program reports and how it updates itself: the update service it asks, the key
// its packages must be signed with, where the package puts the program (only that copy may replace
// itself) and how a verified package is installed (through the package's root-side installer,
// which checks it again as root). The program takes the values its build was
// configured with and the system's package tool; the lab's self-update test links the same objects
// with one file of its own in place of this one's definition, so none of it can change once a
// program is built.
#pragma once

#include <string_view>

#include "core/update/updater.hpp"
#include "platform/update/package_install.hpp"

namespace vessa::desktop {

struct SelfUpdateBuild {
    std::string_view version;           // "0.9.98"
    std::string_view endpoint_template; // empty: no update service
    std::string_view public_key_base64;
    platform::PackagedProgram packaged;
    update::InstallPackage install;
};

SelfUpdateBuild self_update_build();

} // namespace vessa::desktop
