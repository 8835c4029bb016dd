// A lab browser run counts only when a case passed and none was skipped. The browser files pick
// their cases by settings in the environment; with a misspelt setting they run nothing, and Vitest
// alone would let such a run pass.
#include "tests/ui/browser_lab_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vessa::lab {
namespace {

using testing::HasSubstr;

using BrowserLabRunTest = BrowserLabTest;

// The panel's file runs only with VESSA_SIBLING_LAB=1: any other value skips every case, and Vitest
// ends content.
TEST_F(BrowserLabRunTest, AMisspeltSettingSkipsEveryCaseAndTheRunFails)
{
    LabNetwork lab;
    const auto run = run_browser_file(lab, "tests/browser/sibling-lab.browser.test.ts", {"VESSA_SIBLING_LAB=yes"});
    if (!run) {
        return;
    }
    EXPECT_EQ(run->exit_code, 0) << run->output;
    const auto fault = browser_run_fault(*run);
    ASSERT_TRUE(fault) << run->output;
    EXPECT_THAT(*fault, testing::StartsWith("0 failed, "));
    EXPECT_THAT(*fault, HasSubstr("skipped: the site-blocking panel in the lab "));
}

// The diagnosis file writes down only the case of the scenario it is given: a misspelt name has
// none, and the run fails.
TEST_F(BrowserLabRunTest, AMisspeltScenarioHasNoCaseAndTheRunFails)
{
    LabNetwork lab;
    const auto run = run_browser_file(lab, "tests/browser/diagnose-lab.browser.test.ts",
        {"VESSA_DIAGNOSE_SCENARIO=helthy"});
    if (!run) {
        return;
    }
    const auto fault = browser_run_fault(*run);
    ASSERT_TRUE(fault) << run->output;
    EXPECT_THAT(run->output, HasSubstr("No test found in suite"));
}

// What the JSON report of a run says, case by case.
TEST(BrowserRunFaultTest, OnlyARunWithAPassedCaseAndNoneSkippedCounts)
{
    const auto report = [](int passed, int failed, int pending, int todo) {
        return json::Json{{"numPassedTests", passed}, {"numFailedTests", failed}, {"numPendingTests", pending},
            {"numTodoTests", todo}, {"testResults", json::Json::array()}}
            .dump();
    };
    EXPECT_FALSE(browser_run_fault(BrowserRun{.exit_code = 0, .output = "", .report = report(2, 0, 0, 0)}));
    EXPECT_EQ(browser_run_fault(BrowserRun{.exit_code = 0, .output = "", .report = report(0, 0, 0, 0)}), "no case ran");
    EXPECT_THAT(*browser_run_fault(BrowserRun{.exit_code = 0, .output = "", .report = report(1, 0, 1, 0)}), HasSubstr("1 skipped"));
    EXPECT_THAT(*browser_run_fault(BrowserRun{.exit_code = 0, .output = "", .report = report(1, 0, 0, 1)}), HasSubstr("1 unwritten"));
    EXPECT_EQ(browser_run_fault(BrowserRun{.exit_code = 1, .output = "", .report = report(1, 0, 0, 0)}), "Vitest ended with 1");
    EXPECT_EQ(browser_run_fault(BrowserRun{.exit_code = 0, .output = "", .report = std::nullopt}), "Vitest wrote no JSON report");
    EXPECT_EQ(browser_run_fault(BrowserRun{.exit_code = 0, .output = "", .report = "{"}), "Vitest's JSON report does not parse");
}

} // namespace
} // namespace vessa::lab
