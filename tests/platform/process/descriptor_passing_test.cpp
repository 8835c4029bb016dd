// Descriptors handed over a Unix socket: what arrives refers to the same open file, is closed on
// exec, and a message that carries none, too many or nothing at all is an error.
#include "platform/process/descriptor_passing.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vessa::platform {
namespace {

using namespace std::chrono_literals;

struct SocketPair {
    FileDescriptor sender;
    FileDescriptor receiver;

    explicit SocketPair(int type = SOCK_SEQPACKET)
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds), 0);
        sender.reset(fds[0]);
        receiver.reset(fds[1]);
    }
};

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;

    Pipe()
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read_end.reset(fds[0]);
        write_end.reset(fds[1]);
    }
};

TEST(DescriptorPassingTest, ReceivedDescriptorsReachTheSameFilesAndCloseOnExec)
{
    for (const int type : {SOCK_SEQPACKET, SOCK_STREAM, SOCK_DGRAM}) {
        SCOPED_TRACE(type);
        SocketPair pair(type);
        Pipe first;
        Pipe second;
        const std::array<int, 2> sent{first.write_end.get(), second.read_end.get()};
        ASSERT_TRUE(send_descriptors(pair.sender.get(), sent));
        // The sender's own copies may go: the receiver holds the files open.
        first.write_end.reset();
        second.read_end.reset();

        auto received = receive_descriptors(pair.receiver.get(), 5s);
        ASSERT_TRUE(received) << std::strerror(received.error());
        ASSERT_EQ(received->size(), 2U);
        for (const auto& fd : *received) {
            EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
        }
        ASSERT_EQ(::write((*received)[0].get(), "a", 1), 1);
        char got = 0;
        ASSERT_EQ(::read(first.read_end.get(), &got, 1), 1);
        EXPECT_EQ(got, 'a');
        ASSERT_EQ(::write(second.write_end.get(), "b", 1), 1);
        ASSERT_EQ(::read((*received)[1].get(), &got, 1), 1);
        EXPECT_EQ(got, 'b');
    }
}

TEST(DescriptorPassingTest, FaultyMessagesAndSilenceAreErrors)
{
    Pipe pipe;
    {
        SocketPair pair;
        EXPECT_EQ(send_descriptors(pair.sender.get(), {}).error(), EINVAL);
        const std::array<int, max_passed_descriptors + 1> too_many{};
        EXPECT_EQ(send_descriptors(pair.sender.get(), too_many).error(), EINVAL);
        EXPECT_EQ(receive_descriptors(pair.receiver.get(), 50ms).error(), ETIMEDOUT);
    }
    {
        // A byte without descriptors.
        SocketPair pair;
        ASSERT_EQ(::send(pair.sender.get(), "x", 1, 0), 1);
        EXPECT_EQ(receive_descriptors(pair.receiver.get(), 5s).error(), EBADMSG);
    }
    {
        // The sender ended without a word.
        SocketPair pair;
        pair.sender.reset();
        EXPECT_EQ(receive_descriptors(pair.receiver.get(), 5s).error(), ECONNRESET);
    }
    {
        // More descriptors than a message may carry: the kernel cuts them, and the rest is refused.
        SocketPair pair;
        std::array<int, max_passed_descriptors + 2> many{};
        many.fill(pipe.read_end.get());
        char marker = 0;
        iovec vector{&marker, 1};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof many)> control{};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        cmsghdr* message = CMSG_FIRSTHDR(&header);
        message->cmsg_level = SOL_SOCKET;
        message->cmsg_type = SCM_RIGHTS;
        message->cmsg_len = CMSG_LEN(sizeof many);
        std::memcpy(CMSG_DATA(message), many.data(), sizeof many);
        ASSERT_EQ(::sendmsg(pair.sender.get(), &header, 0), 1);
        EXPECT_EQ(receive_descriptors(pair.receiver.get(), 5s).error(), EMSGSIZE);
    }
}

} // namespace
} // namespace vessa::platform
