// Giving up every capability: the sets read empty afterwards and raw sockets are refused. Giving up
// borrowed ids: a set-user-ID root start becomes its real user, with nothing kept in reserve.
#include "platform/process/capabilities.hpp"

#include <cerrno>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/child_network.hpp"

namespace vessa::platform {
namespace {

TEST(CapabilitiesTest, DroppingAllLeavesNoSetAndNoRawSockets)
{
    // Tests run as root: the sets are full to begin with.
    const auto before = own_capabilities();
    ASSERT_TRUE(before);
    ASSERT_TRUE(before->may_open_raw_sockets());
    const std::string report = testing::run_in_child_network([] {
        if (auto dropped = drop_all_capabilities(); !dropped) {
            return "drop failed: " + std::to_string(dropped.error());
        }
        const auto after = own_capabilities();
        if (!after || after->any() || after->may_open_raw_sockets()) {
            return std::string("capabilities left after the drop");
        }
        const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return std::string("a raw socket opened without CAP_NET_RAW");
        }
        return errno == EPERM ? std::string() : "unexpected errno " + std::to_string(errno);
    });
    EXPECT_EQ(report, "");
}

TEST(CapabilitiesTest, GivingUpBorrowedIdsLeavesOnlyTheRealUserAndGroup)
{
    EXPECT_FALSE(own_ids().borrowed()) << "the tests' own start";
    const std::string report = testing::run_in_child_network([] {
        // What a set-user-ID and set-group-ID root file started by nobody runs with.
        if (::setresgid(65534, 0, 0) != 0 || ::setresuid(65534, 0, 0) != 0) {
            return std::string("cannot take nobody's real ids");
        }
        const ProcessIds borrowed = own_ids();
        if (borrowed != ProcessIds{65534, 0, 0, 65534, 0, 0} || !borrowed.borrowed()) {
            return std::string("the ids do not read as borrowed");
        }
        if (auto given_up = give_up_borrowed_ids(); !given_up) {
            return "giving up failed: " + std::to_string(given_up.error());
        }
        if (own_ids() != ProcessIds{65534, 65534, 65534, 65534, 65534, 65534}) {
            return std::string("ids other than nobody's are left");
        }
        // Leaving user 0 empties the sets as well, so nothing of root's is left to take back.
        const auto left = own_capabilities();
        if (!left || left->any()) {
            return std::string("capabilities left after the ids");
        }
        return ::setresuid(0, 0, 0) == 0 ? std::string("root could be taken back") : std::string();
    });
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace vessa::platform
