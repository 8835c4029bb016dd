#include "tests/lab/servers/fake_stun_server.hpp"

#include <boost/asio/buffer.hpp>

namespace vessa::lab {

namespace {

using boost::asio::ip::udp;

constexpr std::uint32_t kCookie = 0x2112A442;

void put16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// An IPv4 address attribute, XORed with the cookie when asked.
void put_address(std::vector<std::uint8_t>& out, unsigned type, const udp::endpoint& endpoint, bool xored)
{
    put16(out, type);
    put16(out, 8);
    out.push_back(0);
    out.push_back(1);
    const std::uint16_t port = endpoint.port();
    put16(out, xored ? port ^ (kCookie >> 16) : port);
    std::uint32_t address = endpoint.address().to_v4().to_uint();
    if (xored) {
        address ^= kCookie;
    }
    put16(out, address >> 16);
    put16(out, address & 0xFFFF);
}

} // namespace

FakeStunServer::FakeStunServer(StunServerSettings settings) : settings_(std::move(settings)) {}

void FakeStunServer::start(boost::asio::io_context& io)
{
    const auto primary = boost::asio::ip::make_address(settings_.address);
    sockets_.push_back(std::make_unique<Socket>(Socket{udp::socket(io, udp::endpoint(primary, settings_.port)), 0, 0, {}}));
    if (settings_.other_address) {
        const auto other = boost::asio::ip::make_address(*settings_.other_address);
        sockets_.push_back(std::make_unique<Socket>(Socket{udp::socket(io, udp::endpoint(primary, settings_.other_port)), 0, 1, {}}));
        sockets_.push_back(std::make_unique<Socket>(Socket{udp::socket(io, udp::endpoint(other, settings_.port)), 1, 0, {}}));
        sockets_.push_back(std::make_unique<Socket>(Socket{udp::socket(io, udp::endpoint(other, settings_.other_port)), 1, 1, {}}));
    }
    for (auto& socket : sockets_) {
        receive(*socket);
    }
}

int FakeStunServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

FakeStunServer::Socket* FakeStunServer::socket_for(int address_index, int port_index)
{
    for (auto& socket : sockets_) {
        if (socket->address_index == address_index && socket->port_index == port_index) {
            return socket.get();
        }
    }
    return nullptr;
}

void FakeStunServer::receive(Socket& socket)
{
    socket.socket.async_receive_from(boost::asio::buffer(socket.buffer), socket.sender,
                                     [this, &socket](auto error, std::size_t size) {
                                         if (error == boost::asio::error::operation_aborted) {
                                             return;
                                         }
                                         if (!error) {
                                             answer(socket, size);
                                         }
                                         receive(socket);
                                     });
}

void FakeStunServer::answer(Socket& from, std::size_t size)
{
    const auto& in = from.buffer;
    if (size < 20 || in[0] != 0x00 || in[1] != 0x01) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        ++requests_;
    }
    bool change_address = false;
    bool change_port = false;
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>((in[2] << 8) | in[3]), size - 20);
    for (std::size_t at = 20; at + 4 <= 20 + length;) {
        const unsigned type = (in[at] << 8) | in[at + 1];
        const std::size_t value_length = static_cast<std::size_t>((in[at + 2] << 8) | in[at + 3]);
        if (type == 0x0003 && value_length == 4 && at + 8 <= size) {
            change_address = (in[at + 7] & 0x04) != 0;
            change_port = (in[at + 7] & 0x02) != 0;
        }
        at += 4 + ((value_length + 3) & ~std::size_t{3});
    }

    Socket* reply_from = &from;
    if (settings_.other_address && !settings_.ignore_change) {
        reply_from = socket_for(change_address ? 1 - from.address_index : from.address_index,
                                change_port ? 1 - from.port_index : from.port_index);
    }
    std::vector<std::uint8_t> out;
    put16(out, 0x0101);
    put16(out, 0); // length, filled below
    out.insert(out.end(), in.begin() + 4, in.begin() + 20);
    put_address(out, 0x0020, from.sender, true);
    if (settings_.other_address) {
        put_address(out, 0x802C, udp::endpoint(boost::asio::ip::make_address(*settings_.other_address), settings_.other_port), false);
    }
    put_address(out, 0x802B, reply_from->socket.local_endpoint(), false);
    const std::size_t body = out.size() - 20;
    out[2] = static_cast<std::uint8_t>(body >> 8);
    out[3] = static_cast<std::uint8_t>(body);
    boost::system::error_code ignored;
    reply_from->socket.send_to(boost::asio::buffer(out), from.sender, 0, ignored);
}

} // namespace vessa::lab
