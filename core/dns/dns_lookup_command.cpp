#include "core/dns/dns_lookup_command.hpp"

#include "core/common/clock.hpp"
#include "core/dns/lookup_dns_records.hpp"
#include "core/state/engine_state.hpp"
#include "core/toolruns/save_tool_run.hpp"

namespace vessa {

json::SortedJson dns_lookup_summary(const DnsLookupResult& result)
{
    json::SortedJson records = json::SortedJson::array();
    for (const auto& record : result.records) {
        records.push_back(json::sorted(record.to_json()));
    }
    json::SortedJson summary = json::SortedJson::object();
    summary["records"] = std::move(records);
    return summary;
}

boost::asio::awaitable<Result<DnsLookupResult>> tools_dns_lookup(std::shared_ptr<state::EngineState> state,
    std::string host)
{
    const std::uint64_t started = now_unix_ms();
    auto result = co_await lookup_dns_records(host, {});
    if (!result) {
        co_return result;
    }
    if (state && state->history_db) {
        const ToolRunRow row{"dnsLookup", host, std::nullopt, started, now_unix_ms(), false};
        // The lookup's answer stands whether or not the row could be stored.
        (void)save_tool_run(*state->history_db, row, dns_lookup_summary(*result));
    }
    co_return result;
}

} // namespace vessa
