// The root-side installer on real packages (dpkg-deb) signed by the real minisign tool with a key
// made here, with a throwaway dpkg root and a stand-in install step that records what it was
// given. What is installed is always the installer's own checked copy: a file swapped after the
// user's process checked it, a symbolic link, a signature or control fields for another version,
// and every argument but the four it takes are refused, and nothing reaches the install step.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/update/minisign.hpp"
#include "platform/update/root_install.hpp"
#include "tests/support/dpkg_root.hpp"
#include "tests/support/minisign_tool.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/update_package.hpp"

namespace vessa::platform {
namespace {

const update::PackageIdentity kOffered{"vessa", "0.9.99", "amd64"};

class RootInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the installer runs as root";
        }
        key = test::make_minisign_key(folder.path(), "release");
        test::record_installed_package(folder.path() / "root", "vessa", "0.9.98", {"/usr", "/usr/bin", "/usr/bin/vessa"});
        std::filesystem::create_directories(staging);
        std::filesystem::create_directories(user);
        good = test::build_update_package(folder.path(), kOffered, test::update_payload(20'000));
        good_bytes = test::read_whole_file(good);
    }

    RootInstallerBuild build()
    {
        return RootInstallerBuild{
            .public_key_base64 = key.public_base64,
            .package = "vessa",
            .architecture = "amd64",
            .dpkg_root = folder.path() / "root",
            .staging_parent = staging,
            .max_package_bytes = 1 << 20,
            .install = [this](const std::filesystem::path& copy) {
                struct stat info {};
                ::stat(copy.parent_path().c_str(), &info);
                installed = Installed{copy, test::read_whole_file(copy), info.st_uid, info.st_mode & 07777};
                if (during_install) {
                    during_install();
                    installed->bytes_after = test::read_whole_file(copy);
                }
                return std::expected<void, std::string>{};
            },
        };
    }

    // Puts `package` and its signature (by `comment`) where the user's download would be.
    std::filesystem::path place(const std::filesystem::path& package, const std::string& comment = test::kUpdateComment)
    {
        const auto file = user / "vessa-update.deb";
        std::filesystem::remove(file);
        std::filesystem::copy_file(package, file);
        std::ofstream(file.string() + ".minisig", std::ios::trunc) << test::sign_file(key, package, comment);
        return file;
    }

    RootInstallerOutcome run(const std::vector<std::string>& arguments) { return run_root_installer(build(), arguments); }

    RootInstallerOutcome run(const std::filesystem::path& file, const update::PackageIdentity& identity = kOffered)
    {
        return run({file.string(), identity.package, identity.version, identity.architecture});
    }

    struct Installed {
        std::filesystem::path copy;
        std::string bytes;
        unsigned folder_owner = 0;
        unsigned folder_mode = 0;
        std::string bytes_after;
    };

    test::TempDir folder;
    test::MinisignKey key;
    const std::filesystem::path staging = folder.path() / "var-tmp";
    const std::filesystem::path user = folder.path() / "home/user/.cache";
    std::filesystem::path good;
    std::string good_bytes;
    std::optional<Installed> installed;
    std::function<void()> during_install;
};

TEST_F(RootInstallTest, TheCheckedCopyInARootOnlyFolderIsWhatIsInstalled)
{
    const auto file = place(good);
    // The user's file is swapped while the package tool runs: the copy stays what was checked.
    const auto other = test::build_update_package(folder.path(), kOffered, test::update_payload(20'001));
    during_install = [&] {
        std::filesystem::rename(other, file);
    };
    const auto outcome = run(file);
    ASSERT_EQ(outcome.status, root_installer_installed) << outcome.message;
    ASSERT_TRUE(installed);
    EXPECT_TRUE(installed->bytes == good_bytes);
    EXPECT_TRUE(installed->bytes_after == good_bytes);
    EXPECT_EQ(installed->copy.parent_path().parent_path(), staging);
    EXPECT_EQ(installed->copy.filename(), "vessa_0.9.99_amd64.deb");
    EXPECT_EQ(installed->folder_owner, 0U);
    EXPECT_EQ(installed->folder_mode, 0700U);
    // The copy's folder is gone afterwards.
    EXPECT_TRUE(std::filesystem::is_empty(staging));
}

TEST_F(RootInstallTest, AFileSwappedAfterTheUsersCheckOrALinkIsRefused)
{
    // What the user's process checked, then what another process of that user put in its place.
    const auto file = place(good);
    auto key_read = update::read_public_key_base64(key.public_base64);
    auto signature = update::read_signature(test::read_whole_file(file.string() + ".minisig"));
    ASSERT_TRUE(key_read && signature);
    ASSERT_TRUE(update::verify_file(*key_read, *signature, file));

    struct Case {
        std::string name;
        std::function<void()> swap;
        std::string message;
    };
    const auto unsigned_package = test::build_update_package(folder.path(), kOffered, test::update_payload(20'002));
    std::filesystem::create_directories(folder.path() / "elsewhere");
    std::filesystem::copy_file(good, folder.path() / "elsewhere/vessa-update.deb");
    std::filesystem::copy_file(file.string() + ".minisig", folder.path() / "elsewhere/vessa-update.deb.minisig");
    const std::vector<Case> cases{
        {"another package in its place", [&] { std::filesystem::copy_file(unsigned_package, file, std::filesystem::copy_options::overwrite_existing); },
            "refused the update: the signature does not match"},
        {"a link to a good package", [&] {
             std::filesystem::remove(file);
             std::filesystem::create_symlink(folder.path() / "elsewhere/vessa-update.deb", file);
         },
            "refused the update: " + file.string() + " passes through a symbolic link or is not a file"},
        {"a linked folder", [&] {
             std::filesystem::remove_all(user);
             std::filesystem::create_directory_symlink(folder.path() / "elsewhere", user);
         },
            "refused the update: " + file.string() + ".minisig passes through a symbolic link or is not a file"},
        {"a named pipe", [&] {
             std::filesystem::remove_all(user);
             std::filesystem::create_directories(user);
             std::filesystem::copy_file(folder.path() / "elsewhere/vessa-update.deb.minisig", file.string() + ".minisig");
             ::mkfifo(file.c_str(), 0600);
         },
            "refused the update: " + file.string() + " is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.swap();
        const auto outcome = run(file);
        EXPECT_EQ(outcome.status, root_installer_refused);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_FALSE(installed);
        EXPECT_TRUE(std::filesystem::is_empty(staging));
    }
}

TEST_F(RootInstallTest, ASignatureOrControlFieldsForAnotherPackageAreRefused)
{
    const auto older = test::build_update_package(folder.path(), {"vessa", "0.9.98", "amd64"}, "old");
    struct Case {
        std::string name;
        std::filesystem::path package;
        std::string comment; // the signature's trusted comment
        update::PackageIdentity asked;
        std::string message;
    };
    const std::vector<Case> cases{
        {"signed for another version", good, "vessa 0.9.98 amd64", kOffered,
            "refused the update: the signature is for \"vessa 0.9.98 amd64\", not \"vessa 0.9.99 amd64\""},
        {"control fields of another version", older, test::kUpdateComment, kOffered,
            "refused the update: the package file is vessa 0.9.98 amd64, not vessa 0.9.99 amd64"},
        {"the installed version again", older, "vessa 0.9.98 amd64", {"vessa", "0.9.98", "amd64"},
            "refused the update: version 0.9.98 is not newer than the installed 0.9.98"},
        {"another package", good, test::kUpdateComment, {"other", "0.9.99", "amd64"},
            "refused the update: this installer installs only vessa for amd64"},
        {"another architecture", good, test::kUpdateComment, {"vessa", "0.9.99", "arm64"},
            "refused the update: this installer installs only vessa for amd64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = run(place(c.package, c.comment), c.asked);
        EXPECT_EQ(outcome.status, root_installer_refused);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_FALSE(installed);
    }

    // A package over the size the installer takes.
    auto small = build();
    small.max_package_bytes = 1000;
    const auto outcome = run_root_installer(small, {place(good).string(), "vessa", "0.9.99", "amd64"});
    EXPECT_EQ(outcome.status, root_installer_refused);
    EXPECT_EQ(outcome.message, "refused the update: the package is larger than 1000 bytes");
    // A staging folder others may change.
    ::chmod(staging.c_str(), 0777);
    EXPECT_EQ(run(place(good)).message, "refused the update: " + staging.string() + " can be changed by others than root");
    ::chmod(staging.c_str(), 01777); // as /var/tmp is
    EXPECT_EQ(run(place(good)).status, root_installer_installed);
}

TEST_F(RootInstallTest, ItTakesExactlyItsFourArguments)
{
    const auto file = place(good).string();
    const std::vector<std::vector<std::string>> misuses{
        {},
        {file},
        {file, "vessa", "0.9.99"},
        {file, "vessa", "0.9.99", "amd64", "--force-all"},
        {"vessa-update.deb", "vessa", "0.9.99", "amd64"},
        {file, "vessa", "--force-downgrade", "amd64"},
        {file, "vessa", "0.9.99 amd64", "amd64"},
        {file, "Vessa", "0.9.99", "amd64"},
        {file, "vessa", "0.9.99", ""},
    };
    for (const auto& arguments : misuses) {
        const auto outcome = run(arguments);
        EXPECT_EQ(outcome.status, root_installer_misused) << testing::PrintToString(arguments);
        EXPECT_FALSE(outcome.message.empty());
    }
    EXPECT_FALSE(installed);
}

} // namespace
} // namespace vessa::platform
