#include "desktop/shell_commands.hpp"

#include <set>

#include <gtest/gtest.h>

#include "core/longrun/running_test.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "desktop/second_start.hpp"
#include "desktop/windows.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::make_call;
using test::TestApp;

Runtime& runtime()
{
    static Runtime shared;
    return shared;
}

std::shared_ptr<test::TestWindow> hidden_main(TestApp& app)
{
    platform::WindowConfig config;
    config.label = "main";
    config.visible = false;
    (void)app.create_window(config);
    return app.test_window("main");
}

std::shared_ptr<test::TestCall> dispatch(TestApp& app, std::string name, Json arguments = Json::object())
{
    auto call = make_call(std::move(name), std::move(arguments));
    ManagedState managed;
    EXPECT_TRUE(dispatch_command(app, call->call, managed, command_table(), runtime().executor()));
    EXPECT_TRUE(call->reply->answered()) << "inline commands answer before the dispatcher returns";
    return call;
}

TEST(CommandTableTest, NamesAreDistinct)
{
    std::set<std::string_view> names;
    for (const auto& command : command_table()) {
        EXPECT_TRUE(names.insert(command.name).second) << command.name;
        EXPECT_EQ(command.run == Run::inline_call, command.run_inline != nullptr) << command.name;
        EXPECT_EQ(command.run == Run::task, command.run_task != nullptr) << command.name;
    }
}

TEST(CommandTableTest, ShellCommandsRunInline)
{
    for (const char* name : {"show_main_window", "quit_app", "relaunch_as_admin"}) {
        const Command* command = find_command(command_table(), name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->run, Run::inline_call) << name;
    }
}

TEST(ShellCommandsTest, LongrunRunningAnswersTheRecordedTestUntilItFinishes)
{
    TestApp app;
    ManagedState managed;
    managed.manage(state::make_engine_state({}));
    const auto ask = [&] {
        auto call = make_call("longrun_running", Json::object());
        EXPECT_TRUE(dispatch_command(app, call->call, managed, command_table(), runtime().executor()));
        EXPECT_TRUE(call->reply->answered());
        EXPECT_FALSE(call->reply->rejected());
        return call->reply->value();
    };
    EXPECT_EQ(ask(), Json(nullptr)) << "no test at start";

    // Larger than 32 bits, so a narrowing on the way out would show.
    auto test = std::make_shared<longrun::RunningTest>(std::int64_t{5'000'000'001});
    managed.engine->longrun.with([&](std::shared_ptr<longrun::RunningTest>& slot) { slot = test; });
    EXPECT_EQ(ask(), Json(5'000'000'001));

    test->finished = true;
    EXPECT_EQ(ask(), Json(nullptr)) << "a finished test is no longer running";
}

TEST(ShellCommandsTest, ShowMainWindowShowsUnminimizesAndFocusesInThatOrder)
{
    TestApp app;
    const auto main = hidden_main(app);
    main->set_minimized(true);
    const auto call = dispatch(app, "show_main_window");
    EXPECT_FALSE(call->reply->rejected());
    EXPECT_EQ(call->reply->value(), Json(nullptr));
    EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));
    EXPECT_TRUE(main->is_visible());
    EXPECT_FALSE(main->minimized());
}

TEST(ShellCommandsTest, ShowMainWindowWithoutTheWindowStillAnswersNull)
{
    TestApp app;
    const auto call = dispatch(app, "show_main_window", Json::parse(R"({"unused":1})"));
    EXPECT_FALSE(call->reply->rejected());
    EXPECT_EQ(call->reply->value(), Json(nullptr));
}

TEST(ShellCommandsTest, QuitAppAsksForExitCodeZeroAndAnswersNull)
{
    TestApp app;
    const auto call = dispatch(app, "quit_app");
    EXPECT_EQ(app.exit_code(), 0);
    EXPECT_EQ(call->reply->value(), Json(nullptr));
    EXPECT_FALSE(call->reply->rejected());
}

TEST(SecondStartTest, OnlyTheExactMiniFlagLeavesTheMainWindowAlone)
{
    for (const char* other : {"--Mini", "-mini", "--mini=1"}) {
        SCOPED_TRACE(other);
        TestApp app;
        const auto main = hidden_main(app);
        on_second_instance(app, {"/usr/bin/vessa", other}, nullptr, runtime().executor());
        EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));
    }
    TestApp app;
    const auto main = hidden_main(app);
    on_second_instance(app, {"/usr/bin/vessa", "--mini"}, nullptr, runtime().executor());
    EXPECT_TRUE(main->operations().empty());
    EXPECT_FALSE(main->is_visible());
}

TEST(SecondStartTest, APlainSecondStartRestoresAMinimizedWindow)
{
    TestApp app;
    const auto main = hidden_main(app);
    main->show();
    main->set_minimized(true);
    on_second_instance(app, {"/usr/bin/vessa"}, nullptr, runtime().executor());
    EXPECT_FALSE(main->minimized());
    EXPECT_TRUE(main->is_visible());
}

} // namespace
} // namespace vessa::desktop
