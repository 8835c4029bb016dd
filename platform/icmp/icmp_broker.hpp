// IcmpBroker: the program's side of vessa-icmp-helper, for a process that may open no ICMP socket
// of its own (the system allows no datagram "ping" sockets to its groups and it holds no
// capability). The helper, the only file an administrator grants CAP_NET_RAW, keeps two raw
// sockets for as long as the program runs and sends the echo requests the program asks for; it
// hands out neither sockets nor packets, only answers about its requests (broker_protocol.hpp).
//
// One helper serves the whole process, started when an ICMP socket is first needed. Every
// brokered IcmpSocket is a channel of it: its requests carry the channel's tag, and a thread of
// the broker hands each answer to its channel's own local socket, which the IcmpSocket waits on
// and reads as it would a socket of the kernel's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/base/file_descriptor.hpp"
#include "platform/icmp/broker_protocol.hpp"
#include "platform/icmp/icmp_packet.hpp"

namespace vessa::platform {

inline constexpr std::string_view icmp_helper_name = "vessa-icmp-helper";

// Where the program looks for its helper, never through PATH: installed (the program in a folder
// "bin"), in "libexec/vessa" next to that folder when the helper is there, out of the users' PATH;
// otherwise, as in a build tree, beside the program's own file.
std::filesystem::path icmp_helper_for(const std::filesystem::path& executable);

class IcmpBrokerConnection;

// One IcmpSocket's share of the helper.
class IcmpBrokerChannel {
public:
    IcmpBrokerChannel(std::shared_ptr<IcmpBrokerConnection> connection, std::uint32_t tag, FileDescriptor answers);
    IcmpBrokerChannel(const IcmpBrokerChannel&) = delete;
    IcmpBrokerChannel& operator=(const IcmpBrokerChannel&) = delete;
    ~IcmpBrokerChannel();

    // Readable when an answer waits.
    int native_handle() const { return answers_.get(); }
    // The TTL (hop limit) the system gives packets of `family` that ask for none.
    std::uint8_t default_ttl(IcmpFamily family) const;

    // Asks the helper for `request` under this channel's tag. The error is the errno of the
    // hand-over (the helper's answer about the send comes later, through receive).
    std::expected<void, int> send(broker::EchoRequest request);
    // One answer for this channel, without waiting; nothing when none waits.
    std::optional<broker::Answer> receive();
    // Room for `bytes` of answers waiting to be read.
    void enlarge_queue(int bytes);

private:
    std::shared_ptr<IcmpBrokerConnection> connection_;
    std::uint32_t tag_;
    FileDescriptor answers_;
};

class IcmpBroker {
public:
    // `helper`: the program to start; an empty path starts none.
    explicit IcmpBroker(std::filesystem::path helper);
    IcmpBroker(const IcmpBroker&) = delete;
    IcmpBroker& operator=(const IcmpBroker&) = delete;
    // Closes the program's end: the helper ends, once the last channel is gone too.
    ~IcmpBroker();

    // A channel for echoes of `family`, starting the helper the first time. A helper that failed
    // to start is not started again (it would fail the same way for every echo: not granted, not
    // there), nor one that ended. The error: EPERM without a helper, EAFNOSUPPORT when it has no
    // socket of the family, else the errno that stopped the channel.
    std::expected<std::unique_ptr<IcmpBrokerChannel>, int> open_channel(IcmpFamily family);

    std::size_t helper_runs() const;
    // The running helper's process id (tests look at it).
    std::optional<pid_t> helper_process() const;

private:
    mutable std::mutex mutex_;
    std::filesystem::path helper_;
    std::shared_ptr<IcmpBrokerConnection> connection_;
    bool failed_ = false;
    std::size_t runs_ = 0;
};

// Starts `helper` with no arguments and an empty environment, its end of a socket pair on
// descriptor 3, and waits a few seconds at most for it to say it is ready. The error text says
// why it is not.
std::expected<std::shared_ptr<IcmpBrokerConnection>, std::string> start_icmp_helper(const std::filesystem::path& helper);

// The process's broker, which IcmpSocket::open turns to when the process may open no ICMP socket
// itself. Installed once at start, before any ICMP socket is opened; none is installed at first.
void install_icmp_broker(std::shared_ptr<IcmpBroker> broker);
std::shared_ptr<IcmpBroker> installed_icmp_broker();

} // namespace vessa::platform
