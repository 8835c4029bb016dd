#include "tests/support/headless_bridge.hpp"

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>


namespace vessa::test {

namespace asio = boost::asio;
using json::Json;

HeadlessBridge::HeadlessBridge(const std::string& port, const std::string& token)
{
    asio::ip::tcp::resolver resolver(io_);
    asio::connect(socket_.next_layer(), resolver.resolve("127.0.0.1", port));
    socket_.handshake("127.0.0.1:" + port, "/__vessa__/socket?label=main&token=" + token);
}

Json HeadlessBridge::read_message()
{
    boost::beast::flat_buffer buffer;
    socket_.read(buffer);
    return Json::parse(boost::beast::buffers_to_string(buffer.data()));
}

Json HeadlessBridge::call(const std::string& command, Json arguments)
{
    const auto id = ++last_id_;
    Json message = {{"id", id}, {"cmd", command}, {"args", std::move(arguments)}};
    socket_.write(asio::buffer(json::compact(message)));
    for (;;) {
        Json reply = read_message();
        if (reply.value("kind", "") == "reply" && reply["id"] == id) {
            return reply;
        }
        if (reply.value("kind", "") == "event") {
            events_.push_back(std::move(reply));
        }
    }
}

std::optional<Json> HeadlessBridge::next_event(const std::string& name)
{
    for (;;) {
        for (auto at = events_.begin(); at != events_.end(); ++at) {
            if ((*at)["event"] == name) {
                Json found = std::move(*at);
                events_.erase(at);
                return found;
            }
        }
        try {
            Json message = read_message();
            if (message.value("kind", "") == "event") {
                events_.push_back(std::move(message));
            }
        } catch (const boost::system::system_error&) {
            return std::nullopt;
        }
    }
}

} // namespace vessa::test
