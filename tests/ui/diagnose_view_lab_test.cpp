// The diagnose view in real Chromium against the real program, inside the lab: each case builds
// one diagnosis scenario's network (a healthy line, a provider link cut beyond the first provider
// router, the router's DNS dead) and runs ui/tests/browser/diagnose-lab.browser.test.ts in its
// client namespace, where the program diagnoses the lab's network as it would a real one.
#include "tests/lab/diagnosis_lab.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/ui/browser_lab_run.hpp"

#include <gtest/gtest.h>

namespace vessa::lab {
namespace {

using namespace std::chrono_literals;

using DiagnoseViewLabTest = LabTest;

// Builds the scenario's lab and runs the browser file's case for it in the client.
void run_view_case(const DiagnosisScenario& scenario)
{
    const auto lab = diagnosis_lab(scenario);
    run_browser_file_in_lab(*lab, "tests/browser/diagnose-lab.browser.test.ts",
        {"VESSA_DIAGNOSE_SCENARIO=" + scenario.name});
}

TEST_F(DiagnoseViewLabTest, HealthyLineReadsAllGoodAcrossClosingAndReopening)
{
    run_view_case(diagnosis_scenario("healthy"));
}

TEST_F(DiagnoseViewLabTest, CutProviderLinkReadsNoInternetAndNamesTheLastHop)
{
    run_view_case(diagnosis_scenario("provider link cut"));
}

TEST_F(DiagnoseViewLabTest, DeadRouterDnsReadsDnsFailing)
{
    run_view_case(diagnosis_scenario("DNS dead"));
}

} // namespace
} // namespace vessa::lab
