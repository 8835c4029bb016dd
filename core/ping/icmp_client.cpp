#include "core/ping/icmp_client.hpp"

#include <cerrno>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/time_limit.hpp"

namespace vessa {
namespace {

namespace asio = boost::asio;
constexpr int client_buffers = 1 << 20;
constexpr auto send_retry_pause = std::chrono::milliseconds(1);
using ReplyChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, platform::IcmpArrival)>;

std::uint32_t key_of(std::uint16_t identifier, std::uint16_t sequence)
{
    return (static_cast<std::uint32_t>(identifier) << 16) | sequence;
}

} // namespace

struct IcmpClient::Waiter {
    IpAddress destination;
    ReplyChannel channel;

    Waiter(const asio::any_io_executor& executor, IpAddress to)
        : destination(to)
        , channel(executor, 1)
    {
    }
};

std::expected<std::shared_ptr<IcmpClient>, int> IcmpClient::create(const asio::any_io_executor& executor,
    platform::IcmpFamily family, std::optional<platform::IcmpSocketKind> only)
{
    auto socket = platform::IcmpSocket::open(family, only);
    if (!socket) {
        return std::unexpected(socket.error());
    }
    // Every echo of the program goes through these queues; a burst (the monitor's tick, a
    // sweep) must not overflow them while the receiver catches up.
    socket->enlarge_buffers(client_buffers);
    // One read buffer serves the client for its life, so it may as well take any reply whole.
    socket->set_receive_size(65'536);
    std::shared_ptr<IcmpClient> client(new IcmpClient(executor, std::move(*socket)));
    client->start_receiving();
    return client;
}

IcmpClient::IcmpClient(const asio::any_io_executor& executor, platform::IcmpSocket socket)
    : socket_(std::move(socket))
    , descriptor_(executor, socket_.native_handle())
{
}

IcmpClient::~IcmpClient()
{
    // Every waiting echo holds the client, so none can be waiting now. Entries left in the table
    // belong to echoes whose frames were destroyed without resuming (a runtime torn down in the
    // middle of a round): their channels' pending receives went with the runtime's shutdown, and
    // a send to one would reach a receive that no longer exists. They are dropped unsignalled.
    {
        std::lock_guard lock(waiters_mutex_);
        closed_ = true;
        waiters_.clear();
    }
    // The socket owns the descriptor; the reactor only lends it.
    boost::system::error_code ignored;
    descriptor_.cancel(ignored);
    descriptor_.release();
}

void IcmpClient::close()
{
    std::map<std::uint32_t, std::shared_ptr<Waiter>> ended;
    {
        std::lock_guard lock(waiters_mutex_);
        closed_ = true;
        ended.swap(waiters_);
    }
    for (auto& [key, waiter] : ended) {
        waiter->channel.try_send(asio::error::operation_aborted, platform::IcmpArrival{});
    }
}

std::size_t IcmpClient::waiting() const
{
    std::lock_guard lock(waiters_mutex_);
    return waiters_.size();
}

void IcmpClient::start_receiving()
{
    descriptor_.async_wait(asio::posix::descriptor_base::wait_read,
        [weak = weak_from_this()](const boost::system::error_code& error) {
            auto self = weak.lock();
            if (error || !self) {
                return;
            }
            self->read_all();
            self->start_receiving();
        });
    // The reactor reports readiness as an edge: a reply that arrived after the last read and
    // before this wait was queued raised its edge too early, so look once more now.
    read_all();
}

void IcmpClient::read_all()
{
    std::lock_guard read_lock(read_mutex_);
    const bool has_error_queue = socket_.kind() == platform::IcmpSocketKind::datagram;
    for (bool error_queue : {true, false}) {
        if (error_queue && !has_error_queue) {
            continue;
        }
        for (;;) {
            platform::ReceiveResult received = socket_.receive(error_queue);
            if (received.status == platform::ReceiveStatus::empty) {
                break;
            }
            const platform::IcmpMessage& message = received.arrival.message;
            // The helper's word that a brokered echo was never sent ends its wait at once.
            const bool not_sent = received.arrival.kind == platform::ArrivalKind::not_sent;
            if (received.status != platform::ReceiveStatus::arrived || (!message.is_echo_reply() && !not_sent)) {
                continue;
            }
            std::shared_ptr<Waiter> waiter;
            {
                std::lock_guard lock(waiters_mutex_);
                const auto found = waiters_.find(key_of(message.identifier, message.sequence));
                if (found == waiters_.end()) {
                    continue;
                }
                const auto& from = not_sent ? message.quoted_destination : message.source;
                if ((!not_sent || from) && from != found->second->destination) {
                    continue;
                }
                waiter = std::move(found->second);
                waiters_.erase(found);
            }
            waiter->channel.try_send(boost::system::error_code{}, std::move(received.arrival));
        }
    }
}

asio::awaitable<std::expected<IcmpClientReply, IcmpClientError>> IcmpClient::ping(IpAddress destination,
    std::uint16_t identifier, std::uint16_t sequence, std::span<const std::byte> payload,
    std::chrono::nanoseconds timeout)
{
    const auto self = shared_from_this();
    const auto executor = co_await asio::this_coro::executor;
    if (socket_.kind() == platform::IcmpSocketKind::datagram) {
        identifier = socket_.bound_identifier();
    }
    auto waiter = std::make_shared<Waiter>(executor, destination);
    std::uint32_t key = 0;
    {
        std::lock_guard lock(waiters_mutex_);
        if (closed_) {
            co_return std::unexpected(IcmpClientError::closed);
        }
        if (waiters_.size() >= 0xffff) {
            co_return std::unexpected(IcmpClientError::send_failed);
        }
        while (waiters_.contains(key_of(identifier, sequence))) {
            ++sequence;
        }
        key = key_of(identifier, sequence);
        waiters_.emplace(key, waiter);
    }
    const auto forget = [&] {
        std::lock_guard lock(waiters_mutex_);
        const auto found = waiters_.find(key);
        if (found != waiters_.end() && found->second == waiter) {
            waiters_.erase(found);
        }
    };

    const auto family = destination.is_v4() ? platform::IcmpFamily::v4 : platform::IcmpFamily::v6;
    const auto request = build_echo_request(family, identifier, sequence, payload);
    // A full send queue (a burst of echoes on a busy machine) empties within moments: try again
    // until the echo's time is up rather than report a failure the network never saw.
    const Instant deadline = MonotonicClock::now() + timeout;
    auto sent_wall = std::chrono::system_clock::now();
    Instant sent = MonotonicClock::now();
    for (;;) {
        const auto answer_wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - MonotonicClock::now());
        const auto result = family == socket_.family() ? socket_.send_to(destination, request, answer_wait)
                                                       : std::expected<void, int>(std::unexpected(EAFNOSUPPORT));
        if (result) {
            break;
        }
        if ((result.error() != EAGAIN && result.error() != ENOBUFS) || MonotonicClock::now() + send_retry_pause >= deadline) {
            forget();
            co_return std::unexpected(IcmpClientError::send_failed);
        }
        asio::steady_timer pause(executor, send_retry_pause);
        co_await pause.async_wait(asio::use_awaitable);
        sent_wall = std::chrono::system_clock::now();
        sent = MonotonicClock::now();
    }

    auto outcome = co_await with_time_limit(deadline - MonotonicClock::now(),
        waiter->channel.async_receive(asio::as_tuple(asio::use_awaitable)));
    forget();
    if (!outcome) {
        co_return std::unexpected(IcmpClientError::timeout);
    }
    auto& [error, arrival] = *outcome;
    if (error) {
        co_return std::unexpected(IcmpClientError::closed);
    }
    if (arrival.kind == platform::ArrivalKind::not_sent) {
        co_return std::unexpected(IcmpClientError::send_failed);
    }
    co_return IcmpClientReply{round_trip_ms(arrival, sent_wall, sent), *arrival.message.source,
        arrival.message.data_size, arrival.message.ttl};
}

} // namespace vessa
