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
#include "tests/ui/browser_lab.hpp"

namespace vessa::lab {

// `env` holds NAME=value settings for the browser tests beside VESSA_BIN.
inline void run_browser_file_in_lab(LabNetwork& lab, const std::string& file, const std::vector<std::string>& env,
    std::chrono::seconds timeout)
{
    std::string missing;
    const auto paths = browser_lab_paths(missing);
    if (!paths) {
        GTEST_SKIP() << missing;
    }
    const auto& program = paths->program;
    const auto& ui = paths->ui;
    std::vector<std::string> argv{"env", "VESSA_BIN=" + program.string()};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), {"NO_COLOR=1", "NPM_CONFIG_UPDATE_NOTIFIER=false", "npm", "--prefix", ui.string(), "run",
                                "--silent", "test:browser", "--", file});
    const auto result = lab.run_program("client", argv, ProgramOptions{.timeout = timeout});
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

} // namespace vessa::lab
