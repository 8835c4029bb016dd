#include "desktop/setup.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "desktop/app_context.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::TestApp;

constexpr std::string_view kIdentifier = "com.tavrin.vessa";

// Each test runs in a process of its own, so pointing XDG_CONFIG_HOME at the test's folder is safe.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_home_ = folder_.path() / "deep" / "config";
        ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
        (void)app_.create_window(build_app_context().main_window);
    }

    std::expected<void, std::string> run_setup(std::vector<std::string> arguments)
    {
        SetupInputs inputs{kIdentifier, "0.9.98", std::move(arguments), &runtime_, false};
        return setup_app(app_, inputs, managed_);
    }

    std::filesystem::path data_dir() const { return config_home_ / kIdentifier; }

    vessa::test::TempDir folder_;
    std::filesystem::path config_home_;
    Runtime runtime_;
    TestApp app_;
    ManagedState managed_;
};

TEST_F(SetupTest, MakesTheFolderDatabasesAndStateAndShowsTheMainWindow)
{
    ASSERT_TRUE(run_setup({"vessa"}));
    EXPECT_TRUE(std::filesystem::is_directory(data_dir()));
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "history.sqlite"));
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "game_servers.sqlite"));
    ASSERT_NE(managed_.engine, nullptr);
    const auto main = app_.test_window("main");
    EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));

    // Commands now find the engine state.
    auto settings = test::make_call("get_settings", Json::object());
    ASSERT_TRUE(dispatch_command(app_, settings->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(settings->reply->wait());
    EXPECT_FALSE(settings->reply->rejected());
    EXPECT_EQ(settings->reply->value()["widget"]["enabled"], false);
}

TEST_F(SetupTest, MiniStartKeepsTheMainWindowHiddenAndTurnsTheWidgetOnInMemoryOnly)
{
    ASSERT_TRUE(run_setup({"vessa", "--mini"}));
    const auto main = app_.test_window("main");
    EXPECT_FALSE(main->is_visible());
    EXPECT_TRUE(main->operations().empty());
    auto settings = test::make_call("get_settings", Json::object());
    ASSERT_TRUE(dispatch_command(app_, settings->call, managed_, command_table(), runtime_.executor()));
    ASSERT_TRUE(settings->reply->wait());
    EXPECT_EQ(settings->reply->value()["widget"]["enabled"], true);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "settings.json"));
}

TEST_F(SetupTest, LaunchAsWidgetInTheSettingsFileStartsAsTheWidget)
{
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "settings.json") << R"({"widget":{"launchAsWidget":true}})";
    ASSERT_TRUE(run_setup({"vessa"}));
    EXPECT_FALSE(app_.test_window("main")->is_visible());
}

TEST_F(SetupTest, AFileWhereTheFolderGoesFailsSetup)
{
    std::filesystem::create_directories(config_home_);
    std::ofstream(data_dir()) << "not a folder";
    const auto result = run_setup({"vessa"});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("couldn't create app data directory: ")) << result.error();
    EXPECT_GT(result.error().size(), std::string_view("couldn't create app data directory: ").size());
    // Nothing after the failing step ran.
    EXPECT_EQ(managed_.engine, nullptr);
    EXPECT_TRUE(app_.test_window("main")->operations().empty());
}

TEST_F(SetupTest, TheDataFolderFollowsXdgConfigHome)
{
    EXPECT_EQ(app_data_dir(kIdentifier), data_dir());
}

} // namespace
} // namespace vessa::desktop
