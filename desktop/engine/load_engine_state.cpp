#include "desktop/engine/load_engine_state.hpp"

#include "core/longrun/open_sessions.hpp"
#include "core/storage/local_databases.hpp"
#include "data/game_servers/builtin_game_servers.hpp"
#include "desktop/engine/settings.hpp"

namespace vessa::desktop {

std::expected<std::unique_ptr<storage::LockedDatabase>, std::string> open_history_db(const std::filesystem::path& folder)
{
    auto connection = storage::open_database(folder, storage::kHistoryFileName, storage::kHistorySchema);
    if (!connection) {
        return std::unexpected(std::move(connection.error()));
    }
    auto db = std::make_unique<storage::LockedDatabase>(std::move(*connection), storage::kHistoryDbPoisoned);
    (void)longrun::close_open_longrun_sessions(*db);
    return db;
}

std::expected<std::unique_ptr<storage::LockedDatabase>, std::string> open_game_db(const std::filesystem::path& folder)
{
    auto connection = storage::open_database(folder, storage::kGameServersFileName, storage::kGameServersSchema);
    if (!connection) {
        return std::unexpected(std::move(connection.error()));
    }
    auto db = std::make_unique<storage::LockedDatabase>(std::move(*connection), storage::kGameDbPoisoned);
    auto guard = db->lock();
    if (!guard) {
        return std::unexpected(std::move(guard.error()));
    }
    // Held across the whole seeding, so nobody reads a half-written list.
    if (auto seeded = storage::seed_game_servers(**guard, data::builtin_game_servers()); !seeded) {
        return std::unexpected(std::move(seeded.error()));
    }
    return db;
}

boost::asio::awaitable<std::shared_ptr<state::EngineState>> load_engine_state(net::NetworkInterfaceInfo network_interface,
    std::unique_ptr<storage::LockedDatabase> history_db, std::unique_ptr<storage::LockedDatabase> game_db,
    SystemParts system_parts)
{
    state::EngineStateInputs inputs;
    inputs.settings = co_await load_settings();
    inputs.network_interface = std::move(network_interface);
    inputs.history_db = std::move(history_db);
    inputs.game_db = std::move(game_db);
    inputs.gpu_sample = std::make_shared<state::GpuSampleSlot>();
    if (system_parts.start_gpu_sampler) {
        system_parts.start_gpu_sampler(inputs.gpu_sample);
    }
    if (system_parts.make_icmp_v4) {
        inputs.icmp_v4 = system_parts.make_icmp_v4();
    }
    if (system_parts.make_icmp_v6) {
        inputs.icmp_v6 = system_parts.make_icmp_v6();
    }
    if (system_parts.make_system_info) {
        inputs.system_info = system_parts.make_system_info();
    }
    co_return state::make_engine_state(std::move(inputs));
}

} // namespace vessa::desktop
