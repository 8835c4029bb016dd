#include "tests/lab/servers/fake_ntp_server.hpp"

#include "core/ntp/ntp_packet.hpp"

namespace vessa::lab {

using boost::asio::ip::udp;

namespace {

void put_u64(std::array<std::uint8_t, 48>& packet, std::size_t at, std::uint64_t value)
{
    for (std::size_t i = 0; i < 8; ++i) {
        packet[at + i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    }
}

ntp::UnixNanos server_now(std::chrono::nanoseconds offset)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() + static_cast<ntp::UnixNanos>(offset.count());
}

} // namespace

FakeNtpServer::FakeNtpServer(std::string address, NtpServerSettings settings)
    : address_(std::move(address)), settings_(settings)
{
}

void FakeNtpServer::start(boost::asio::io_context& io)
{
    socket_.emplace(io, udp::endpoint(boost::asio::ip::make_address(address_), settings_.port));
    receive();
}

void FakeNtpServer::set(NtpServerSettings settings)
{
    const std::lock_guard lock(mutex_);
    settings_ = settings;
}

int FakeNtpServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

void FakeNtpServer::receive()
{
    socket_->async_receive_from(boost::asio::buffer(buffer_), sender_, [this](auto error, std::size_t size) {
        if (error == boost::asio::error::operation_aborted) {
            return;
        }
        if (!error && size >= 48) {
            NtpServerSettings settings;
            int count = 0;
            {
                const std::lock_guard lock(mutex_);
                settings = settings_;
                count = ++requests_;
            }
            const ntp::UnixNanos received = server_now(settings.offset);
            std::array<std::uint8_t, 48> reply{};
            std::uint8_t leap = settings.behaviour == NtpBehaviour::leap_alarm ? 3 : 0;
            reply[0] = static_cast<std::uint8_t>((leap << 6) | (4 << 3) | 4);
            reply[1] = settings.behaviour == NtpBehaviour::kiss_rate ? 0 : settings.stratum;
            if (settings.behaviour == NtpBehaviour::kiss_rate) {
                reply[12] = 'R', reply[13] = 'A', reply[14] = 'T', reply[15] = 'E';
            } else if (settings.stratum >= 2) {
                reply[12] = 192, reply[13] = 0, reply[14] = 2, reply[15] = 123;
            } else {
                reply[12] = 'G', reply[13] = 'P', reply[14] = 'S';
            }
            std::uint64_t origin = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                origin = (origin << 8) | buffer_[40 + i];
            }
            if (settings.behaviour == NtpBehaviour::wrong_origin) {
                origin ^= 0x0000'0001'0000'0000u;
            }
            put_u64(reply, 24, origin);
            put_u64(reply, 32, ntp::unix_to_ntp_timestamp(received));
            put_u64(reply, 40, ntp::unix_to_ntp_timestamp(server_now(settings.offset)));
            std::size_t length = reply.size();
            bool send = true;
            switch (settings.behaviour) {
            case NtpBehaviour::short_packet: length = 20; break;
            case NtpBehaviour::silent: send = false; break;
            case NtpBehaviour::short_then_silent:
                length = 20;
                send = count == 1;
                break;
            default: break;
            }
            if (send) {
                boost::system::error_code ignored;
                socket_->send_to(boost::asio::buffer(reply.data(), length), sender_, 0, ignored);
            }
        }
        receive();
    });
}

} // namespace vessa::lab
