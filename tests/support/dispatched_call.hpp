// One command sent through the real dispatcher and command table as a page would send it, and
// the answer it got.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <gtest/gtest.h>

#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::test {

struct CommandAnswer {
    Json value;
    bool rejected = false;
};

// Fails the test when the dispatcher refuses the call or no answer comes within `limit`.
inline CommandAnswer call_command(TestApp& app, const desktop::ManagedState& managed,
    const boost::asio::any_io_executor& executor, std::string name, Json arguments,
    std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto call = make_call(std::move(name), std::move(arguments));
    EXPECT_TRUE(desktop::dispatch_command(app, call->call, managed, desktop::command_table(), executor));
    EXPECT_TRUE(call->reply->wait(limit));
    return {call->reply->value(), call->reply->rejected()};
}

} // namespace vessa::test
