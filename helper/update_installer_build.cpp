// This file defines nothing but update_installer_build(): the lab's installer is linked with
// another definition instead. The key is the build's VESSA_UPDATE_KEY, the one the program's
// own check of an update uses (core/common/maker_service.hpp).
#include "helper/update_installer_build.hpp"

#include "platform/update/package_install.hpp"

namespace vessa::helper {

platform::RootInstallerBuild update_installer_build()
{
    return platform::RootInstallerBuild{
        .public_key_base64 = VESSA_UPDATE_KEY,
        .package = "vessa",
        .architecture = platform::debian_architecture(),
        .dpkg_root = "/",
        .staging_parent = "/var/tmp",
        .max_package_bytes = 512ull << 20,
        .install = &platform::install_with_apt,
    };
}

} // namespace vessa::helper
