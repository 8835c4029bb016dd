// Building the engine state at start: the two databases, the settings file and the pieces that
// talk to the system (ICMP clients, the system-information reader, the GPU sampler).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/net/network_interface.hpp"
#include "core/state/engine_state.hpp"
#include "core/storage/locked_database.hpp"

namespace vessa::desktop {

// history.sqlite in `folder`, with its schema, behind its lock; left-open long-run sessions are
// closed (the outcome of that is ignored). The error is the database library's text.
std::expected<std::unique_ptr<storage::LockedDatabase>, std::string> open_history_db(const std::filesystem::path& folder);

// game_servers.sqlite in `folder`, with its schema, behind its lock, its built-in rows rewritten.
std::expected<std::unique_ptr<storage::LockedDatabase>, std::string> open_game_db(const std::filesystem::path& folder);

// How the system-facing parts are made. Each maker may be empty; a maker that returns null (the
// system refused, e.g. no permission for ICMP sockets) leaves its part absent.
struct SystemParts {
    std::function<std::shared_ptr<IcmpClient>()> make_icmp_v4;
    std::function<std::shared_ptr<IcmpClient>()> make_icmp_v6;
    std::function<std::shared_ptr<system::SystemInfoReader>()> make_system_info;
    // Starts the GPU sampler thread with its own reference to the slot.
    std::function<void(std::shared_ptr<state::GpuSampleSlot>)> start_gpu_sampler;
};

// Reads the settings file (the defaults for any problem) and assembles the state. Never fails.
boost::asio::awaitable<std::shared_ptr<state::EngineState>> load_engine_state(net::NetworkInterfaceInfo network_interface,
    std::unique_ptr<storage::LockedDatabase> history_db, std::unique_ptr<storage::LockedDatabase> game_db,
    SystemParts system_parts);

} // namespace vessa::desktop
