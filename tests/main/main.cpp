// The tests' main: GoogleTest's run, and an exit status that tells CTest what happened.
//
// A run whose cases all skipped has not passed: it ends with kSkippedStatus, which every test
// registration gives CTest as the test's SKIP_RETURN_CODE (VESSA_TEST_SKIPPED_STATUS,
// cmake/VessaTestSlots.cmake), so the test reads "Skipped" rather than "Passed". A run with a failure keeps GoogleTest's failing status whatever else skipped.
// Where CI=true every prerequisite is installed and the tests run as root, so a skipped case means
// something is missing: the run fails, naming the cases, unless a case marked itself as skipping
// by design (tests/support/skip_by_design.hpp).
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/skip_by_design.hpp"

namespace {

constexpr int kSkippedStatus = 77;

bool skips_by_design(const testing::TestResult& result)
{
    for (int i = 0; i < result.test_property_count(); ++i) {
        if (std::string_view(result.GetTestProperty(i).key()) == vessa::test::kSkipsByDesign) {
            return true;
        }
    }
    return false;
}

int verdict(const testing::UnitTest& run, bool strict)
{
    std::string unexpected;
    int passed = 0;
    for (int s = 0; s < run.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *run.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (!test.should_run()) {
                continue;
            }
            if (!test.result()->Skipped()) {
                ++passed;
            } else if (!skips_by_design(*test.result())) {
                unexpected += std::string("\n  ") + test.test_suite_name() + "." + test.name();
            }
        }
    }
    if (strict && !unexpected.empty()) {
        std::cout << "vessa-tests: with CI=true every prerequisite is installed, yet these cases skipped:"
                  << unexpected << std::endl;
        return 1;
    }
    if (passed == 0) {
        std::cout << "vessa-tests: no case passed (every case skipped): the test is reported skipped" << std::endl;
        return kSkippedStatus;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status != 0 || GTEST_FLAG_GET(list_tests)) {
        return status;
    }
    const char* ci = std::getenv("CI");
    return verdict(*testing::UnitTest::GetInstance(), ci && std::string_view(ci) == "true");
}
