#include "desktop/setup.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "desktop/app_context.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::TestApp;

// The environment a setup under test sees: XDG_CONFIG_HOME points into the test's folder.
std::string g_data_home;
const char* test_environment(const char* name)
{
    if (std::string_view(name) == "XDG_CONFIG_HOME") {
        return g_data_home.c_str();
    }
    return nullptr;
}
const char* empty_environment(const char*) { return nullptr; }
const char* home_only(const char* name) { return std::string_view(name) == "HOME" ? "/home/someone" : nullptr; }
const char* relative_data_home(const char* name)
{
    if (std::string_view(name) == "XDG_CONFIG_HOME") return "relative/data";
    if (std::string_view(name) == "HOME") return "/home/someone";
    return nullptr;
}

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_data_home = (folder_.path() / "deep" / "data").string();
        platform::WindowConfig main = build_app_context().main_window;
        (void)app_.create_window(main);
    }

    std::expected<void, std::string> run_setup(std::vector<std::string> arguments)
    {
        const SetupInputs inputs{"com.tavrin.vessa", std::move(arguments), &test_environment};
        return setup_app(app_, inputs, managed_);
    }

    vessa::test::TempDir folder_;
    TestApp app_;
    ManagedState managed_;
};

TEST_F(SetupTest, CreatesTheDataFolderWithItsParentsAndShowsTheMainWindow)
{
    ASSERT_TRUE(run_setup({"vessa"}));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(g_data_home) / "com.tavrin.vessa"));
    const auto main = app_.test_window("main");
    EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));
    // A second run finds everything in place.
    EXPECT_TRUE(run_setup({"vessa"}));
}

TEST_F(SetupTest, MiniStartKeepsTheMainWindowHidden)
{
    ASSERT_TRUE(run_setup({"vessa", "--mini"}));
    const auto main = app_.test_window("main");
    EXPECT_FALSE(main->is_visible());
    EXPECT_TRUE(main->operations().empty());
}

TEST_F(SetupTest, AFileWhereTheFolderGoesFailsSetup)
{
    std::filesystem::create_directories(g_data_home);
    std::ofstream(std::filesystem::path(g_data_home) / "com.tavrin.vessa") << "not a folder";
    const auto result = run_setup({"vessa"});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("couldn't create app data directory: ")) << result.error();
    EXPECT_GT(result.error().size(), std::string_view("couldn't create app data directory: ").size());
    // Nothing after the failing step ran.
    EXPECT_TRUE(app_.test_window("main")->operations().empty());
}

TEST_F(SetupTest, AnUnresolvableDataFolderFailsSetup)
{
    const SetupInputs inputs{"com.tavrin.vessa", {"vessa"}, &empty_environment};
    const auto result = setup_app(app_, inputs, managed_);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("couldn't resolve app data directory: ")) << result.error();
}

TEST(AppDataDirTest, FollowsTheXdgRules)
{
    g_data_home = "/data/home";
    EXPECT_EQ(app_data_dir("com.tavrin.vessa", &test_environment), std::filesystem::path("/data/home/com.tavrin.vessa"));
    EXPECT_EQ(app_data_dir("com.tavrin.vessa", &home_only),
        std::filesystem::path("/home/someone/.config/com.tavrin.vessa"));
    EXPECT_EQ(app_data_dir("com.tavrin.vessa", &relative_data_home),
        std::filesystem::path("/home/someone/.config/com.tavrin.vessa"));
    EXPECT_FALSE(app_data_dir("com.tavrin.vessa", &empty_environment));
}

} // namespace
} // namespace vessa::desktop
