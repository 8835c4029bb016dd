// The trusted comment an update's signature must carry, the plain names the installer accepts, and
// dpkg-deb's answer read back.
#include <gtest/gtest.h>

#include "platform/update/package_identity.hpp"

namespace vessa::update {
namespace {

TEST(PackageIdentityTest, TheSignedCommentNamesPackageVersionAndArchitecture)
{
    const PackageIdentity offered{"vessa", "0.9.99", "amd64"};
    EXPECT_EQ(signed_comment(offered), "vessa 0.9.99 amd64");
    EXPECT_TRUE(check_signed_comment("vessa 0.9.99 amd64", offered));
    for (const std::string_view other : {"vessa 0.9.98 amd64", "vessa 0.9.99 arm64", "other 0.9.99 amd64",
             "vessa 0.9.99 amd64 ", "vessa  0.9.99 amd64", "vessa 0.9.99", "timestamp:1765778400\tfile:vessa.deb", ""}) {
        const auto checked = check_signed_comment(other, offered);
        ASSERT_FALSE(checked) << other;
        EXPECT_EQ(checked.error(), "the signature is for \"" + std::string(other) + "\", not \"vessa 0.9.99 amd64\"");
    }
    EXPECT_TRUE(check_package_fields(offered, offered));
    EXPECT_EQ(check_package_fields({"vessa", "0.9.98", "amd64"}, offered).error(),
        "the package file is vessa 0.9.98 amd64, not vessa 0.9.99 amd64");
}

TEST(PackageIdentityTest, OnlyPlainDebianNamesPass)
{
    const std::vector<std::pair<PackageIdentity, bool>> cases{
        {{"vessa", "0.9.99", "amd64"}, true},
        {{"vessa", "1:0.9.99~rc1+b2-1", "arm64"}, true},
        {{"lib-x.y+z", "0.9.99", "x32"}, true},
        {{"", "0.9.99", "amd64"}, false},
        {{"Vessa", "0.9.99", "amd64"}, false},
        {{"-vessa", "0.9.99", "amd64"}, false},
        {{"vessa", "--force-all", "amd64"}, false},
        {{"vessa", "0.9.99 amd64", "amd64"}, false},
        {{"vessa", "0.9.99\n", "amd64"}, false},
        {{"vessa", "0.9.99", "amd_64"}, false},
        {{"vessa", std::string(65, '1'), "amd64"}, false},
    };
    for (const auto& [identity, plain] : cases) {
        EXPECT_EQ(is_plain_identity(identity), plain) << signed_comment(identity);
    }
}

TEST(PackageIdentityTest, DpkgDebsAnswerIsReadStrictly)
{
    const auto read = read_shown_fields("vessa\n0.9.99\namd64\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (PackageIdentity{"vessa", "0.9.99", "amd64"}));
    for (const std::string_view shown : {"", "vessa\n0.9.99\n", "vessa\n0.9.99\namd64", "vessa\n0.9.99\namd64\nmore\n",
             "vessa\n\namd64\n", "vessa x\n0.9.99\namd64\n"}) {
        EXPECT_FALSE(read_shown_fields(shown)) << shown;
    }
}

} // namespace
} // namespace vessa::update
