// The scans' use of their pacer: slot waits for single datagrams, permits for probes, and the
// back-off that slows a scan down when the system starts refusing its sends, up to giving up.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "core/upnp/scan_pacer.hpp"

namespace vessa::lanscan {

using upnp::PacerPermit;
using upnp::ScanPacer;

// Waits for the next send slot; no permit. Before each datagram of the discovery channels.
boost::asio::awaitable<void> pace_send(ScanPacer& pacer);

// A permit, then a slot. Before each echo, connect probe and description fetch of the LAN scan.
boost::asio::awaitable<PacerPermit> take_scan_permit(std::shared_ptr<ScanPacer> pacer);

// Holds every send for 2 s and halves the rate (the interval never below 2,500 µs). A back-off
// inside the hold of an earlier one changes nothing. True from the fifth back-off on: give up.
bool pacer_backoff(ScanPacer& pacer);

// Whether a failed send or connect points at trouble on this machine (no descriptors, no buffers,
// no permission ...) rather than being an ordinary answer of the network.
bool is_local_send_error(const boost::system::error_code& error);

} // namespace vessa::lanscan
