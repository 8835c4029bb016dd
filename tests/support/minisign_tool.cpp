#include "tests/support/minisign_tool.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/base64.hpp"
#include "platform/process/child_process.hpp"

namespace vessa::test {

std::string read_whole_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

MinisignKey make_minisign_key(const std::filesystem::path& folder, const std::string& name)
{
    const auto pub = folder / (name + ".pub");
    const auto sec = folder / (name + ".key");
    const auto made = platform::run_to_end({"/usr/bin/minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", sec.string()});
    EXPECT_TRUE(made && made->exit_code == 0) << (made ? made->output : made.error());
    return {encode_base64(read_whole_file(pub)), sec};
}

namespace {

std::string minisign_text(const MinisignKey& key, const std::filesystem::path& file, const std::string& comment, bool legacy)
{
    const auto signature = file.string() + ".signed-by-test";
    std::vector<std::string> argv{"/usr/bin/minisign", "-S", "-s", key.secret.string(), "-m", file.string(), "-x",
        signature, "-t", comment};
    if (legacy) {
        argv.push_back("-l");
    }
    const auto signed_file = platform::run_to_end(argv);
    EXPECT_TRUE(signed_file && signed_file->exit_code == 0) << (signed_file ? signed_file->output : signed_file.error());
    std::string text = read_whole_file(signature);
    std::filesystem::remove(signature);
    return text;
}

} // namespace

std::string minisign_signature(const std::filesystem::path& folder, const MinisignKey& key, const std::string& bytes,
    bool legacy, const std::string& comment)
{
    const auto file = folder / "signed.deb";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return encode_base64(minisign_text(key, file, comment, legacy));
}

std::string sign_file(const MinisignKey& key, const std::filesystem::path& file, const std::string& comment)
{
    return minisign_text(key, file, comment, false);
}

} // namespace vessa::test
