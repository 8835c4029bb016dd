#include "desktop/app_context.hpp"

#include <gtest/gtest.h>

#include "desktop/permissions.hpp"

namespace vessa::desktop {
namespace {

TEST(AppContextTest, IdentityAndVersion)
{
    const AppContext context = build_app_context();
    EXPECT_EQ(context.product_name, "Vessa by Tavrin");
    EXPECT_EQ(context.identifier.size(), 16U);
    EXPECT_EQ(context.identifier, "com.tavrin.vessa");
    EXPECT_EQ(context.version, "0.9.98");
}

TEST(AppContextTest, MainWindowIsLargeHiddenAndHasAMinimumSize)
{
    const auto& main = build_app_context().main_window;
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Vessa by Tavrin");
    EXPECT_EQ(main.path, "/index.html");
    EXPECT_EQ(main.size, (platform::Size{1320, 860}));
    EXPECT_EQ(main.min_size, (platform::Size{380, 560}));
    EXPECT_FALSE(main.visible);
    EXPECT_FALSE(main.position.has_value());
    EXPECT_TRUE(main.resizable);
    EXPECT_TRUE(main.decorations);
    EXPECT_FALSE(main.always_on_top);
    EXPECT_FALSE(main.transparent);
    EXPECT_FALSE(main.skip_taskbar);
}

TEST(AppContextTest, BuiltOnItsOwnThreadWithALargeStack)
{
    EXPECT_EQ(kContextStackBytes, 8388608U);
    const auto context = build_app_context_on_large_stack();
    ASSERT_TRUE(context) << context.error().message;
    EXPECT_EQ(context->main_window.label, "main");
    EXPECT_EQ(context->permissions.size(), 108U);
}

TEST(PermissionsTest, TheAllowListHoldsTheGrantsPerWindow)
{
    const auto list = allow_list();
    ASSERT_EQ(list.size(), 108U);
    int every_window = 0;
    int main_only = 0;
    for (const auto& grant : list) {
        every_window += grant.windows == 0b11111U ? 1 : 0;
        main_only += grant.windows == main_window ? 1 : 0;
        // No grant names game-server-ping without the event listener.
        if ((grant.windows & game_server_ping_window) != 0) {
            EXPECT_TRUE(grant.command == "plugin:event|listen" || grant.command == "plugin:event|unlisten");
        }
    }
    EXPECT_EQ(every_window, 2);
    EXPECT_EQ(main_only, 1);
    for (const char* label : {"main", "overlay", "popover", "widget", "game-server-ping", "settings"}) {
        EXPECT_FALSE(is_allowed("plugin:process|exit", label)) << label;
    }
    EXPECT_TRUE(is_allowed("plugin:opener|open_url", "main"));
    EXPECT_FALSE(is_allowed("plugin:opener|open_url", "game-server-ping"));
    EXPECT_FALSE(is_allowed("plugin:window|set_position", "main"));
    EXPECT_FALSE(is_allowed("plugin:log|log", "main"));
    EXPECT_EQ(not_allowed_text("plugin:process|exit"), "Command plugin:process|exit not allowed by ACL");
}

} // namespace
} // namespace vessa::desktop
