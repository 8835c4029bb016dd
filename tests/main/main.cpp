// The tests' main: GoogleTest's run, and an exit status that tells CTest what happened.
//
// A run whose cases all skipped, or that ran no case at all (a filter matching nothing, every case
// disabled), has not passed: it ends with kSkippedStatus, which every test registration gives
// CTest as the test's SKIP_RETURN_CODE (VESSA_TEST_SKIPPED_STATUS, cmake/VessaTestVerdicts.cmake),
// so the test reads "Skipped" rather than "Passed". A run with a failure keeps GoogleTest's
// failing status whatever else skipped.
// Where CI=true every prerequisite is installed and the tests run as root, so a skipped case means
// something is missing, and a run in which no case ran tested nothing: either fails the run. A
// helper role that a test starts as a child of its own is a DISABLED_ case, never registered as a
// test and run only by its parent with --gtest_also_run_disabled_tests; no case has a way to skip
// that CI accepts.
// A run that ends before RUN_ALL_TESTS returns (a case or a library calling exit or quick_exit)
// did not run its remaining cases, whatever status it asked for: it fails.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

constexpr int kSkippedStatus = 77;
constexpr int kEndedEarlyStatus = 1;

// The process running the cases, and whether its run came to its end. A child forked by a case
// (GoogleTest's death tests, a child in a namespace of its own) inherits the handler below but is
// another process, and ends with the status it chooses.
std::atomic<pid_t> run_process{0};
std::atomic<bool> run_finished{false};

void fail_if_ended_early()
{
    if (run_finished.load() || ::getpid() != run_process.load()) {
        return;
    }
    std::string message = "vessa-tests: the program ended before its cases were done";
    if (const testing::TestInfo* current = testing::UnitTest::GetInstance()->current_test_info()) {
        message += std::string(", during ") + current->test_suite_name() + "." + current->name();
    }
    std::cout << message << std::endl;
    std::fflush(nullptr);
    ::_exit(kEndedEarlyStatus);
}

void watch_for_early_end()
{
    // A death test started as a program of its own runs only the statement that is meant to end
    // it: its end is the statement's to choose.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        return;
    }
    run_process = ::getpid();
    std::atexit(fail_if_ended_early);
    std::at_quick_exit(fail_if_ended_early);
}

int verdict(const testing::UnitTest& run, bool strict)
{
    std::string skipped;
    int passed = 0;
    for (int s = 0; s < run.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *run.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (!test.should_run()) {
                continue;
            }
            if (test.result()->Skipped()) {
                skipped += std::string("\n  ") + test.test_suite_name() + "." + test.name();
            } else {
                ++passed;
            }
        }
    }
    if (strict && !skipped.empty()) {
        std::cout << "vessa-tests: with CI=true every prerequisite is installed, yet these cases skipped:"
                  << skipped << std::endl;
        return 1;
    }
    if (passed == 0 && skipped.empty()) {
        if (strict) {
            std::cout << "vessa-tests: no case ran (a filter matching nothing, or every case disabled)" << std::endl;
            return 1;
        }
        std::cout << "vessa-tests: no case ran: the test is reported skipped" << std::endl;
        return kSkippedStatus;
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
    watch_for_early_end();
    const int status = RUN_ALL_TESTS();
    run_finished = true;
    if (status != 0 || GTEST_FLAG_GET(list_tests)) {
        return status;
    }
    const char* ci = std::getenv("CI");
    return verdict(*testing::UnitTest::GetInstance(), ci && std::string_view(ci) == "true");
}
