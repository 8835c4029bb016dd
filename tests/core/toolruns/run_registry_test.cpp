#include "core/toolruns/run_registry.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"

namespace vessa {
namespace {

TEST(RunRegistryTest, RunIdsAreSixteenLowerCaseHexDigits)
{
    EXPECT_EQ(format_run_id(0), "0000000000000000");
    EXPECT_EQ(format_run_id(0xab), "00000000000000ab");
    EXPECT_EQ(format_run_id(0xfedcba9876543210), "fedcba9876543210");
}

TEST(RunRegistryTest, RunsRegisterStopAndLeave)
{
    Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
    ToolRunRegistry registry;
    const RegisteredRun first = runtime.block_on(register_tool_run(registry));
    const RegisteredRun second = runtime.block_on(register_tool_run(registry));
    EXPECT_EQ(first.run_id.size(), 16u);
    EXPECT_NE(first.run_id, second.run_id);
    EXPECT_EQ(runtime.block_on(registry.copy()).size(), 2u);

    // Stopping one run leaves the other alone; stopping twice or an unknown id changes nothing.
    runtime.block_on(stop_tool_run(registry, first.run_id));
    runtime.block_on(stop_tool_run(registry, first.run_id));
    runtime.block_on(stop_tool_run(registry, "0123456789abcdef"));
    EXPECT_TRUE(first.cancel.is_cancelled());
    EXPECT_FALSE(second.cancel.is_cancelled());
    EXPECT_EQ(runtime.block_on(registry.copy()).size(), 2u);

    // After a run has left, a stop for it reaches nothing.
    runtime.block_on(unregister_tool_run(registry, second.run_id));
    runtime.block_on(stop_tool_run(registry, second.run_id));
    EXPECT_FALSE(second.cancel.is_cancelled());
    runtime.block_on(unregister_tool_run(registry, first.run_id));
    EXPECT_TRUE(runtime.block_on(registry.copy()).empty());
}

} // namespace
} // namespace vessa
