// The diagnose view in real Chromium against the real program, inside the lab: each case builds
// one diagnosis scenario's network (a healthy line, a provider link cut beyond the first provider
// router, the router's DNS dead) and runs ui/tests/browser/diagnose-lab.browser.test.ts in its
// client namespace, where the program diagnoses the lab's network as it would a real one.
#include "tests/lab/diagnosis_lab.hpp"
#include "tests/lab/lab_test.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vessa::lab {
namespace {

using namespace std::chrono_literals;

std::filesystem::path program_path()
{
    // The program is built beside the test binaries: build/<tree>/desktop/vessa.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "desktop" / "vessa";
}

// Everything beyond the provider's first router is dropped both ways: the home network and that
// router answer, nothing further does.
DiagnosisScenario provider_link_cut()
{
    return DiagnosisScenario{.name = "provider link cut",
        .topology = [](Topology& t) {
            t.link("provider1").impairment = Impairment{.a_to_b = {.loss = 1.0}, .b_to_a = {.loss = 1.0}};
        },
        .verdict = diagnosis::VerdictKindId::no_internet};
}

using DiagnoseViewLabTest = LabTest;

// Builds the scenario's lab and runs the browser file's case for it in the client.
void run_view_case(const DiagnosisScenario& scenario)
{
    const auto program = program_path();
    const char* source = std::getenv("VESSA_SOURCE_DIR");
    if (!std::filesystem::exists("/usr/bin/chromium") || source == nullptr || !std::filesystem::exists(program)) {
        GTEST_SKIP() << "needs Chromium, the program and the source folder";
    }
    const std::filesystem::path ui = std::filesystem::path(source) / "ui";
    if (!std::filesystem::exists(ui / "node_modules")) {
        GTEST_SKIP() << "the page's npm packages are not installed";
    }
    const auto lab = diagnosis_lab(scenario);
    const auto result = lab->run_program("client",
        {"env", "VESSA_BIN=" + program.string(), "VESSA_DIAGNOSE_SCENARIO=" + scenario.name, "NO_COLOR=1",
            "NPM_CONFIG_UPDATE_NOTIFIER=false", "npm", "--prefix", ui.string(), "run", "--silent", "test:browser", "--",
            "tests/browser/diagnose-lab.browser.test.ts"},
        ProgramOptions{.timeout = 400s});
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

TEST_F(DiagnoseViewLabTest, HealthyLineReadsAllGoodAcrossClosingAndReopening)
{
    run_view_case(diagnosis_scenario("healthy"));
}

TEST_F(DiagnoseViewLabTest, CutProviderLinkReadsNoInternetAndNamesTheLastHop)
{
    run_view_case(provider_link_cut());
}

TEST_F(DiagnoseViewLabTest, DeadRouterDnsReadsDnsFailing)
{
    run_view_case(diagnosis_scenario("DNS dead"));
}

} // namespace
} // namespace vessa::lab
