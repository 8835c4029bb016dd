#include "core/net/current_interface.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/address_text.hpp"
#include "core/runtime/blocking.hpp"
#include "platform/net/adapter_reader.hpp"

namespace vessa::net {

namespace {

std::string lower_case(std::string_view text)
{
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

} // namespace

std::string interface_type_label(std::string_view type_name)
{
    const auto lowered = lower_case(type_name);
    if (lowered.contains("wifi") || lowered.contains("wireless") || lowered.contains("802.11")) {
        return "Wi-Fi";
    }
    if (lowered.contains("ethernet")) {
        return "Wired LAN";
    }
    return std::string(type_name);
}

NetworkInterfaceInfo interface_info_from(const AdapterSnapshot& snapshot)
{
    const Adapter* adapter = snapshot.default_one();
    if (adapter == nullptr) {
        return NetworkInterfaceInfo{
            .name = "Unknown Interface",
            .description = "Unable to detect network adapter",
            .interface_type = "Unknown",
        };
    }
    NetworkInterfaceInfo info;
    info.name = adapter->friendly_name.empty() ? adapter->system_name : adapter->friendly_name;
    info.description = adapter->description.empty() ? adapter->system_name : adapter->description;
    info.interface_type = interface_type_label(adapter->type_name);
    if (!adapter->ipv4.empty()) {
        info.local_ip = address_text(adapter->ipv4.front().address);
    }
    if (adapter->gateway) {
        info.gateway_ip = address_text(*adapter->gateway);
    }
    return info;
}

NetworkInterfaceInfo current_network_interface()
{
    auto snapshot = platform::read_adapter_snapshot();
    return interface_info_from(snapshot ? *snapshot : AdapterSnapshot{});
}

struct InterfaceSnapshotTask::Slot {
    using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code,
                                                                       std::optional<NetworkInterfaceInfo>)>;
    explicit Slot(const boost::asio::any_io_executor& executor) : channel(executor, 1) {}
    Channel channel;
};

InterfaceSnapshotTask spawn_current_network_interface(const boost::asio::any_io_executor& executor)
{
    auto slot = std::make_shared<InterfaceSnapshotTask::Slot>(executor);
    try {
        post_blocking(executor, [slot] {
            std::optional<NetworkInterfaceInfo> info;
            try {
                info = current_network_interface();
            } catch (const std::exception&) {
                // A job that fails yields no snapshot; the waiter sees none.
            }
            slot->channel.try_send(boost::system::error_code{}, std::move(info));
        });
    } catch (const std::exception&) {
        slot->channel.close();
    }
    return InterfaceSnapshotTask(std::move(slot));
}

boost::asio::awaitable<std::optional<NetworkInterfaceInfo>> await_current_network_interface(
    InterfaceSnapshotTask task)
{
    boost::system::error_code error;
    auto info = co_await task.slot_->channel.async_receive(
        boost::asio::redirect_error(boost::asio::use_awaitable, error));
    if (error) {
        co_return std::nullopt;
    }
    co_return info;
}

} // namespace vessa::net
