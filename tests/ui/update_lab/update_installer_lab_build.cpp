// The lab's update installer: the package's root-side installer (helper/update_installer_main.cpp
// and every check of platform/update/root_install.cpp) built with this definition in place of
// helper/update_installer_build.cpp's. It trusts the key whose secret half is update-lab.key, and
// works only as <root>/usr/libexec/vessa/vessa-update-installer: dpkg's database under <root> says
// which version is installed, its copy goes into <root>/var/tmp, and it installs by unpacking the
// copy into <root> (dpkg-deb --extract), never into the machine.
#include "helper/update_installer_build.hpp"

#include "platform/process/child_process.hpp"
#include "platform/update/package_install.hpp"
#include "tests/ui/update_lab/update_lab_key.hpp"

namespace vessa::helper {

namespace {

// <root> of <root>/usr/libexec/vessa/vessa-update-installer, or empty.
std::filesystem::path installer_lab_root()
{
    const auto running = platform::own_executable_path();
    if (!running) {
        return {};
    }
    const std::filesystem::path relative = platform::PackagedProgram{}.installer.relative_path();
    std::filesystem::path root(*running);
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        root = root.parent_path();
    }
    if (root / relative != std::filesystem::path(*running) || root == root.root_path()) {
        return {};
    }
    return root;
}

std::expected<void, std::string> unpack_into(const std::filesystem::path& root, const std::filesystem::path& package)
{
    auto unpacked = platform::run_to_end({"/usr/bin/dpkg-deb", "--extract", package.string(), root.string()});
    if (!unpacked) {
        return std::unexpected("dpkg-deb could not start: " + unpacked.error());
    }
    if (unpacked->exit_code != 0) {
        return std::unexpected("dpkg-deb failed with status " + std::to_string(unpacked->exit_code) + ": " + unpacked->output);
    }
    return {};
}

} // namespace

platform::RootInstallerBuild update_installer_build()
{
    const auto root = installer_lab_root();
    // Outside a throwaway root nothing is installed: the staging parent does not exist.
    return platform::RootInstallerBuild{
        .public_key_base64 = lab::kUpdateLabKeyBase64,
        .package = "vessa",
        .architecture = platform::debian_architecture(),
        .dpkg_root = root.empty() ? std::filesystem::path("/nonexistent") : root,
        .staging_parent = root.empty() ? std::filesystem::path("/nonexistent") : root / "var/tmp",
        .max_package_bytes = 512ull << 20,
        .install = [root](const std::filesystem::path& copy) { return unpack_into(root, copy); },
    };
}

} // namespace vessa::helper
