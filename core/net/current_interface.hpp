// The snapshot of the default adapter (`current_network_interface`): what setup stores in the
// engine state at start and what the diagnosis and the connection information take afresh.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "platform/net/adapter.hpp"
#include "core/net/network_interface.hpp"

namespace vessa::net {

// The interface type the page shows for an adapter type name: "Wi-Fi" for the wireless types,
// "Wired LAN" for the Ethernet ones, else the name as given ("Tunnel", "Ppp", "Wwanpp").
std::string interface_type_label(std::string_view type_name);

// The snapshot of a listing's default adapter, or the "Unknown Interface" placeholder when the
// listing has none.
NetworkInterfaceInfo interface_info_from(const AdapterSnapshot& snapshot);

// Lists the adapters now and describes the default one. Blocking; never fails (a failed listing
// gives the placeholder).
NetworkInterfaceInfo current_network_interface();

// A snapshot being taken on the blocking pool.
class InterfaceSnapshotTask {
public:
    struct Slot;
    explicit InterfaceSnapshotTask(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}

private:
    friend boost::asio::awaitable<std::optional<NetworkInterfaceInfo>> await_current_network_interface(
        InterfaceSnapshotTask task);
    std::shared_ptr<Slot> slot_;
};

// Starts current_network_interface on the blocking pool of the runtime that owns `executor`.
InterfaceSnapshotTask spawn_current_network_interface(const boost::asio::any_io_executor& executor);

// The snapshot, or nothing when the job failed or could not run.
boost::asio::awaitable<std::optional<NetworkInterfaceInfo>> await_current_network_interface(
    InterfaceSnapshotTask task);

} // namespace vessa::net
