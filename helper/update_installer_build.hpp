// What the update installer is built with. The installer the package carries takes the update key
// the program is built with (the CMake option VESSA_UPDATE_KEY), the package's name and this
// architecture, and installs with apt-get (update_installer_build.cpp); the lab's self-update test
// builds the same program with a definition of its own (a test key, a throwaway root).
#pragma once

#include "platform/update/root_install.hpp"

namespace vessa::helper {

platform::RootInstallerBuild update_installer_build();

} // namespace vessa::helper
