// Runs one file of the page's browser tests in the lab's client namespace, against the program
// built beside the test binaries; the calling test is skipped when Chromium, the program, the
// source folder or the page's npm packages are missing.
//
// The files choose their cases by settings in the environment (describe.skipIf, it.runIf), so a
// misspelt setting skips every case and Vitest still ends with 0. A run counts only when Vitest's
// JSON report shows at least one passed case and none failed or skipped.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/ui/browser_lab.hpp"

namespace vessa::lab {

struct BrowserRun {
    int exit_code = -1;
    std::string output;
    std::optional<std::string> report; // Vitest's JSON report, when it wrote one
};

// Marks the calling test skipped (GTEST_SKIP returns from this function only).
inline void skip_browser_run(const std::string& why)
{
    GTEST_SKIP() << why;
}

// Why a browser run does not count as passed, or nothing when it does.
inline std::optional<std::string> browser_run_fault(const BrowserRun& run)
{
    if (run.exit_code != 0) {
        return "Vitest ended with " + std::to_string(run.exit_code);
    }
    if (!run.report) {
        return std::string("Vitest wrote no JSON report");
    }
    const auto report = json::Json::parse(*run.report, nullptr, false);
    if (report.is_discarded() || !report.is_object()) {
        return std::string("Vitest's JSON report does not parse");
    }
    const auto count = [&](const char* key) { return report.value(key, 0); };
    std::string not_run;
    for (const auto& file : report.value("testResults", json::Json::array())) {
        for (const auto& test : file.value("assertionResults", json::Json::array())) {
            if (test.value("status", "") != "passed") {
                not_run += "\n  " + test.value("status", std::string("?")) + ": " + test.value("fullName", std::string("?"));
            }
        }
    }
    if (count("numFailedTests") > 0 || count("numPendingTests") > 0 || count("numTodoTests") > 0) {
        return std::to_string(count("numFailedTests")) + " failed, " + std::to_string(count("numPendingTests"))
            + " skipped and " + std::to_string(count("numTodoTests")) + " unwritten case(s):" + not_run;
    }
    if (count("numPassedTests") < 1) {
        return std::string("no case ran");
    }
    return std::nullopt;
}

// How long a browser file may run in the lab before it is ended: a backstop against a hang, far past
// the slowest run on a loaded machine (a file takes one to three minutes alone; the misspelt-setting
// runs, which start Chromium and run nothing, took past two minutes on two loaded cores). Inside
// the CTest limit of the suites that run them (cmake/VessaTestLimits.cmake).
inline constexpr std::chrono::seconds kBrowserFileLimit{900};

// Runs `file` with `env` (NAME=value settings beside VESSA_BIN) in the client and answers what
// Vitest said; nothing when the run cannot happen here (the test is then skipped).
inline std::optional<BrowserRun> run_browser_file(LabNetwork& lab, const std::string& file,
    const std::vector<std::string>& env)
{
    std::string missing;
    const auto paths = browser_lab_paths(missing);
    if (!paths) {
        skip_browser_run(missing);
        return std::nullopt;
    }
    test::TempDir folder;
    const auto report_path = folder.path() / "vitest-report.json";
    std::vector<std::string> argv{"env", "VESSA_BIN=" + paths->program.string()};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), {"NO_COLOR=1", "NPM_CONFIG_UPDATE_NOTIFIER=false", "npm", "--prefix", paths->ui.string(), "run",
                                "--silent", "test:browser", "--", file, "--reporter=default", "--reporter=json",
                                "--outputFile.json=" + report_path.string()});
    const auto result = lab.run_program("client", argv, ProgramOptions{.timeout = kBrowserFileLimit});
    BrowserRun run{.exit_code = result.exit_code, .output = result.output, .report = std::nullopt};
    if (std::ifstream in(report_path); in) {
        std::ostringstream text;
        text << in.rdbuf();
        run.report = text.str();
    }
    return run;
}

// Runs `file` and fails the calling test unless at least one case passed and none failed or was
// skipped.
inline void run_browser_file_in_lab(LabNetwork& lab, const std::string& file, const std::vector<std::string>& env)
{
    const auto run = run_browser_file(lab, file, env);
    if (!run) {
        return;
    }
    if (const auto fault = browser_run_fault(*run)) {
        ADD_FAILURE() << file << ": " << *fault << "\n" << run->output;
    }
}

} // namespace vessa::lab
