// One command called through the dispatcher and the program's command table, on a runtime and an
// application of its own, as the page would call it: {whether it was rejected, its answer}. For
// tests linked with the application library.
#pragma once

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/managed_state.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::test {

inline std::pair<bool, Json> dispatch_once(std::string name, Json arguments, RuntimeOptions options)
{
    Runtime runtime(options);
    desktop::ManagedState managed;
    TestApp app;
    auto call = make_call(std::move(name), std::move(arguments));
    EXPECT_TRUE(desktop::dispatch_command(app, call->call, managed, desktop::command_table(), runtime.executor()));
    EXPECT_TRUE(call->reply->wait());
    return std::pair{call->reply->rejected(), call->reply->value()};
}

} // namespace vessa::test
