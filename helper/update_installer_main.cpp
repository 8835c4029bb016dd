// vessa-update-installer: the package's root-side installer of an update, started by Vessa through
// pkexec (platform/update/root_install.hpp says what it checks). What it installs, with which key,
// is fixed when it is built (update_installer_build.hpp); nothing is read from the environment,
// which is replaced with a fixed one before anything runs, so that no variable of the caller
// reaches the package tools.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "helper/update_installer_build.hpp"
#include "platform/update/root_install.hpp"

int main(int argc, char** argv)
{
    ::clearenv();
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    // No terminal is attached: the package tools must not wait for an answer to a question.
    ::setenv("DEBIAN_FRONTEND", "noninteractive", 1);
    ::umask(022);

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto outcome = vessa::platform::run_root_installer(vessa::helper::update_installer_build(), arguments);
    if (!outcome.message.empty()) {
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
    }
    return outcome.status;
}
