// A page's side of the headless program's WebSocket bridge: calls commands as the page does and
// collects the events the program sends meanwhile.
#pragma once

#include <chrono>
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
    // Connects as the window "main"; every read waits at most `read_limit`.
    HeadlessBridge(const std::string& port, const std::string& token,
        std::chrono::seconds read_limit = std::chrono::seconds(60));

    // Sends one call and returns its reply message ({"kind":"reply","ok":...,"value"|"error"}).
    json::Json call(const std::string& command, json::Json arguments = json::Json::object());

    // The next event message named `name` ({"kind":"event","event":...,"payload":...}), received
    // before or after this call; nothing when none arrived in time.
    std::optional<json::Json> next_event(const std::string& name);

private:
    json::Json read_message();

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> socket_{io_};
    std::uint64_t last_id_ = 0;
    std::deque<json::Json> events_;
};

} // namespace vessa::test
