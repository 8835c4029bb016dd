// The updater's page commands against the lab's update service, as the page calls them: the
// check answers the offer's record, and download_and_install of that record reports "Started",
// "Progress" and "Finished" on the page's channel before the install step gets the package. A
// refused package ends in a failure text and never reaches the install step. One update runs at a
// time, and only the last check's offer is kept.
#include <gtest/gtest.h>

#include "desktop/updater_plugin.hpp"
#include "platform/update/package_install.hpp"
#include "tests/lab/maker_service_lab.hpp"
#include "tests/support/minisign_tool.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"
#include "tests/support/update_package.hpp"

namespace vessa::desktop {
namespace {

using json::Json;

constexpr const char* kAnswerPath = "/api/vessa/update/linux/amd64/0.9.98";
constexpr const char* kPackagePath = "/pkg/vessa_0.9.99_amd64.deb";

class UpdaterPluginLabTest : public lab::MakerServiceLabTest {
protected:
    void SetUp() override
    {
        MakerServiceLabTest::SetUp();
        key = test::make_minisign_key(folder.path(), "release");
        update::UpdaterSettings settings;
        settings.endpoint_template = std::string(lab::kLabProductOrigin) + "/api/vessa/update/{{target}}/{{arch}}/{{current_version}}";
        settings.public_key_base64 = key.public_base64;
        settings.current_version = "0.9.98";
        settings.arch = "amd64";
        settings.temporary_parent = folder.path();
        plugin.emplace(settings, update::PackageSteps{&platform::read_package_fields, [this](const update::DownloadedPackage& package) {
            installed = test::read_whole_file(package.file);
            return std::expected<void, std::string>{};
        }});
    }

    // A package of vessa 0.9.99 for amd64.
    std::string package_bytes()
    {
        return test::read_whole_file(test::build_update_package(folder.path(), {"vessa", "0.9.99", "amd64"}, test::update_payload(4096)));
    }

    // `delay`: before the service answers the check and sends the package.
    void serve(const std::string& bytes, const std::string& signature, std::size_t size, std::chrono::milliseconds delay = {})
    {
        auto answer = lab::json_reply(json::Json{{"version", "0.9.99"},
            {"url", std::string(lab::kLabProductOrigin) + kPackagePath}, {"size", size},
            {"signature", signature}, {"notes", "Faster"}}.dump());
        answer.delay = delay;
        service->set_reply(kAnswerPath, answer);
        service->set_reply(kPackagePath, lab::MakerReply{.body = bytes, .delay = delay});
    }

    // Sends `command` as the page would and waits for its answer.
    std::shared_ptr<test::TestCall> call(const std::string& command, Json arguments)
    {
        auto sent = test::make_call(command, std::move(arguments));
        on_client([&] {
            EXPECT_TRUE(plugin->handle(sent->call));
            EXPECT_TRUE(sent->reply->wait(std::chrono::seconds(30)));
        });
        return sent;
    }

    test::TempDir folder;
    test::MinisignKey key;
    std::optional<UpdaterPlugin> plugin;
    std::optional<std::string> installed;
};

TEST_F(UpdaterPluginLabTest, CheckThenDownloadAndInstallWithProgress)
{
    const std::string bytes = package_bytes();
    serve(bytes, test::minisign_signature(folder.path(), key, bytes), bytes.size());
    const auto checked = call("plugin:updater|check", Json::object());
    ASSERT_FALSE(checked->reply->rejected()) << checked->reply->value().dump();
    const Json record = checked->reply->value();
    EXPECT_EQ(record["currentVersion"], "0.9.98");
    EXPECT_EQ(record["version"], "0.9.99");
    EXPECT_EQ(record["body"], "Faster");
    EXPECT_EQ(record["date"], nullptr);
    EXPECT_EQ(record["rawJson"]["size"], bytes.size());

    const auto done = call("plugin:updater|download_and_install", Json{{"onEvent", "__CHANNEL__:3"}, {"rid", record["rid"]}});
    ASSERT_FALSE(done->reply->rejected()) << done->reply->value().dump();
    const auto messages = done->channels.at(3)->messages();
    ASSERT_GE(messages.size(), 3U);
    EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", bytes.size()}}}}));
    EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i]["event"], "Progress");
        received += messages[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, bytes.size());
    EXPECT_EQ(installed, bytes);

    // An offer is installed once: the same id again is unknown.
    const auto again = call("plugin:updater|download_and_install", Json{{"onEvent", "__CHANNEL__:4"}, {"rid", record["rid"]}});
    EXPECT_TRUE(again->reply->rejected());
}

TEST_F(UpdaterPluginLabTest, ARefusedPackageIsAFailureTextAndNothingIsInstalled)
{
    const std::string bytes = package_bytes();
    std::string edited = bytes;
    edited.back() ^= 1;
    serve(edited, test::minisign_signature(folder.path(), key, bytes), bytes.size());
    const auto checked = call("plugin:updater|check", Json::object());
    ASSERT_FALSE(checked->reply->rejected());
    const auto done = call("plugin:updater|download_and_install",
        Json{{"onEvent", "__CHANNEL__:1"}, {"rid", checked->reply->value()["rid"]}});
    ASSERT_TRUE(done->reply->rejected());
    EXPECT_EQ(done->reply->value(), "refused the update: the signature does not match");
    EXPECT_FALSE(installed);
    for (const auto& message : done->channels.at(1)->messages()) {
        EXPECT_NE(message["event"], "Finished");
    }
    EXPECT_FALSE(plugin->handle(test::make_call("plugin:updater|install", Json::object())->call));
}

TEST_F(UpdaterPluginLabTest, OneUpdateAtATimeAndOnlyTheLastCheckedOfferIsKept)
{
    const std::string bytes = package_bytes();
    serve(bytes, test::minisign_signature(folder.path(), key, bytes), bytes.size(), std::chrono::milliseconds(1500));
    const auto under_way = Json("an update is already under way");
    on_client([&] {
        // A second click while the check waits on the service starts nothing: refused at once.
        const auto first = test::make_call("plugin:updater|check", Json::object());
        const auto second = test::make_call("plugin:updater|check", Json::object());
        EXPECT_TRUE(plugin->handle(first->call));
        EXPECT_TRUE(plugin->handle(second->call));
        ASSERT_TRUE(second->reply->answered());
        EXPECT_TRUE(second->reply->rejected());
        EXPECT_EQ(second->reply->value(), under_way);
        ASSERT_TRUE(first->reply->wait(std::chrono::seconds(30)));
        ASSERT_FALSE(first->reply->rejected()) << first->reply->value().dump();

        // A later check replaces the offer: the earlier one is gone.
        const auto again = test::make_call("plugin:updater|check", Json::object());
        EXPECT_TRUE(plugin->handle(again->call));
        ASSERT_TRUE(again->reply->wait(std::chrono::seconds(30)));
        ASSERT_FALSE(again->reply->rejected()) << again->reply->value().dump();
        const auto stale = test::make_call("plugin:updater|download_and_install",
            Json{{"onEvent", "__CHANNEL__:1"}, {"rid", first->reply->value()["rid"]}});
        EXPECT_TRUE(plugin->handle(stale->call));
        ASSERT_TRUE(stale->reply->answered());
        EXPECT_TRUE(stale->reply->rejected());
        EXPECT_NE(stale->reply->value(), under_way);

        // While the package downloads, neither a check nor a second install starts.
        const auto install = test::make_call("plugin:updater|download_and_install",
            Json{{"onEvent", "__CHANNEL__:2"}, {"rid", again->reply->value()["rid"]}});
        EXPECT_TRUE(plugin->handle(install->call));
        for (const auto& [command, arguments] : {std::pair{"plugin:updater|check", Json::object()},
                 std::pair{"plugin:updater|download_and_install", Json{{"onEvent", "__CHANNEL__:3"}, {"rid", again->reply->value()["rid"]}}}}) {
            const auto meanwhile = test::make_call(command, arguments);
            EXPECT_TRUE(plugin->handle(meanwhile->call));
            ASSERT_TRUE(meanwhile->reply->answered()) << command;
            EXPECT_EQ(meanwhile->reply->value(), under_way) << command;
        }
        ASSERT_TRUE(install->reply->wait(std::chrono::seconds(30)));
        EXPECT_FALSE(install->reply->rejected()) << install->reply->value().dump();
    });
    EXPECT_EQ(installed, bytes);
    EXPECT_EQ(service->request_count(kPackagePath), 1U);
}

} // namespace
} // namespace vessa::desktop
