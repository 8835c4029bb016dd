#include "core/runtime/blocking.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"

namespace vessa {
namespace {

// Jobs that own strings and shared pointers: each capture is destroyed exactly once (the sanitizer
// build catches a second destruction), and the job sees what it captured.
TEST(BlockingCapturesTest, JobsOwningResourcesRunAndAreDestroyedOnce)
{
    Runtime runtime;
    auto shared = std::make_shared<int>(5);
    const std::string text(200, 'x');
    const auto size = runtime.block_on(run_blocking([text, shared] { return text.size() + static_cast<std::size_t>(*shared); }));
    EXPECT_EQ(size, 205u);
    runtime.block_on(run_blocking([text, shared] { EXPECT_EQ(text.size(), 200u); }));
    EXPECT_EQ(shared.use_count(), 1);

    const auto inside = runtime.block_on([&]() -> boost::asio::awaitable<std::string> {
        std::string local(64, 'y');
        auto job = [local, shared] { return local + "!"; };
        auto result = co_await run_blocking(std::move(job));
        co_return result;
    }());
    EXPECT_EQ(inside.size(), 65u);
    EXPECT_EQ(shared.use_count(), 1);
}

} // namespace
} // namespace vessa
