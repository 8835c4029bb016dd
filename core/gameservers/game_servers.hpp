// The game-server ping view's data: the games and their regional endpoints from
// game_servers.sqlite, and one echo to each endpoint the view asks about.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/error.hpp"
#include "core/json/json.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::gameservers {

inline constexpr std::uint32_t kMaxPingAddresses = 64;

// list_games: {slug, name} per game, ordered by name.
std::expected<json::Json, std::string> list_games(std::shared_ptr<state::EngineState> state);

// list_game_servers: {id, gameSlug, regionGroup, label, address} per endpoint of the game, in
// its order; an unknown slug gives an empty list.
std::expected<json::Json, std::string> list_game_servers(std::shared_ptr<state::EngineState> state,
    std::string game_slug);

// Resolves the address (a literal as it is, else through the engine's resolver cache) and sends
// one echo that waits `echo_wait` for its answer: the round trip, or none.
boost::asio::awaitable<std::optional<double>> ping_game_server(std::shared_ptr<state::EngineState> state,
    std::string address, std::uint16_t identifier, std::chrono::milliseconds echo_wait);

// ping_game_servers: every address at once, each echo waiting 900 ms, answered in the given order
// ({address, latencyMs}); more than 64 addresses are refused before anything is sent.
boost::asio::awaitable<Result<json::Json>> ping_game_servers(std::shared_ptr<state::EngineState> state,
    std::vector<std::string> addresses);

// ping_game_servers with each echo waiting `echo_wait`.
boost::asio::awaitable<Result<json::Json>> ping_game_servers_waiting(std::shared_ptr<state::EngineState> state,
    std::vector<std::string> addresses, std::chrono::milliseconds echo_wait);

} // namespace vessa::gameservers
