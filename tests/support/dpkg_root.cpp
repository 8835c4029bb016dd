#include "tests/support/dpkg_root.hpp"

#include <fstream>

namespace vessa::test {

void record_installed_package(const std::filesystem::path& root, const std::string& package, const std::string& version,
    const std::vector<std::string>& files)
{
    const auto database = root / "var/lib/dpkg";
    std::filesystem::create_directories(database / "info");
    std::ofstream(database / "status") << "Package: " << package << "\nStatus: install ok installed\nPriority: optional\n"
                                       << "Section: net\nMaintainer: Tavrin <vessa@tavrin.com>\nArchitecture: all\n"
                                       << "Version: " << version << "\nDescription: test package\n";
    std::ofstream list(database / "info" / (package + ".list"));
    list << "/.\n";
    for (const auto& file : files) {
        list << file << "\n";
    }
}

} // namespace vessa::test
