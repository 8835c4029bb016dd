// One row of the program's own game-server list, as the game-server ping window shows it.
#pragma once

#include <string_view>

namespace vessa::storage {

struct BuiltinGameServer {
    std::string_view game_slug;
    std::string_view game_name;
    std::string_view region_group;
    std::string_view label;
    std::string_view address;  // a host name that answers echoes, in the named region
};

} // namespace vessa::storage
