#include "tests/lab/servers/mdns_responder.hpp"

#include <boost/asio/ip/multicast.hpp>

#include "core/mdns/dns_message.hpp"

namespace vessa::lab {

using boost::asio::ip::udp;

namespace {

std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// One resource record with uncompressed names.
void put_record(std::vector<std::uint8_t>& out, const std::string& name, std::uint16_t type,
    const std::vector<std::uint8_t>& data)
{
    mdns::encode_dns_name(name, out);
    put_u16(out, type);
    put_u16(out, 0x0001);
    out.insert(out.end(), {0, 0, 0, 120});
    put_u16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> name_data(const std::string& name)
{
    std::vector<std::uint8_t> data;
    mdns::encode_dns_name(name, data);
    return data;
}

} // namespace

MdnsResponder::MdnsResponder(std::string address, std::string host_name, std::vector<MdnsService> services)
    : address_(std::move(address)), host_name_(std::move(host_name)), services_(std::move(services))
{
}

void MdnsResponder::start(boost::asio::io_context& io)
{
    const auto own = boost::asio::ip::make_address_v4(address_);
    socket_.emplace(io, udp::v4());
    socket_->set_option(udp::socket::reuse_address(true));
    socket_->bind(udp::endpoint(boost::asio::ip::address_v4::any(), 5353));
    socket_->set_option(boost::asio::ip::multicast::join_group(boost::asio::ip::make_address_v4("224.0.0.251"), own));
    receive();
}

std::vector<std::string> MdnsResponder::questions() const
{
    const std::lock_guard lock(mutex_);
    return questions_;
}

std::vector<std::uint8_t> MdnsResponder::answer(std::uint16_t id,
    const std::vector<std::pair<std::string, std::uint16_t>>& asked) const
{
    std::vector<std::uint8_t> records;
    std::uint16_t count = 0;
    const auto add = [&](const std::string& name, std::uint16_t type, const std::vector<std::uint8_t>& data) {
        put_record(records, name, type, data);
        ++count;
    };
    for (const auto& [name, type] : asked) {
        const std::string wanted = lower(name);
        for (const auto& service : services_) {
            const std::string type_name = service.type + ".local";
            const std::string instance_name = service.instance + "." + type_name;
            if (wanted == "_services._dns-sd._udp.local" && type == mdns::kTypePtr) {
                add("_services._dns-sd._udp.local", mdns::kTypePtr, name_data(type_name));
            } else if (wanted == lower(type_name) && type == mdns::kTypePtr) {
                add(type_name, mdns::kTypePtr, name_data(instance_name));
            } else if (wanted == lower(instance_name) && type == mdns::kTypeSrv) {
                std::vector<std::uint8_t> data = {0, 0, 0, 0};
                put_u16(data, service.port);
                mdns::encode_dns_name(host_name_ + ".local", data);
                add(instance_name, mdns::kTypeSrv, data);
                const auto octets = boost::asio::ip::make_address_v4(address_).to_bytes();
                add(host_name_ + ".local", mdns::kTypeA, {octets.begin(), octets.end()});
            } else if (wanted == lower(instance_name) && type == mdns::kTypeTxt) {
                std::vector<std::uint8_t> data;
                for (const auto& text : service.txt) {
                    data.push_back(static_cast<std::uint8_t>(text.size()));
                    data.insert(data.end(), text.begin(), text.end());
                }
                add(instance_name, mdns::kTypeTxt, data);
            }
        }
    }
    if (count == 0) {
        return {};
    }
    std::vector<std::uint8_t> message;
    put_u16(message, id);
    put_u16(message, 0x8400);
    put_u16(message, 0);
    put_u16(message, count);
    put_u16(message, 0);
    put_u16(message, 0);
    message.insert(message.end(), records.begin(), records.end());
    return message;
}

void MdnsResponder::receive()
{
    socket_->async_receive_from(boost::asio::buffer(buffer_), sender_, [this](auto error, std::size_t size) {
        if (error == boost::asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            const auto query = mdns::parse_mdns_message(std::span<const std::uint8_t>(buffer_.data(), size));
            if (query && !query->isResponse) {
                std::vector<std::pair<std::string, std::uint16_t>> asked;
                {
                    const std::lock_guard lock(mutex_);
                    for (const auto& question : query->questions) {
                        questions_.push_back(question.name + " " + std::to_string(question.type));
                        asked.emplace_back(question.name, question.type);
                    }
                }
                const auto reply = answer(query->id, asked);
                if (!reply.empty()) {
                    boost::system::error_code ignored;
                    socket_->send_to(boost::asio::buffer(reply), sender_, 0, ignored);
                }
            }
        }
        receive();
    });
}

} // namespace vessa::lab
