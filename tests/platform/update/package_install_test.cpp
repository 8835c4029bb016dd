// The install step with stand-in package tools (never the machine's own): success, a dismissed or
// refused authentication prompt, a tool that fails; and which program file counts as the one the
// package installed.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "platform/update/package_install.hpp"
#include "tests/support/temp_dir.hpp"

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

TEST_F(PackageInstallTest, TheToolGetsThePackageAndItsFailuresAreTexts)
{
    const std::filesystem::path package = "/tmp/vessa-update-x/vessa-update.deb";
    EXPECT_TRUE(install_package({tool("apt-get", 0), "install", "--yes"}, package));
    EXPECT_EQ(recorded(), "install --yes /tmp/vessa-update-x/vessa-update.deb");

    struct Case {
        std::string tool;
        int status;
        std::string says;
        std::string message;
    };
    const std::vector<Case> cases{
        {"pkexec", 126, "", "the authentication prompt was dismissed; nothing was installed"},
        {"pkexec", 127, "", "this user may not install packages; nothing was installed"},
        {"pkexec", 100, "E: Unmet dependencies.", "the package tool failed with status 100: E: Unmet dependencies."},
        {"dpkg", 126, "", "the package tool failed with status 126"},
    };
    for (const auto& c : cases) {
        const auto outcome = install_package({tool(c.tool, c.status, c.says), "/usr/bin/apt-get"}, package);
        ASSERT_FALSE(outcome) << c.tool;
        EXPECT_EQ(outcome.error(), c.message);
    }
    EXPECT_FALSE(install_package({(folder.path() / "missing").string()}, package));
    EXPECT_EQ(install_package({}, package).error(), "no package tool is configured");
}

TEST_F(PackageInstallTest, OnlyTheListedPackagedProgramCountsAsInstalled)
{
    const PackagedProgram packaged{folder.path() / "usr/bin/vessa", folder.path() / "vessa.list"};
    EXPECT_FALSE(installed_by_package(packaged.program, packaged)); // no file list
    std::ofstream(packaged.file_list) << "/.\n/usr\n/usr/bin\n" << packaged.program.string() << "\n";
    EXPECT_TRUE(installed_by_package(packaged.program, packaged));
    EXPECT_FALSE(installed_by_package(folder.path() / "build/vessa", packaged));
    std::ofstream(packaged.file_list, std::ios::trunc) << packaged.program.string() << "-old\n";
    EXPECT_FALSE(installed_by_package(packaged.program, packaged));
    EXPECT_FALSE(debian_architecture().empty());
}

} // namespace
} // namespace vessa::platform
