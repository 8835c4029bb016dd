#include "core/gameservers/game_servers.hpp"

#include "platform/base/random.hpp"
#include "core/ping/probes.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/run_all.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::gameservers {

namespace {

namespace asio = boost::asio;

// Runs `sql` with the optional text bound to ?1 and turns each row into JSON with `row_json`.
template <class RowJson>
std::expected<json::Json, std::string> query_rows(state::EngineState& state, std::string_view sql,
    const std::string* parameter, RowJson row_json)
{
    auto db = state.game_db->lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    auto query = (*db)->prepare(sql);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    if (parameter != nullptr) {
        query->bind(1, std::string_view(*parameter));
    }
    json::Json rows = json::Json::array();
    for (;;) {
        auto row = query->step();
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        if (!*row) {
            return rows;
        }
        auto value = row_json(*query);
        if (!value) {
            return std::unexpected(std::move(value.error()));
        }
        rows.push_back(std::move(*value));
    }
}

bool columns_are(const storage::Statement& row, std::initializer_list<storage::ColumnType> types)
{
    int column = 0;
    for (const auto type : types) {
        if (row.column_type(column++) != type) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view kUnexpectedColumn = "unexpected column type in game_servers";

} // namespace

std::expected<json::Json, std::string> list_games(std::shared_ptr<state::EngineState> state)
{
    using storage::ColumnType;
    return query_rows(*state, "SELECT DISTINCT game_slug, game_name FROM game_servers ORDER BY game_name", nullptr,
        [](const storage::Statement& row) -> std::expected<json::Json, std::string> {
            if (!columns_are(row, {ColumnType::text, ColumnType::text})) {
                return std::unexpected(std::string(kUnexpectedColumn));
            }
            json::Json game = json::Json::object();
            game["slug"] = row.column_text(0);
            game["name"] = row.column_text(1);
            return game;
        });
}

std::expected<json::Json, std::string> list_game_servers(std::shared_ptr<state::EngineState> state,
    std::string game_slug)
{
    using storage::ColumnType;
    return query_rows(*state,
        "SELECT id, game_slug, region_group, label, address FROM game_servers WHERE game_slug = ?1 ORDER BY sort_order",
        &game_slug, [](const storage::Statement& row) -> std::expected<json::Json, std::string> {
            if (!columns_are(row, {ColumnType::integer, ColumnType::text, ColumnType::text, ColumnType::text,
                    ColumnType::text})) {
                return std::unexpected(std::string(kUnexpectedColumn));
            }
            json::Json server = json::Json::object();
            server["id"] = row.column_int64(0);
            server["gameSlug"] = row.column_text(1);
            server["regionGroup"] = row.column_text(2);
            server["label"] = row.column_text(3);
            server["address"] = row.column_text(4);
            return server;
        });
}

asio::awaitable<std::optional<double>> ping_game_server(std::shared_ptr<state::EngineState> state, std::string address,
    std::uint16_t identifier, std::chrono::milliseconds echo_wait)
{
    const auto resolved = co_await resolve_host(state->resolve_cache, address);
    if (!resolved) {
        co_return std::nullopt;
    }
    // The echo takes the clients by reference: they live in this frame (g++ 12 ends a temporary
    // inside a co_await expression too early).
    const IcmpClients clients{state->icmp_v4, state->icmp_v6};
    const auto latency = co_await icmp_ping(clients, *resolved, identifier, 1, echo_wait);
    co_return latency;
}

asio::awaitable<Result<json::Json>> ping_game_servers(std::shared_ptr<state::EngineState> state,
    std::vector<std::string> addresses)
{
    return ping_game_servers_waiting(std::move(state), std::move(addresses), quick_ping_timeout);
}

asio::awaitable<Result<json::Json>> ping_game_servers_waiting(std::shared_ptr<state::EngineState> state,
    std::vector<std::string> addresses, std::chrono::milliseconds echo_wait)
{
    if (addresses.size() > kMaxPingAddresses) {
        co_return std::unexpected(VessaError::too_many_addresses(kMaxPingAddresses));
    }
    const std::uint16_t base = random_u16();
    std::vector<asio::awaitable<std::optional<double>>> pings;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        pings.push_back(ping_game_server(state, addresses[i], static_cast<std::uint16_t>(base + i), echo_wait));
    }
    const auto latencies = co_await run_all(std::move(pings));
    json::Json results = json::Json::array();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        json::Json result = json::Json::object();
        result["address"] = addresses[i];
        json::put_nullable(result, "latencyMs", latencies[i]);
        results.push_back(std::move(result));
    }
    co_return results;
}

} // namespace vessa::gameservers
