// One hold-test exchange: a GET written by hand on an open connection, its answer read in pieces
// of up to 32 KiB through the hold test's own response reader, under a total time limit and an
// optional silence limit, with one byte sample per read. It never fails as a call: every problem
// ends in the record's `end` and `error`. Also the quiet wait between exchanges, which watches an
// idle connection and keeps what arrives for the next exchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "core/holdtest/hold_connection.hpp"
#include "core/holdtest/hold_records.hpp"

namespace vessa::holdtest {

inline constexpr std::size_t kExchangeReadBytes = 32'768;
inline constexpr std::size_t kQuietReadBytes = 4'096;

struct ExchangeSettings {
    ExchangePhase phase = ExchangePhase::burst;
    std::chrono::milliseconds total{25'000};
    std::optional<std::chrono::milliseconds> silence;
    bool stop_on_silence = false;
};

// The limits each phase runs with.
ExchangeSettings exchange_settings_for(ExchangePhase phase);

// How a stream error ends an exchange.
ExchangeEnd exchange_end_from_io(const boost::system::error_code& error);

// The request's bytes.
std::string hold_request(const HoldContext& context, const std::string& path);

boost::asio::awaitable<Exchange> run_hold_exchange(const HoldContext& context, HoldStream& stream, std::string path,
    std::vector<ByteSample>& samples, ExchangeSettings settings);

// Keeps `bytes` read ahead of the next exchange, within kMostPendingBytes. Returns how many it took.
std::size_t keep_pending(HoldStream& stream, std::string_view bytes);

struct QuietEnd {
    ExchangeEnd end = ExchangeEnd::server_closed;
    std::optional<std::string> error;
};

// Leaves the connection quiet for `seconds`: nothing when it stayed open, else how it ended.
boost::asio::awaitable<std::optional<QuietEnd>> watch_idle_connection(HoldStream& stream, std::uint32_t seconds);

} // namespace vessa::holdtest
