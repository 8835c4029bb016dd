// What a lab test that drives the page in Chromium against the program needs: the program built
// beside the test binaries, Chromium, and the page's sources with their npm packages.
#pragma once

#include "tests/lab/lab_test.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vessa::lab {

struct BrowserLabPaths {
    std::filesystem::path program;
    std::filesystem::path ui;
};

// The paths, or the reason the test cannot run here.
inline std::optional<BrowserLabPaths> browser_lab_paths(std::string& missing)
{
    // The program is built beside the test binaries: build/<tree>/desktop/vessa.
    const auto program = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "desktop" / "vessa";
    const char* source = std::getenv("VESSA_SOURCE_DIR");
    if (!std::filesystem::exists("/usr/bin/chromium") || source == nullptr || !std::filesystem::exists(program)) {
        missing = "needs Chromium, the program and the source folder";
        return std::nullopt;
    }
    const std::filesystem::path ui = std::filesystem::path(source) / "ui";
    if (!std::filesystem::exists(ui / "node_modules")) {
        missing = "the page's npm packages are not installed";
        return std::nullopt;
    }
    return BrowserLabPaths{program, ui};
}

// A lab test that skips itself where it cannot run, and knows the paths where it can.
class BrowserLabTest : public LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        std::string missing;
        auto found = browser_lab_paths(missing);
        if (!found) {
            GTEST_SKIP() << missing;
        }
        paths = std::move(*found);
    }

    BrowserLabPaths paths;
};

} // namespace vessa::lab
