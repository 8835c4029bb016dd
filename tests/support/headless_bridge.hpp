// A page's side of the headless program's WebSocket bridge: calls commands as the page does and
// collects the events the program sends meanwhile.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>

#include "core/json/json.hpp"

namespace vessa::test {

class HeadlessBridge {
public:
    // Connects as the window "main". Reads wait for as long as it takes: a program that stops
    // answering holds the test until the test command's time limit ends it.
    HeadlessBridge(const std::string& port, const std::string& token);

    // Sends one call and returns its reply message ({"kind":"reply","ok":...,"value"|"error"}).
    json::Json call(const std::string& command, json::Json arguments = json::Json::object());

    // The next event message named `name` ({"kind":"event","event":...,"payload":...}), received
    // before or after this call (the page must listen to it); nothing when the connection ends.
    std::optional<json::Json> next_event(const std::string& name);

private:
    json::Json read_message();

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> socket_{io_};
    std::uint64_t last_id_ = 0;
    std::deque<json::Json> events_;
};

} // namespace vessa::test
