// What the program does about the capabilities it was started with: an ordinary user's start
// with any ends with a message that names the file and the command that removes its grant.
#include "platform/process/start_rights.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/process/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::platform {
namespace {

constexpr std::uint64_t net_raw = std::uint64_t{1} << 13;

TEST(StartRightsTest, OnlyPermittedOrEffectiveCapabilitiesOfAnOrdinaryUserEndTheStart)
{
    const struct {
        bool root;
        CapabilitySets sets;
        StartRights expected;
    } cases[] = {
        {false, {}, StartRights::none},
        {false, {.effective = net_raw, .permitted = net_raw}, StartRights::granted},
        // Permitted but not effective (a grant without "e", or a thread that lowered its effective set).
        {false, {.permitted = net_raw}, StartRights::granted},
        {false, {.inheritable = net_raw}, StartRights::inheritable_only},
        {true, {}, StartRights::root},
        {true, {.effective = ~std::uint64_t{0}, .permitted = ~std::uint64_t{0}}, StartRights::root},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(start_rights_of(entry.root, entry.sets), entry.expected)
            << entry.root << " " << entry.sets.effective << " " << entry.sets.permitted << " " << entry.sets.inheritable;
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
}

} // namespace
} // namespace vessa::platform
