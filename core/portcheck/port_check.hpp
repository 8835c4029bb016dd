// tools_port_check: which of a few TCP ports of one host accept a connection, and how fast. Every
// port is tried at once under the same 2 s limit; the run is kept in the tool history.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/common/error.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::portcheck {

inline constexpr std::size_t kMaxCheckedPorts = 32;
inline constexpr std::chrono::seconds kConnectLimit{2};

// One port the page asks about. Port 0 names no service and no connection can be made to it, so
// it is refused when the arguments are read, like a number past 65,535.
struct CheckedPort {
    std::uint16_t number = 0;

    static json::Decoded<CheckedPort> from_json(const json::Json& value);
};

struct PortCheckResult {
    std::uint16_t port = 0;
    bool open = false;
    std::optional<double> rttMs; // only when open

    // port, open, rttMs (left out when absent).
    json::Json to_json() const;
    friend bool operator==(const PortCheckResult&, const PortCheckResult&) = default;
};

// The connect attempts alone: one result per port, sorted by port (equal ports keep their order).
boost::asio::awaitable<std::vector<PortCheckResult>> check_ports(IpAddress address, std::vector<std::uint16_t> ports);

// The command: checks the list, resolves the host through the engine's cache, tries every port and
// saves the run as tool "portCheck" (a failed save is ignored).
boost::asio::awaitable<Result<json::Json>> tools_port_check(std::shared_ptr<state::EngineState> state,
    std::string host, std::vector<CheckedPort> ports);

} // namespace vessa::portcheck
