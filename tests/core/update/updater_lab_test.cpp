// The self-update against a lab update service: packages made by dpkg-deb and signed with the real
// minisign tool and a throwaway key made here, served over https from the lab's maker service. A
// good package reaches the install step with progress; every tampered or unsafe offer, and every
// package signed or built for another package, version or architecture, is refused with its
// message and never reaches it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/base/base64.hpp"
#include "core/update/updater.hpp"
#include "platform/update/package_install.hpp"
#include "tests/lab/maker_service_lab.hpp"
#include "tests/support/minisign_tool.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/update_package.hpp"

namespace vessa::update {
namespace {

constexpr const char* kAnswerPath = "/api/vessa/update/linux/amd64/0.9.98";
constexpr const char* kPackagePath = "/pkg/vessa_0.9.99_amd64.deb";

std::string answer(const std::string& version, const std::string& url, std::uint64_t size, const std::string& signature)
{
    return json::Json{{"version", version}, {"url", url}, {"size", size}, {"signature", signature},
        {"notes", "Faster pings"}, {"pub_date", "2026-12-01T00:00:00Z"}}.dump();
}

const PackageIdentity kOffered{"vessa", "0.9.99", "amd64"};

class UpdaterLabTest : public lab::MakerServiceLabTest {
protected:
    void SetUp() override
    {
        MakerServiceLabTest::SetUp();
        key = test::make_minisign_key(folder.path(), "release");
        settings.endpoint_template = std::string(lab::kLabProductOrigin) + "/api/vessa/update/{{target}}/{{arch}}/{{current_version}}";
        settings.public_key_base64 = key.public_base64;
        settings.current_version = "0.9.98";
        settings.arch = "amd64";
        settings.max_package_bytes = 1 << 20;
        settings.temporary_parent = folder.path();
    }

    // The bytes of a package whose control fields are `fields`, with 300,000 bytes of payload.
    std::string package_bytes(const PackageIdentity& fields = kOffered)
    {
        return test::read_whole_file(test::build_update_package(folder.path(), fields, test::update_payload(300'000)));
    }

    // Serves `bytes` as the package and an answer for it with `signature`.
    void serve(const std::string& bytes, const std::string& signature, std::uint64_t size, lab::MakerReply package = {})
    {
        service->set_reply(kAnswerPath,
            lab::json_reply(answer("0.9.99", std::string(lab::kLabProductOrigin) + kPackagePath, size, signature)));
        package.body = package.body.empty() ? bytes : package.body;
        service->set_reply(kPackagePath, std::move(package));
    }

    struct Run {
        std::expected<void, std::string> outcome;
        std::vector<std::string> events;
        std::uint64_t received = 0;
        std::optional<std::string> installed; // the bytes the install step was given
        std::string installed_signature;       // the signature file beside them
        std::optional<PackageIdentity> identity;
        unsigned folder_mode = 0;
    };

    // Checks, then downloads and installs the offer with a stand-in install step.
    Run update()
    {
        return on_client([&] {
            Run run;
            auto offer = check_for_update(settings);
            if (!offer || !*offer) {
                run.outcome = std::unexpected(offer ? std::string("no offer") : offer.error());
                return run;
            }
            DownloadEvents events;
            events.started = [&](std::optional<std::uint64_t> length) {
                run.events.push_back("Started " + (length ? std::to_string(*length) : std::string("-")));
            };
            events.progress = [&](std::uint64_t chunk) { run.received += chunk; };
            events.finished = [&] { run.events.push_back("Finished"); };
            PackageSteps steps{&platform::read_package_fields, [&](const DownloadedPackage& package) {
                run.installed = test::read_whole_file(package.file);
                run.installed_signature = test::read_whole_file(package.signature_file);
                run.identity = package.identity;
                struct stat info {};
                ::stat(package.file.parent_path().c_str(), &info);
                run.folder_mode = info.st_mode & 07777;
                return std::expected<void, std::string>{};
            }};
            run.outcome = download_and_install(settings, **offer, events, steps);
            return run;
        });
    }

    test::TempDir folder;
    test::MinisignKey key;
    UpdaterSettings settings;
};

TEST_F(UpdaterLabTest, AGoodPackageIsDownloadedVerifiedAndInstalled)
{
    const std::string bytes = package_bytes();
    for (const bool legacy : {false, true}) {
        const std::string signature = test::minisign_signature(folder.path(), key, bytes, legacy);
        serve(bytes, signature, bytes.size());
        const Run run = update();
        ASSERT_TRUE(run.outcome) << run.outcome.error();
        EXPECT_EQ(run.events, (std::vector<std::string>{"Started " + std::to_string(bytes.size()), "Finished"}));
        EXPECT_EQ(run.received, bytes.size());
        ASSERT_TRUE(run.installed);
        EXPECT_TRUE(*run.installed == bytes);
        // The root-side installer gets the signature file beside the package and what to expect.
        EXPECT_EQ(run.installed_signature, *decode_base64_strict(signature));
        EXPECT_EQ(run.identity, kOffered);
        EXPECT_EQ(run.folder_mode, 0700U);
    }
    // The service was asked for this program's target, architecture and version, and the private
    // folder is gone afterwards.
    const auto requests = service->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].target, kAnswerPath);
    EXPECT_NE(requests[0].head.find("User-Agent: Vessa/0.9.98 (linux)\r\n"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("vessa-update-")) << entry.path();
    }
}

TEST_F(UpdaterLabTest, TamperedAndUnsafeOffersAreRefused)
{
    const std::string bytes = package_bytes();
    const auto good_for = [&](const std::string& signed_bytes) { return test::minisign_signature(folder.path(), key, signed_bytes); };
    const std::string good = good_for(bytes);
    const test::MinisignKey other = test::make_minisign_key(folder.path(), "other");
    const std::string package = std::string(lab::kLabProductOrigin) + kPackagePath;
    std::string edited = bytes;
    edited[bytes.size() - 1000] ^= 0x20;
    // A signature made for 0.9.98 whose trusted comment was edited to name the offer: the package's
    // signature still holds, the comment's global signature does not.
    std::string comment = *decode_base64_strict(test::minisign_signature(folder.path(), key, bytes, false, "vessa 0.9.98 amd64"));
    comment.replace(comment.find("vessa 0.9.98"), 12, "vessa 0.9.99");
    // Signed by the right key, but for another package, version or architecture, or with the
    // tool's own comment; and packages whose control fields differ from what the signature names.
    const auto signed_as = [&](const std::string& bytes_signed, const std::string& trusted_comment) {
        return test::minisign_signature(folder.path(), key, bytes_signed, false, trusted_comment);
    };
    const std::string older_fields = package_bytes({"vessa", "0.9.98", "amd64"});
    const std::string other_package = package_bytes({"vessa-other", "0.9.99", "amd64"});
    const std::string other_arch = package_bytes({"vessa", "0.9.99", "arm64"});
    const std::string not_a_package = test::update_payload(bytes.size());

    struct Case {
        std::string name;
        std::string answer;
        lab::MakerReply package;
        std::string message;
    };
    const std::string size_text = std::to_string(bytes.size());
    lab::MakerReply truncated;
    truncated.body = bytes.substr(0, 100'000);
    truncated.declared_length = bytes.size();
    lab::MakerReply longer;
    longer.body = bytes + "extra";
    lab::MakerReply longer_undeclared = longer;
    longer_undeclared.close_delimited = true;
    lab::MakerReply missing;
    missing.status = 404;
    missing.body = "no such file";
    const std::vector<Case> cases{
        {"wrong key", answer("0.9.99", package, bytes.size(), test::minisign_signature(folder.path(), other, bytes)), {.body = bytes},
            "refused the update: the package was signed with another key"},
        {"edited package", answer("0.9.99", package, bytes.size(), good), {.body = edited},
            "refused the update: the signature does not match"},
        {"edited trusted comment", answer("0.9.99", package, bytes.size(), encode_base64(comment)), {.body = bytes},
            "refused the update: the signature's trusted comment does not match"},
        {"signed for an older version", answer("0.9.99", package, bytes.size(), signed_as(bytes, "vessa 0.9.98 amd64")),
            {.body = bytes}, "refused the update: the signature is for \"vessa 0.9.98 amd64\", not \"vessa 0.9.99 amd64\""},
        {"signed for another architecture", answer("0.9.99", package, bytes.size(), signed_as(bytes, "vessa 0.9.99 arm64")),
            {.body = bytes}, "refused the update: the signature is for \"vessa 0.9.99 arm64\", not \"vessa 0.9.99 amd64\""},
        {"signed for another package", answer("0.9.99", package, bytes.size(), signed_as(bytes, "vessa-other 0.9.99 amd64")),
            {.body = bytes}, "refused the update: the signature is for \"vessa-other 0.9.99 amd64\""},
        {"the tool's own comment", answer("0.9.99", package, bytes.size(), signed_as(bytes, "timestamp:1765778400\tfile:vessa.deb")),
            {.body = bytes}, "refused the update: the signature is for \"timestamp:1765778400\tfile:vessa.deb\""},
        {"control fields of an older version", answer("0.9.99", package, older_fields.size(), good_for(older_fields)),
            {.body = older_fields}, "refused the update: the package file is vessa 0.9.98 amd64, not vessa 0.9.99 amd64"},
        {"control fields of another package", answer("0.9.99", package, other_package.size(), good_for(other_package)),
            {.body = other_package}, "refused the update: the package file is vessa-other 0.9.99 amd64, not vessa 0.9.99 amd64"},
        {"control fields of another architecture", answer("0.9.99", package, other_arch.size(), good_for(other_arch)),
            {.body = other_arch}, "refused the update: the package file is vessa 0.9.99 arm64, not vessa 0.9.99 amd64"},
        {"not a package", answer("0.9.99", package, not_a_package.size(), good_for(not_a_package)),
            {.body = not_a_package}, "refused the update: dpkg-deb cannot read the package"},
        {"truncated download", answer("0.9.99", package, bytes.size(), good), truncated,
            "the download was cut off after 100000 of " + size_text + " bytes"},
        {"declared larger", answer("0.9.99", package, bytes.size(), good), longer,
            "refused the download: the server sends " + std::to_string(bytes.size() + 5) + " bytes, the update has " + size_text + " bytes"},
        {"larger than declared", answer("0.9.99", package, bytes.size(), good), longer_undeclared,
            "refused the download: it is larger than the update's " + size_text + " bytes"},
        {"over the cap", answer("0.9.99", package, 2 << 20, good), {.body = bytes},
            "refused the update: its size of 2097152 bytes is outside 1 to 1048576 bytes"},
        {"downgrade", answer("0.9.97", package, bytes.size(), good), {.body = bytes},
            "refused the update: version 0.9.97 is older than the running 0.9.98"},
        {"http address", answer("0.9.99", "http://vessa.lab.test/pkg/vessa.deb", bytes.size(), good), {.body = bytes},
            "refused to download the update from an address that is not https: http://vessa.lab.test/pkg/vessa.deb"},
        {"package missing", answer("0.9.99", package, bytes.size(), good), missing,
            "the download answered HTTP 404 Not Found"},
        {"unreadable signature", answer("0.9.99", package, bytes.size(), encode_base64("not a signature")), {.body = bytes},
            "the update's signature is unreadable: not a minisign signature file"},
        {"not an answer", R"({"version":"0.9.99"})", {.body = bytes}, "unexpected update answer: missing field `url`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->set_reply(kAnswerPath, lab::json_reply(c.answer));
        service->set_reply(kPackagePath, c.package);
        const std::size_t downloads = service->request_count(kPackagePath);
        const Run run = update();
        ASSERT_FALSE(run.outcome);
        EXPECT_TRUE(run.outcome.error().starts_with(c.message)) << run.outcome.error();
        EXPECT_FALSE(run.installed);
        // A signature for something else is refused before a byte is downloaded.
        if (c.message.starts_with("refused the update: the signature is for")) {
            EXPECT_EQ(service->request_count(kPackagePath), downloads);
        }
    }
}

TEST_F(UpdaterLabTest, NothingNewerOrNoServiceIsNoUpdate)
{
    service->set_reply(kAnswerPath, lab::MakerReply{.status = 204});
    auto none = on_client([&] { return check_for_update(settings); });
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);

    service->set_reply(kAnswerPath, lab::json_reply(answer("0.9.98", "https://vessa.lab.test/x.deb", 10, "")));
    auto same = on_client([&] { return check_for_update(settings); });
    ASSERT_TRUE(same) << same.error();
    EXPECT_FALSE(*same);

    service->set_reply(kAnswerPath, lab::json_reply("{}", 503));
    auto failed = on_client([&] { return check_for_update(settings); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the update service answered HTTP 503 Service Unavailable");

    const std::size_t asked = service->requests().size();
    settings.endpoint_template.clear();
    auto unconfigured = on_client([&] { return check_for_update(settings); });
    ASSERT_TRUE(unconfigured);
    EXPECT_FALSE(*unconfigured);
    EXPECT_EQ(service->requests().size(), asked);
}

} // namespace
} // namespace vessa::update
