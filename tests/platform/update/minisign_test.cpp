// The minisign reader and verifier on files the minisign tool made (prehashed and legacy forms),
// and the ways a key or signature file can be malformed or altered.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/base64.hpp"
#include "platform/update/minisign.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::update {
namespace {

constexpr std::string_view kPublicKey = "untrusted comment: minisign public key A7F8F78DCB6B9BB6\n"
                                        "RWS2m2vLjff4p1ZH0JIfd5uwEpp6BGW2exGFVn3rv8wMeMDv+U7sjk9B\n";
constexpr std::string_view kPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUS2m2vLjff4p5F0Wn5x0gp4VdtuZ1gEMjXGwBCBxQvX1mEjqSDO7rp5Y6c+G9+qOBIQXAeQHfBkUBLhUb4eJ+5B8N8+oVlvdAs=\n"
    "trusted comment: vessa test\n"
    "TR/OD1ULup986Yyflr0bGNZhw5PANIbKu6cZuePerfLB84E83CC6q2k9BSiwvQzrcJpJK8EZ1Rd/g7bELuV4AQ==\n";
constexpr std::string_view kLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWS2m2vLjff4p8zbeSTyWyVIlxX9RSHZ8skwloC8lR/+HYTxiIS06JMDhr4tXc9I01iwcn82PL29j53BwrNhWcRfQ6zyBixqcQw=\n"
    "trusted comment: vessa test\n"
    "XtysG+bRyyglHRbDnVInIkLfDz0XfqKomh+XwNIRhRKPy+rGfo9Ju/1aks1xzmUlHTAiW2WtsP7dt1ZXMwMPDA==\n";
constexpr std::string_view kSignedBytes = "vessa package bytes\n";

class MinisignTest : public ::testing::Test {
protected:
    std::filesystem::path file_with(std::string_view bytes)
    {
        const auto path = folder.path() / "package.deb";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::expected<void, std::string> verify(std::string_view signature_text, std::string_view bytes)
    {
        auto key = read_public_key(kPublicKey);
        EXPECT_TRUE(key) << key.error();
        auto signature = read_signature(signature_text);
        if (!signature) {
            return std::unexpected(signature.error());
        }
        return verify_file(*key, *signature, file_with(bytes));
    }

    test::TempDir folder;
};

TEST_F(MinisignTest, BothFormsOfTheToolVerify)
{
    EXPECT_TRUE(verify(kPrehashed, kSignedBytes));
    EXPECT_TRUE(verify(kLegacy, kSignedBytes));
    auto signature = read_signature(kPrehashed);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(signature->prehashed);
    EXPECT_EQ(signature->trusted_comment, "vessa test");
    EXPECT_FALSE(read_signature(kLegacy)->prehashed);
    // The configured form: Base64 of the whole key file.
    auto configured = read_public_key_base64(encode_base64(kPublicKey));
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->key, read_public_key(kPublicKey)->key);
}

TEST_F(MinisignTest, AlteredFilesAndSignaturesAreRefused)
{
    EXPECT_EQ(verify(kPrehashed, "vessa package bytez\n").error(), "the signature does not match");
    EXPECT_EQ(verify(kLegacy, "").error(), "the signature does not match");
    std::string comment(kPrehashed);
    comment.replace(comment.find("vessa test"), 10, "vessa tesT");
    EXPECT_EQ(verify(comment, kSignedBytes).error(), "the signature's trusted comment does not match");
    // Another key id in the signature line (its bytes 2 to 9).
    std::string other_id(kPrehashed);
    other_id[other_id.find("RUS2") + 3] = 'X';
    EXPECT_EQ(verify(other_id, kSignedBytes).error(), "the package was signed with another key");
}

TEST_F(MinisignTest, MalformedKeysAndSignaturesAreRefused)
{
    const std::string_view lines[] = {
        "",
        "untrusted comment: x\n",
        "untrusted comment: x\nnot base64!\ntrusted comment: y\nAAAA\n",
        "untrusted comment: x\nRUS2m2vLjff4p5F0\ntrusted comment: y\nAAAA\n",
        "trusted comment: y\nRUS2\nuntrusted comment: x\nAAAA\n",
    };
    for (const auto text : lines) {
        EXPECT_FALSE(read_signature(text)) << text;
    }
    std::string unknown_algorithm(kPrehashed);
    unknown_algorithm[unknown_algorithm.find("RUS2") + 1] = 'Q'; // "EQ"... is no algorithm
    EXPECT_FALSE(read_signature(unknown_algorithm));
    EXPECT_FALSE(read_signature(std::string(5000, 'a')));
    EXPECT_FALSE(read_public_key(""));
    EXPECT_FALSE(read_public_key("RWS2m2vLjff4p1ZH0JIfd5uwEpp6BGW2exGFVn3rv8wMeMDv+U7sjk9B\nextra line\n"));
    EXPECT_FALSE(read_public_key("untrusted comment: x\nRWS2m2vLjff4p1ZH0JIfd5uwEpp6BGW2exGFVn3rv8wMeMDv+U7sjk9\n"));
    EXPECT_FALSE(read_public_key_base64("not base64"));
    EXPECT_TRUE(read_public_key("RWS2m2vLjff4p1ZH0JIfd5uwEpp6BGW2exGFVn3rv8wMeMDv+U7sjk9B"));
}

} // namespace
} // namespace vessa::update
