// A user's update from the banner to the restarted new version, in real Chromium against the real
// program inside the lab. The older program is vessa-update-lab (vessa's objects with an older
// version, the lab's update service and a test key), placed in a throwaway root as its package
// would have installed it, with the lab's root-side installer beside it (vessa-update-installer-lab:
// the package's installer with the test key); the newer one is this tree's vessa, packed into a
// Debian package and signed with the real minisign tool. The lab's update service offers that package; the browser
// test (ui/tests/browser/self-update-lab.browser.test.ts) clicks "Update now", follows the
// progress and the restart, and checks the new version on the restarted program's page.
#include <gtest/gtest.h>

#include <fstream>

#include "desktop/self_update_build.hpp"
#include "platform/base/base64.hpp"
#include "platform/process/child_process.hpp"
#include "platform/update/package_install.hpp"
#include "tests/lab/maker_service_lab.hpp"
#include "tests/support/dpkg_root.hpp"
#include "tests/support/minisign_tool.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/ui/browser_lab.hpp"
#include "tests/ui/browser_lab_run.hpp"

namespace vessa::lab {
namespace {

using namespace std::chrono_literals;

class SelfUpdateLabTest : public MakerServiceLabTest {
protected:
    void SetUp() override
    {
        MakerServiceLabTest::SetUp();
        std::string missing;
        auto found = browser_lab_paths(missing);
        if (!found) {
            GTEST_SKIP() << missing;
        }
        paths = std::move(*found);
        old_program = std::filesystem::canonical("/proc/self/exe").parent_path() / "vessa-update-lab";
        installer = old_program.parent_path() / "vessa-update-installer-lab";
        if (!std::filesystem::exists(old_program) || !std::filesystem::exists(installer)) {
            GTEST_SKIP() << "needs the lab's update program and installer, " << old_program << " and " << installer;
        }
    }

    // Runs a tool and fails the test with its output when it fails.
    static void run(const std::vector<std::string>& argv)
    {
        const auto finished = platform::run_to_end(argv);
        ASSERT_TRUE(finished && finished->exit_code == 0) << argv.front() << ": " << (finished ? finished->output : finished.error());
    }

    // The older program and the installer where their package puts them under `root`, dpkg's
    // record of that package, and the root's /var/tmp for the installer's copy.
    void install_old_program(const std::filesystem::path& root)
    {
        std::filesystem::create_directories(root / "usr/bin");
        std::filesystem::create_directories(root / "usr/libexec/vessa");
        std::filesystem::create_directories(root / "var/tmp");
        std::filesystem::copy_file(old_program, root / "usr/bin/vessa");
        std::filesystem::copy_file(installer, root / "usr/libexec/vessa/vessa-update-installer");
        test::record_installed_package(root, "vessa", old_version,
            {"/usr", "/usr/bin", "/usr/bin/vessa", "/usr/libexec", "/usr/libexec/vessa", "/usr/libexec/vessa/vessa-update-installer"});
    }

    // The newer program in a package of the new version, as a release packs it (without its line
    // tables, which only make the download longer). Answers the package's path.
    std::filesystem::path pack_new_program(const std::filesystem::path& folder, const std::string& arch)
    {
        const auto stage = folder / "stage";
        std::filesystem::create_directories(stage / "DEBIAN");
        std::filesystem::create_directories(stage / "usr/bin");
        std::ofstream(stage / "DEBIAN/control") << "Package: vessa\nVersion: " << new_version << "\nArchitecture: " << arch
                                                << "\nMaintainer: Tavrin <vessa@tavrin.com>\n"
                                                << "Description: network monitor and troubleshooting tool\n";
        new_program = stage / "usr/bin/vessa";
        run({"/usr/bin/objcopy", "--strip-debug", paths.program.string(), new_program.string()});
        const auto package = folder / ("vessa_" + new_version + "_" + arch + ".deb");
        run({"/usr/bin/dpkg-deb", "--root-owner-group", "-Zgzip", "-z1", "--build", stage.string(), package.string()});
        return package;
    }

    // Base64 of the package's signature file, made with the key whose public half the older
    // program holds, its trusted comment naming the package, the version and the architecture.
    std::string sign(const std::filesystem::path& package, const std::string& arch)
    {
        const auto key = std::filesystem::path(std::getenv("VESSA_SOURCE_DIR")) / "tests/ui/update_lab/update-lab.key";
        const auto signature = package.string() + ".minisig";
        run({"/usr/bin/minisign", "-S", "-s", key.string(), "-m", package.string(), "-x", signature, "-t",
            "vessa " + new_version + " " + arch});
        return encode_base64(test::read_whole_file(signature));
    }

    const std::string old_version = "0.9.97"; // the version vessa-update-lab reports
    const std::string new_version{desktop::self_update_build().version}; // this tree's vessa
    BrowserLabPaths paths;
    std::filesystem::path old_program;
    std::filesystem::path installer;
    std::filesystem::path new_program;
};

TEST_F(SelfUpdateLabTest, AnUpdateGoesFromTheBannerToTheRestartedNewVersion)
{
    test::TempDir folder;
    // As the kernel names the running program: the paths are compared with its own.
    const auto root = std::filesystem::canonical(folder.path()) / "root";
    install_old_program(root);
    const std::string arch(platform::debian_architecture());
    const auto package = pack_new_program(folder.path(), arch);
    const std::string signature = sign(package, arch);
    if (HasFatalFailure()) {
        return;
    }
    std::string bytes = test::read_whole_file(package);
    const std::string package_path = "/pkg/" + package.filename().string();
    service->set_reply("/api/vessa/config", json_reply(json::Json{{"latest", {{"linux", new_version}}}}.dump()));
    service->set_reply("/api/vessa/update/linux/" + arch + "/" + old_version,
        json_reply(json::Json{{"version", new_version}, {"url", std::string(kLabProductOrigin) + package_path},
            {"size", bytes.size()}, {"signature", signature}, {"notes", "Faster"}}.dump()));
    service->set_reply(package_path, MakerReply{.body = std::move(bytes)});

    run_browser_file_in_lab(*lab, "tests/browser/self-update-lab.browser.test.ts",
        {"VESSA_UPDATE_LAB=1", "VESSA_UPDATE_LAB_ROOT=" + root.string(),
         "VESSA_UPDATE_LAB_VERSIONS=" + old_version + " " + new_version});
    // The package's program replaced the old one in place, and was fetched once.
    EXPECT_TRUE(test::read_whole_file(root / "usr/bin/vessa") == test::read_whole_file(new_program));
    EXPECT_EQ(service->request_count(package_path), 1U);
}

} // namespace
} // namespace vessa::lab
