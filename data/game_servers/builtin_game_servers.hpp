// The 93 built-in game-server rows, grouped by game, in their fixed order.
#pragma once

#include <span>

#include "core/storage/builtin_game_server.hpp"

namespace vessa::data {

std::span<const storage::BuiltinGameServer> builtin_game_servers();

} // namespace vessa::data
