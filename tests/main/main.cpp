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
// A run that ends before RUN_ALL_TESTS returns did not run its remaining cases, whatever status it
// asked for: it fails. Such an end may run no code of the process at all (`_exit`, `_Exit`, the
// exit_group system call), so the cases run in a child of the started process, which only waits:
// the child marks in memory the two share that its run came to its end, and which case runs now;
// the parent fails an end without the mark, naming the case. Processes the cases fork (death
// tests, a child in a namespace of its own) are not the one the parent waits for, and end as they
// choose.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

constexpr int kSkippedStatus = 77;
constexpr int kEndedEarlyStatus = 1;

// What the process running the cases tells the process waiting for it, in memory both share.
struct RunRecord {
    // The process that came to the end of the run; 0 until then. A process a case forked shares
    // this memory too, so the mark names who set it.
    std::atomic<pid_t> finished_by{0};
    // "Suite.Case" of the case running now; empty between cases.
    std::array<char, 1024> running{};
};

RunRecord* shared_run_record()
{
    void* memory = ::mmap(nullptr, sizeof(RunRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : new (memory) RunRecord;
}

class RunningCaseNote : public testing::EmptyTestEventListener {
public:
    explicit RunningCaseNote(RunRecord& record)
        : record_(record)
    {
    }
    void OnTestStart(const testing::TestInfo& test) override
    {
        std::snprintf(record_.running.data(), record_.running.size(), "%s.%s", test.test_suite_name(), test.name());
    }
    void OnTestEnd(const testing::TestInfo&) override { record_.running[0] = '\0'; }

private:
    RunRecord& record_;
};

// The process running the cases, for the parent's signal handler to pass signals on to.
volatile sig_atomic_t cases_process = 0;

void pass_signal_on(int number)
{
    if (cases_process > 0) {
        ::kill(static_cast<pid_t>(cases_process), number);
    }
}

std::string during(const RunRecord& record)
{
    const std::string running(record.running.data(), ::strnlen(record.running.data(), record.running.size()));
    return running.empty() ? std::string(", between cases") : ", during " + running;
}

// The parent's part: waits for the process running the cases and ends as it did, unless it ended
// before its run was over. A signal meant to end the run (a time limit's, an interrupt) is passed on
// to the cases' process, and the parent then ends as that process did.
[[noreturn]] void wait_for_cases(pid_t child, const RunRecord& record)
{
    cases_process = child;
    struct sigaction pass {};
    pass.sa_handler = pass_signal_on;
    ::sigemptyset(&pass.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        ::sigaction(number, &pass, nullptr);
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    std::fflush(nullptr);
    if (waited != child) {
        std::printf("vessa-tests: lost the process running the cases: %s\n", std::strerror(errno));
        std::fflush(nullptr);
        ::_exit(kEndedEarlyStatus);
    }
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        std::printf("vessa-tests: the cases' process was ended by signal %d (%s)%s\n", number, ::strsignal(number),
            during(record).c_str());
        std::fflush(nullptr);
        // Ended by the same signal, as CTest would have seen the cases' process end; its core, if
        // any, is the child's.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(number, SIG_DFL);
        ::raise(number);
        ::_exit(128 + number);
    }
    if (record.finished_by.load() != child) {
        std::printf("vessa-tests: the program ended before its cases were done%s\n", during(record).c_str());
        std::fflush(nullptr);
        ::_exit(kEndedEarlyStatus);
    }
    // The child has run the exit handlers and the leak check already; this process has nothing of
    // its own to clean up.
    ::_exit(WEXITSTATUS(status));
}

// Splits the process: the parent waits (and never returns), the child returns and runs the cases.
// A child whose parent is gone ends at once: nobody would read its verdict.
bool start_watched_run(RunRecord& record)
{
    const pid_t parent = ::getpid();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child > 0) {
        wait_for_cases(child, record);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(kEndedEarlyStatus);
    }
    testing::UnitTest::GetInstance()->listeners().Append(new RunningCaseNote(record));
    return true;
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

int run_cases()
{
    const int status = RUN_ALL_TESTS();
    if (status != 0 || GTEST_FLAG_GET(list_tests)) {
        return status;
    }
    const char* ci = std::getenv("CI");
    return verdict(*testing::UnitTest::GetInstance(), ci && std::string_view(ci) == "true");
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A death test started as a program of its own runs only the statement that is meant to end
    // it: its end is the statement's to choose.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        return run_cases();
    }
    RunRecord* record = shared_run_record();
    if (!record || !start_watched_run(*record)) {
        std::printf("vessa-tests: cannot start the process that runs the cases: %s\n", std::strerror(errno));
        return kEndedEarlyStatus;
    }
    const int status = run_cases();
    record->finished_by = ::getpid();
    return status;
}
