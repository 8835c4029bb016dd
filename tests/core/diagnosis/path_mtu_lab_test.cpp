// The mtu check's path MTU search alone, many times over on the lossy lines of the black hole
// scenarios (tests/lab/diagnosis_lab): how often it misses the 1280-byte black hole, which the
// diagnosis cases, one run each, cannot see grow.
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/lab/diagnosis_lab.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/path_mtu_searches.hpp"

namespace vessa::diagnosis {
namespace {

// A black hole scenario, how many searches run on its line and how many of them may miss.
struct PathMtuMissBound {
    const char* label;
    const char* scenario;
    std::uint32_t searches;
    std::uint32_t allowed_misses;
};

// A miss is a search that could not tell or settled a smaller size. The search as it is missed 5
// runs in 600 at a twentieth of the round trips lost and 57 in 600 at a fifth (the benchmark
// BM_PathMtuMisses). Each bound leaves a correct search a chance below one in a million of
// failing the case even at a rate well above that (the binomial figures beside each row), while a
// search made clearly worse fails it: one that takes a single silent echo for "too big" misses
// about one run in four at a twentieth lost and half or more at a fifth, and one that gives up
// after three tries of a silent size misses most runs at either.
const PathMtuMissBound kPathMtuMissBounds[] = {
    // At 1/60 a run, more than 11 misses in 100 have the chance 1.2e-7; at 1/4, 11 or fewer 1.8e-4.
    {"TwentiethLost", "path MTU black hole on a lossy line", 100, 11},
    // At 0.15 a run, more than 34 misses in 100 have the chance 6.0e-7; at 1/2, 34 or fewer 8.9e-4.
    {"FifthLost", "path MTU black hole on a very lossy line", 100, 34},
};

class DiagnosisPathMtuLabTest : public lab::LabTest, public ::testing::WithParamInterface<PathMtuMissBound> {};

TEST_P(DiagnosisPathMtuLabTest, BlackHoleBehindALossyLineIsRarelyMissed)
{
    // The searches run at once, so the case takes as long as the slowest of them: a silent size
    // gets at most six tries of 1.5 s, mostly two to four, and the slowest of a hundred searches
    // took about a minute at a twentieth lost and a minute and a quarter at a fifth.
    const auto& bound = GetParam();
    const auto searches = lab::run_path_mtu_searches(lab::diagnosis_scenario(bound.scenario), bound.searches, 1);
    std::printf("%s: %s\n", bound.scenario, lab::path_mtu_tally(searches, 1280).c_str());
    EXPECT_LE(lab::path_mtu_misses(searches, 1280), bound.allowed_misses);
}

INSTANTIATE_TEST_SUITE_P(BlackHoleScenarios, DiagnosisPathMtuLabTest, ::testing::ValuesIn(kPathMtuMissBounds),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace vessa::diagnosis
