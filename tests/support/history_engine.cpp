#include "tests/support/history_engine.hpp"

#include <gtest/gtest.h>

#include "core/ping/probes.hpp"
#include "core/storage/local_databases.hpp"

namespace vessa::test {

std::shared_ptr<state::EngineState> engine_with_history_db(const std::filesystem::path& folder,
    std::optional<boost::asio::any_io_executor> echo_executor, state::EngineStateInputs inputs)
{
    auto connection = storage::open_database(folder, storage::kHistoryFileName, storage::kHistorySchema);
    EXPECT_TRUE(connection) << connection.error();
    if (connection) {
        inputs.history_db = std::make_unique<storage::LockedDatabase>(std::move(*connection), storage::kHistoryDbPoisoned);
    }
    if (echo_executor) {
        const auto clients = create_icmp_clients(*echo_executor);
        inputs.icmp_v4 = clients.v4;
        inputs.icmp_v6 = clients.v6;
    }
    return state::make_engine_state(std::move(inputs));
}

} // namespace vessa::test
