// This file defines nothing but self_update_build(): a program linked with another definition
// (the lab's self-update test program) never takes this one from the library.
#include "desktop/self_update_build.hpp"

#include "core/common/maker_service.hpp"

#ifndef VESSA_VERSION
#error "VESSA_VERSION must come from the build (the project's version)"
#endif

namespace vessa::desktop {

SelfUpdateBuild self_update_build()
{
    return SelfUpdateBuild{
        .version = VESSA_VERSION,
        .endpoint_template = update_endpoint(),
        .public_key_base64 = update_key_base64(),
        .packaged = {},
        .install = [](const update::DownloadedPackage& package) {
            return platform::install_package(platform::system_install_command(), package.file, package.identity);
        },
    };
}

} // namespace vessa::desktop
