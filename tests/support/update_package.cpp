#include "tests/support/update_package.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/process/child_process.hpp"

namespace vessa::test {

std::filesystem::path build_update_package(
    const std::filesystem::path& folder, const update::PackageIdentity& fields, const std::string& payload)
{
    static int made = 0;
    const std::string name = fields.package + "_" + fields.version + "_" + fields.architecture + "-" + std::to_string(++made);
    const auto stage = folder / ("stage-" + name);
    std::filesystem::create_directories(stage / "DEBIAN");
    std::filesystem::create_directories(stage / "usr/share/vessa-test");
    std::ofstream(stage / "DEBIAN/control") << "Package: " << fields.package << "\nVersion: " << fields.version
                                            << "\nArchitecture: " << fields.architecture
                                            << "\nMaintainer: Tavrin <vessa@tavrin.com>\nDescription: update test package\n";
    std::ofstream(stage / "usr/share/vessa-test/payload", std::ios::binary) << payload;
    const auto package = folder / (name + ".deb");
    const auto built = platform::run_to_end(
        {"/usr/bin/dpkg-deb", "--root-owner-group", "-Znone", "--build", stage.string(), package.string()});
    EXPECT_TRUE(built && built->exit_code == 0) << (built ? built->output : built.error());
    std::filesystem::remove_all(stage);
    return package;
}

std::string update_payload(std::size_t size)
{
    std::string bytes;
    bytes.reserve(size);
    std::uint32_t state = 2463534242U;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes.push_back(static_cast<char>(state & 0xff));
    }
    return bytes;
}

} // namespace vessa::test
