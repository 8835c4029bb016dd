// Giving up every capability: the sets read empty afterwards and raw sockets are refused.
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

} // namespace
} // namespace vessa::platform
