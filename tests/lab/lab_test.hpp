// The base of every lab test: it refuses to run unless the process is isolated from any real
// network, before the test builds anything.
#pragma once

#include "tests/lab/isolation_guard.hpp"

#include <gtest/gtest.h>

namespace vessa::lab {

class LabTest : public ::testing::Test {
protected:
    void SetUp() override { require_isolated_namespace(); }
};

} // namespace vessa::lab
