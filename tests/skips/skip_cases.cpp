// Cases whose outcomes the test command must tell apart: every case skipped, some skipped, skipped
// by design, skipped beside a failure. Only tests/skips/check_skips.cmake runs them, registered as
// the real tests are.
#include <gtest/gtest.h>

#include "tests/support/skip_by_design.hpp"

TEST(EverySkipped, First)
{
    GTEST_SKIP() << "a prerequisite is missing";
}

TEST(EverySkipped, Second)
{
    GTEST_SKIP() << "a prerequisite is missing";
}

TEST(SomeSkipped, Runs)
{
    SUCCEED();
}

TEST(SomeSkipped, Skips)
{
    GTEST_SKIP() << "a prerequisite is missing";
}

TEST(SkippedByDesign, HelperRole)
{
    vessa::test::mark_skip_by_design();
    GTEST_SKIP() << "a helper role, run only by another case";
}

TEST(SkippedAndFailed, Skips)
{
    GTEST_SKIP() << "a prerequisite is missing";
}

TEST(SkippedAndFailed, Fails)
{
    ADD_FAILURE() << "this case fails on purpose";
}

TEST(AllPassed, Runs)
{
    SUCCEED();
}
