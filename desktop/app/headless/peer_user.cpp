#include "desktop/app/headless/peer_user.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "platform/base/file_descriptor.hpp"

namespace vessa::platform::headless {

std::optional<std::uint32_t> parse_peer_user(std::span<const std::uint8_t> answer)
{
    nlmsghdr header{};
    if (answer.size() < sizeof(header)) {
        return std::nullopt;
    }
    std::memcpy(&header, answer.data(), sizeof(header));
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len > answer.size() ||
        header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        return std::nullopt;
    }
    inet_diag_msg record{};
    std::memcpy(&record, answer.data() + NLMSG_HDRLEN, sizeof(record));
    return record.idiag_uid;
}

std::expected<std::uint32_t, std::string> peer_user(
    const boost::asio::ip::tcp::endpoint& client, const boost::asio::ip::tcp::endpoint& server)
{
    if (!client.address().is_v4() || !server.address().is_v4()) {
        return std::unexpected("not an IPv4 connection");
    }
    FileDescriptor socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (socket.get() < 0) {
        return std::unexpected(std::string("sock_diag socket: ") + std::strerror(errno));
    }
    // The kernel answers a lookup at once; the limit only guards against a wait that never ends.
    const timeval limit{.tv_sec = 1, .tv_usec = 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));

    // One socket looked up by its four addresses, from the client's side: its own end is the
    // source, ours the destination.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    request.body.id.idiag_sport = htons(client.port());
    request.body.id.idiag_dport = htons(server.port());
    const auto source = client.address().to_v4().to_bytes();
    const auto destination = server.address().to_v4().to_bytes();
    std::memcpy(&request.body.id.idiag_src[0], source.data(), source.size());
    std::memcpy(&request.body.id.idiag_dst[0], destination.data(), destination.size());
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof(kernel)) < 0) {
        return std::unexpected(std::string("sock_diag request: ") + std::strerror(errno));
    }
    std::array<std::uint8_t, 1024> buffer{};
    ssize_t received = -1;
    do {
        received = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        return std::unexpected(std::string("sock_diag answer: ") + std::strerror(errno));
    }
    auto user = parse_peer_user(std::span(buffer.data(), static_cast<std::size_t>(received)));
    if (!user) {
        return std::unexpected("sock_diag answer: no such connection");
    }
    return *user;
}

} // namespace vessa::platform::headless
