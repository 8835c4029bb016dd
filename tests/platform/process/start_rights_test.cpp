// What the program does about the rights it was started with: an ordinary user's start with any
// capability, and a set-user-ID or set-group-ID start, end with a message that names the file and
// the command that removes its grant or its mode bit.
#include "platform/process/start_rights.hpp"

#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/process/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::platform {
namespace {

constexpr std::uint64_t net_raw = std::uint64_t{1} << 13;
constexpr std::uint64_t all_capabilities = ~std::uint64_t{0};

// Real, effective and saved user, then group.
constexpr ProcessIds ordinary_user{1000, 1000, 1000, 1000, 1000, 1000};
constexpr ProcessIds root_user{0, 0, 0, 0, 0, 0};
// A set-user-ID root file started by user 1000: the kernel grants every capability with it.
constexpr ProcessIds set_user_id_root{1000, 0, 0, 1000, 1000, 1000};

TEST(StartRightsTest, CapabilitiesOfAnOrdinaryUserAndBorrowedIdsEndTheStart)
{
    const struct {
        const char* name;
        ProcessIds ids;
        CapabilitySets sets;
        StartRights expected;
    } cases[] = {
        {"an ordinary start", ordinary_user, {}, StartRights::none},
        {"a granted file", ordinary_user, {.effective = net_raw, .permitted = net_raw}, StartRights::granted},
        // Permitted but not effective (a grant without "e", or a thread that lowered its effective set).
        {"permitted only", ordinary_user, {.permitted = net_raw}, StartRights::granted},
        {"inheritable only", ordinary_user, {.inheritable = net_raw}, StartRights::inheritable_only},
        {"root", root_user, {}, StartRights::root},
        {"root with every capability", root_user, {.effective = all_capabilities, .permitted = all_capabilities},
            StartRights::root},
        {"set-user-ID root", set_user_id_root, {.effective = all_capabilities, .permitted = all_capabilities},
            StartRights::borrowed_ids},
        // With its capabilities already emptied, the ids still are root's.
        {"set-user-ID root without capabilities", set_user_id_root, {}, StartRights::borrowed_ids},
        {"set-user-ID another user", {1000, 1001, 1001, 1000, 1000, 1000}, {}, StartRights::borrowed_ids},
        {"set-group-ID", {1000, 1000, 1000, 1000, 0, 0}, {}, StartRights::borrowed_ids},
        // Root's identity kept in reserve, to be taken back at any moment.
        {"a saved root user", {1000, 1000, 0, 1000, 1000, 1000}, {}, StartRights::borrowed_ids},
        {"a saved root group", {1000, 1000, 1000, 1000, 1000, 0}, {}, StartRights::borrowed_ids},
        // Root running a file set-user-ID to another user.
        {"root set-user-ID to nobody", {0, 65534, 65534, 0, 0, 0}, {}, StartRights::borrowed_ids},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(start_rights_of(entry.ids, entry.sets), entry.expected) << entry.name;
    }
}

TEST(StartRightsTest, TheMessageNamesTheFileAndHowToRemoveItsGrant)
{
    const CapabilitySets granted{.effective = net_raw, .permitted = net_raw};
    const std::string file = granted_start_message("/opt/vessa/bin/vessa", true, granted,
        "/opt/vessa/libexec/vessa/vessa-icmp-helper");
    EXPECT_EQ(file,
        "Vessa stops: its program file /opt/vessa/bin/vessa is granted CAP_NET_RAW. Vessa never runs with a "
        "capability: threads that libraries start before Vessa's own code runs would keep it, and no call can take it "
        "from them. Remove the grant with: sudo setcap -r /opt/vessa/bin/vessa. ICMP echoes need the right only on its "
        "helper, /opt/vessa/libexec/vessa/vessa-icmp-helper (sudo setcap cap_net_raw+ep "
        "/opt/vessa/libexec/vessa/vessa-icmp-helper).");
    const std::string ambient = granted_start_message("/usr/bin/vessa", false,
        CapabilitySets{.effective = 1, .permitted = 1}, "/usr/libexec/vessa/vessa-icmp-helper");
    EXPECT_NE(ambient.find("capability bits 0000000000000001 from the program that started it"), std::string::npos)
        << ambient;
    EXPECT_EQ(ambient.find("setcap -r"), std::string::npos) << ambient;
}

TEST(StartRightsTest, TheMessageForBorrowedIdsNamesTheFileAndHowToRemoveItsBit)
{
    const std::string helper = "/opt/vessa/libexec/vessa/vessa-icmp-helper";
    const std::string set_user_id = borrowed_ids_message("/opt/vessa/bin/vessa", SetIdBits{.user = true},
        set_user_id_root, helper);
    EXPECT_EQ(set_user_id,
        "Vessa stops: its program file /opt/vessa/bin/vessa is set-user-ID, so it runs as user 0 for user 1000. Vessa "
        "runs only with the rights of the user who starts it: GTK and WebKitGTK run in it and load the modules their "
        "environment names. Remove the bit with: sudo chmod u-s,g-s /opt/vessa/bin/vessa. ICMP echoes need the right "
        "only on its helper, /opt/vessa/libexec/vessa/vessa-icmp-helper (sudo setcap cap_net_raw+ep "
        "/opt/vessa/libexec/vessa/vessa-icmp-helper).");
    const std::string both = borrowed_ids_message("/usr/bin/vessa", SetIdBits{.user = true, .group = true},
        ProcessIds{1000, 0, 0, 1000, 50, 50}, helper);
    EXPECT_NE(both.find("is set-user-ID and set-group-ID, so it runs as user 0 for user 1000 and group 50 for group 1000."),
        std::string::npos) << both;
    // No bit on the file: the ids came from the program that started it.
    const std::string handed = borrowed_ids_message("/usr/bin/vessa", SetIdBits{},
        ProcessIds{1000, 1000, 0, 1000, 1000, 1000}, helper);
    EXPECT_NE(handed.find("started with user ids 1000, 1000, 0 and group ids 1000, 1000, 1000 (real, effective, saved) "
                          "from the program that started it."),
        std::string::npos) << handed;
    EXPECT_EQ(handed.find("chmod"), std::string::npos) << handed;
}

TEST(StartRightsTest, AFileGrantIsSeenOnTheFile)
{
    test::TempDir folder;
    const auto granted = folder.path() / "granted";
    const auto plain = folder.path() / "plain";
    for (const auto& file : {granted, plain}) {
        ASSERT_TRUE(run_to_end({"/bin/cp", "/bin/true", file.string()}));
    }
    const auto set = run_to_end({"/usr/sbin/setcap", "cap_net_raw+ep", granted.string()});
    ASSERT_TRUE(set && set->exit_code == 0) << (set ? set->output : set.error());
    EXPECT_TRUE(file_grants_capabilities(granted));
    EXPECT_FALSE(file_grants_capabilities(plain));
    EXPECT_FALSE(file_grants_capabilities(folder.path() / "missing"));

    const struct {
        mode_t mode;
        bool user;
        bool group;
    } modes[] = {{0755, false, false}, {04755, true, false}, {02755, false, true}, {06755, true, true}};
    for (const auto& entry : modes) {
        ASSERT_EQ(::chmod(plain.c_str(), entry.mode), 0);
        const SetIdBits bits = file_set_id_bits(plain);
        EXPECT_EQ(bits.user, entry.user) << std::oct << entry.mode;
        EXPECT_EQ(bits.group, entry.group) << std::oct << entry.mode;
    }
    EXPECT_FALSE(file_set_id_bits(folder.path() / "missing").user);
}

} // namespace
} // namespace vessa::platform
