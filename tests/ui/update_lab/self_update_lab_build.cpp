// The self-update of the lab's test program (vessa-update-lab): the program linked from the same
// objects as vessa, with this definition in place of desktop/self_update_build.cpp's. It reports
// an older version, asks the lab's update service, trusts the key whose secret half is
// update-lab.key beside this file, counts as installed by the package when it runs as
// <root>/usr/bin/vessa and dpkg's database under <root> says the package installed that file, and
// installs a package through the lab's root-side installer at
// <root>/usr/libexec/vessa/vessa-update-installer (update_installer_lab_build.cpp), which checks it
// as the package's installer does and unpacks it into <root>: the folder it was started from stands
// in for the machine's own, which it never touches. The tests run as root, so no pkexec.
#include "desktop/self_update_build.hpp"

#include "platform/process/child_process.hpp"
#include "tests/ui/update_lab/update_lab_key.hpp"

namespace vessa::desktop {

namespace {

// <root> of <root>/usr/bin/vessa; empty when the program runs from anywhere else, the machine's own
// /usr/bin included, so that it neither counts as installed nor installs anything.
std::filesystem::path update_lab_root()
{
    const auto running = platform::own_executable_path();
    if (!running) {
        return {};
    }
    const std::filesystem::path program(*running);
    const auto bin = program.parent_path();
    if (program.filename() != "vessa" || bin.filename() != "bin" || bin.parent_path().filename() != "usr") {
        return {};
    }
    auto root = bin.parent_path().parent_path();
    return root == root.root_path() ? std::filesystem::path() : root;
}

} // namespace

SelfUpdateBuild self_update_build()
{
    const auto root = update_lab_root();
    platform::PackagedProgram packaged{.program = {}, .package = "vessa", .root = {}}; // no program is this one
    if (!root.empty()) {
        packaged.program = "/usr/bin/vessa";
        packaged.root = root;
    }
    const auto installer = root / packaged.installer.relative_path();
    return SelfUpdateBuild{
        .version = "0.9.97",
        .endpoint_template = "https://vessa.lab.test/api/vessa/update/{{target}}/{{arch}}/{{current_version}}",
        .public_key_base64 = lab::kUpdateLabKeyBase64,
        .packaged = std::move(packaged),
        .install = [root, installer](const update::DownloadedPackage& package) -> std::expected<void, std::string> {
            if (root.empty()) {
                return std::unexpected(std::string("the lab program runs outside a throwaway root; nothing was installed"));
            }
            return platform::install_package({installer.string()}, package.file, package.identity);
        },
    };
}

} // namespace vessa::desktop
