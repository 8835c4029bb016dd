// Runs one file of the page's browser tests in the lab's client namespace, against the program
// built beside the test binaries; the calling test is skipped when Chromium, the program, the
// source folder or the page's npm packages are missing.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lab/lab_network.hpp"

namespace vessa::lab {

inline std::filesystem::path built_program_path()
{
    // build/<tree>/desktop/vessa, beside build/<tree>/tests/.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "desktop" / "vessa";
}

// `env` holds NAME=value settings for the browser tests beside VESSA_BIN.
inline void run_browser_file_in_lab(LabNetwork& lab, const std::string& file, const std::vector<std::string>& env,
    std::chrono::seconds timeout)
{
    const auto program = built_program_path();
    const char* source = std::getenv("VESSA_SOURCE_DIR");
    if (!std::filesystem::exists("/usr/bin/chromium") || source == nullptr || !std::filesystem::exists(program)) {
        GTEST_SKIP() << "needs Chromium, the program and the source folder";
    }
    const std::filesystem::path ui = std::filesystem::path(source) / "ui";
    if (!std::filesystem::exists(ui / "node_modules")) {
        GTEST_SKIP() << "the page's npm packages are not installed";
    }
    std::vector<std::string> argv{"env", "VESSA_BIN=" + program.string()};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), {"NO_COLOR=1", "NPM_CONFIG_UPDATE_NOTIFIER=false", "npm", "--prefix", ui.string(), "run",
                                "--silent", "test:browser", "--", file});
    const auto result = lab.run_program("client", argv, ProgramOptions{.timeout = timeout});
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

} // namespace vessa::lab
