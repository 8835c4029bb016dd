#include "core/mtr/rdns.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/dns/lookup_dns_records.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/runtime.hpp"

namespace vessa::mtr {

HopAddressQueue::HopAddressQueue(const boost::asio::any_io_executor& executor) : signal_(executor, 1) {}

void HopAddressQueue::push(Ipv4Address address)
{
    {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        pending_.push_back(address);
    }
    // A full slot already holds a wake-up the reader has not taken.
    (void)signal_.try_send(boost::system::error_code{});
}

void HopAddressQueue::close()
{
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        pending_.clear();
    }
    (void)signal_.try_send(boost::system::error_code{});
}

boost::asio::awaitable<std::optional<Ipv4Address>> HopAddressQueue::next()
{
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (closed_) {
                co_return std::nullopt;
            }
            if (!pending_.empty()) {
                const Ipv4Address address = pending_.front();
                pending_.pop_front();
                co_return address;
            }
        }
        co_await signal_.async_receive(boost::asio::use_awaitable);
    }
}

std::optional<std::string> name_from_ptr_value(std::string value)
{
    while (!value.empty() && value.back() == '.') {
        value.pop_back();
    }
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

boost::asio::awaitable<void> mtr_rdns_task(std::shared_ptr<HopAddressQueue> queue, std::shared_ptr<RdnsNames> names)
{
    const auto executor = co_await boost::asio::this_coro::executor;
    for (;;) {
        const std::optional<Ipv4Address> address = co_await queue->next();
        if (!address) {
            co_return;
        }
        spawn_detached(executor, mtr_rdns_lookup(*address, names), "mtr reverse lookup");
    }
}

boost::asio::awaitable<void> mtr_rdns_lookup(Ipv4Address address, std::shared_ptr<RdnsNames> names)
{
    // The same question the DNS lookup tool asks for an address (PTR through the system resolver),
    // asked in one blocking job so that the time limit really lets go of a resolver that hangs.
    auto job = [address]() -> std::optional<std::string> {
        const std::string query_name = reverse_lookup_name(IpAddress(address));
        const auto records = query_records(system_resolver().servers(), query_name, QueryType{"PTR", LDNS_RR_TYPE_PTR});
        if (!records || records->empty()) {
            return std::nullopt;
        }
        return name_from_ptr_value(records->front().value);
    };
    std::optional<std::string> name;
    try {
        auto found = co_await run_blocking_with_limit(kReverseLookupLimit, std::move(job));
        if (found) {
            name = std::move(*found);
        }
    } catch (const std::exception&) {
        // A lookup that fails leaves the hop without a name.
    }
    names->with([&](RdnsNameMap& map) { map[address] = name; });
}

} // namespace vessa::mtr
