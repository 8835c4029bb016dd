#include "desktop/game_server_window.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

TEST(GameServerWindowTest, OpensOneWindowAndBringsItForwardAfterwards)
{
    test::TestApp app;
    ASSERT_TRUE(open_game_server_ping_window(app));
    const auto window = app.test_window("game-server-ping");
    ASSERT_TRUE(window);
    const auto& config = window->config();
    EXPECT_EQ(config.title, "Game Server Ping - Vessa");
    EXPECT_EQ(config.path, "/index.html");
    EXPECT_EQ(config.size.width, 480);
    EXPECT_EQ(config.size.height, 720);
    ASSERT_TRUE(config.min_size);
    EXPECT_EQ(config.min_size->width, 360);
    EXPECT_EQ(config.min_size->height, 480);
    EXPECT_TRUE(config.resizable);
    EXPECT_TRUE(config.decorations);

    window->hide();
    ASSERT_TRUE(open_game_server_ping_window(app));
    EXPECT_EQ(app.test_window("game-server-ping"), window) << "the second call made no new window";
    EXPECT_EQ(window->operations(), (std::vector<std::string>{"hide", "show", "focus"}));
    EXPECT_TRUE(window->is_visible());
}

TEST(GameServerWindowTest, ACreationFailureIsTheCommandsText)
{
    test::TestApp app;
    app.fail_window_creation("no display");
    const auto opened = open_game_server_ping_window(app);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "no display");
}

} // namespace
} // namespace vessa::desktop
