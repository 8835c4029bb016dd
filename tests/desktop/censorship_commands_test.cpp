// The site-blocking checker's inline commands through the dispatcher: the site-list conversions,
// the built-in lists, and the saved runs and file commands with their guards.
#include "desktop/commands.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "desktop/dispatch/dispatcher.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace vessa::desktop {
namespace {

using test::make_call;
using test::TestApp;

std::pair<bool, Json> censorship_call(std::string name, Json arguments,
    std::function<bool(std::string_view, bool)> dialog_chose = {})
{
    static Runtime runtime;
    TestApp app;
    ManagedState managed;
    auto call = make_call(std::move(name), std::move(arguments));
    call->call.dialog_chose = std::move(dialog_chose);
    EXPECT_TRUE(dispatch_command(app, call->call, managed, command_table(), runtime.executor()));
    EXPECT_TRUE(call->reply->wait());
    return {call->reply->rejected(), call->reply->value()};
}

TEST(CensorshipCommands, SiteListConversionsAndBuiltInLists)
{
    EXPECT_EQ(censorship_call("normalize_site", Json{{"input", " HTTPS://Example.COM/x "}}).second, Json("example.com"));
    EXPECT_EQ(censorship_call("normalize_site", Json{{"input", "no host"}}).second, Json(nullptr));
    EXPECT_EQ(censorship_call("parse_sites", Json{{"text", "# list\na.org, b.org\na.org"}}).second,
        Json::parse(R"(["a.org","b.org"])"));
    const auto [starter_failed, starter] = censorship_call("starter_list", Json{{"country", "ir"}});
    ASSERT_FALSE(starter_failed);
    ASSERT_EQ(starter.size(), 35U);
    EXPECT_EQ(starter.back(), Json::parse(R"({"site":"vessa.app","category":"tavrin"})"));
    const auto [controls_failed, controls] = censorship_call("default_controls", Json{{"country", "RU"}});
    ASSERT_FALSE(controls_failed);
    EXPECT_EQ(controls["domestic"].size(), 5U);
    EXPECT_EQ(controls["international"][1], "1.1.1.1");
    const auto [hold_failed, hold] = censorship_call("hold_auto_sites", Json::object());
    ASSERT_FALSE(hold_failed);
    EXPECT_EQ(hold.size(), 11U);
}

class SavedRunCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        previous_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (previous_) {
            ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    test::TempDir dir_;
    std::optional<std::string> previous_;
};

TEST_F(SavedRunCommands, SaveListDelete)
{
    EXPECT_EQ(censorship_call("save_run", Json{{"id", "17a"}, {"run", Json::object()}}), std::pair(true, Json("bad run id")));
    EXPECT_FALSE(censorship_call("save_run", Json{{"id", "5"}, {"run", Json{{"verdict", "ok"}, {"site", "a.org"}}}}).first);
    EXPECT_FALSE(censorship_call("save_run", Json{{"id", "12"}, {"run", Json{{"sharedId", "s"}, {"site", "b.org"}}}}).first);
    EXPECT_EQ(censorship_call("list_runs", Json::object()).second,
        Json::parse(R"([{"site":"b.org"},{"site":"a.org","verdict":"ok"}])"));
    EXPECT_FALSE(censorship_call("delete_run", Json{{"id", "12"}}).first);
    EXPECT_TRUE(censorship_call("delete_run", Json{{"id", "12"}}).first);
    EXPECT_FALSE(censorship_call("delete_all_runs", Json::object()).first);
    EXPECT_EQ(censorship_call("list_runs", Json::object()).second, Json::array());
}

TEST_F(SavedRunCommands, FilesOnlyThroughTheDialogs)
{
    const std::string path = (dir_.path() / "sites.txt").string();
    const auto [refused, text] = censorship_call("write_export", Json{{"path", path}, {"contents", "a.org"}});
    EXPECT_TRUE(refused);
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto save_dialog = [path](std::string_view chosen, bool writing) { return writing && chosen == path; };
    EXPECT_FALSE(censorship_call("write_export", Json{{"path", path}, {"contents", "a.org"}}, save_dialog).first);
    EXPECT_TRUE(censorship_call("read_import", Json{{"path", path}}, save_dialog).first);
    const auto open_dialog = [path](std::string_view chosen, bool writing) { return !writing && chosen == path; };
    EXPECT_EQ(censorship_call("read_import", Json{{"path", path}}, open_dialog), std::pair(false, Json("a.org")));
}

} // namespace
} // namespace vessa::desktop
