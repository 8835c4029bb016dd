// The install step with stand-in installers (never the machine's own): success, a dismissed or
// refused authentication prompt, an installer that refuses or fails; which program file counts as
// the one the package installed; and a package file's control fields as dpkg-deb reads them.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "platform/update/package_install.hpp"
#include "tests/support/dpkg_root.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/update_package.hpp"

namespace vessa::platform {
namespace {

class PackageInstallTest : public ::testing::Test {
protected:
    // An executable script `name` in the test's folder that records its arguments and exits with `status`.
    std::string tool(const std::string& name, int status, const std::string& says = "")
    {
        const auto path = folder.path() / name;
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << (folder.path() / "arguments").string() << "'\n"
                            << (says.empty() ? "" : "echo '" + says + "' >&2\n") << "exit " << status << "\n";
        ::chmod(path.c_str(), 0700);
        return path.string();
    }

    std::string recorded() const
    {
        std::ifstream file(folder.path() / "arguments");
        std::string line;
        std::getline(file, line);
        return line;
    }

    test::TempDir folder;
};

TEST_F(PackageInstallTest, TheInstallerGetsThePackageAndWhatItIsAndItsFailuresAreTexts)
{
    const std::filesystem::path package = "/tmp/vessa-update-x/vessa-update.deb";
    const update::PackageIdentity identity{"vessa", "0.9.99", "amd64"};
    EXPECT_TRUE(install_package({tool("vessa-update-installer", 0)}, package, identity));
    EXPECT_EQ(recorded(), "/tmp/vessa-update-x/vessa-update.deb vessa 0.9.99 amd64");
    EXPECT_EQ(system_install_command(),
        (std::vector<std::string>{"/usr/bin/pkexec", "/usr/libexec/vessa/vessa-update-installer"}));

    struct Case {
        std::string tool;
        int status;
        std::string says;
        std::string message;
    };
    const std::vector<Case> cases{
        {"pkexec", 126, "", "the authentication prompt was dismissed; nothing was installed"},
        {"pkexec", 127, "", "this user may not install packages; nothing was installed"},
        // The installer's refusals and the package tool's failure: its last line is the reason.
        {"pkexec", 3, "refused the update: the signature does not match", "refused the update: the signature does not match"},
        {"pkexec", 4, "the package tool failed with status 100: E: Unmet dependencies.",
            "the package tool failed with status 100: E: Unmet dependencies."},
        {"pkexec", 2, "usage: vessa-update-installer", "the package tool failed with status 2: usage: vessa-update-installer"},
        {"dpkg", 126, "", "the package tool failed with status 126"},
    };
    for (const auto& c : cases) {
        const auto outcome = install_package({tool(c.tool, c.status, c.says), "/usr/libexec/vessa/vessa-update-installer"}, package, identity);
        ASSERT_FALSE(outcome) << c.tool;
        EXPECT_EQ(outcome.error(), c.message);
    }
    EXPECT_FALSE(install_package({(folder.path() / "missing").string()}, package, identity));
    EXPECT_EQ(install_package({}, package, identity).error(), "no package tool is configured");
}

TEST_F(PackageInstallTest, AFilesControlFieldsAreReadByDpkgDeb)
{
    const update::PackageIdentity fields{"vessa", "1:0.9.99~rc1+b2", "arm64"};
    const auto fields_read = read_package_fields(test::build_update_package(folder.path(), fields, "x"));
    ASSERT_TRUE(fields_read) << fields_read.error();
    EXPECT_EQ(*fields_read, fields);

    std::ofstream(folder.path() / "not.deb") << "not a package";
    const auto unreadable = read_package_fields(folder.path() / "not.deb");
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().starts_with("dpkg-deb cannot read the package: ")) << unreadable.error();
}

// dpkg-query answers from a throwaway root's database, never the machine's.
TEST_F(PackageInstallTest, OnlyTheProgramDpkgSaysThePackageInstalledCountsAsInstalled)
{
    const auto root = folder.path() / "root";
    std::filesystem::create_directories(root);
    const PackagedProgram packaged{.program = "/usr/bin/vessa", .package = "vessa", .root = root};
    const auto running = root / "usr/bin/vessa";
    EXPECT_FALSE(installed_by_package(running, packaged)); // no database at all

    test::record_installed_package(root, "vessa", "0.9.98", {"/usr", "/usr/bin", "/usr/bin/vessa"});
    EXPECT_TRUE(installed_by_package(running, packaged));
    EXPECT_FALSE(installed_by_package(folder.path() / "build/vessa", packaged)); // another copy
    EXPECT_FALSE(installed_by_package("/usr/bin/vessa", packaged));              // the machine's path
    EXPECT_FALSE(installed_by_package(running, PackagedProgram{.program = "/usr/bin/vessa", .package = "other", .root = root}));

    // Another package owns the path, or none does.
    test::record_installed_package(root, "other", "1.0", {"/usr", "/usr/bin", "/usr/bin/vessa"});
    EXPECT_FALSE(installed_by_package(running, packaged));
    test::record_installed_package(root, "vessa", "0.9.98", {"/usr", "/usr/bin", "/usr/bin/vessa-old"});
    EXPECT_FALSE(installed_by_package(running, packaged));
    EXPECT_FALSE(debian_architecture().empty());
}

} // namespace
} // namespace vessa::platform
