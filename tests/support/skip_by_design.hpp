#pragma once
// A case that skips on purpose whenever it is run on its own (a helper role a test starts as a
// child process) says so before its GTEST_SKIP: the test command then reads the skip as intended,
// also where every prerequisite is installed and any other skip fails the run (tests/main/main.cpp).
#include <gtest/gtest.h>

namespace vessa::test {

inline constexpr const char* kSkipsByDesign = "skips_by_design";

inline void mark_skip_by_design()
{
    ::testing::Test::RecordProperty(kSkipsByDesign, "1");
}

} // namespace vessa::test
