// The messages of the path-loss trace, tagged by `event`, and the sink they go into.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/common/address.hpp"
#include "core/common/error.hpp"
#include "core/json/json.hpp"
#include "core/mtr/hop_stats.hpp"
#include "core/mtr/verdict.hpp"
#include "core/runtime/cancel_flag.hpp"

namespace vessa::mtr {

struct MtrStarted {
    std::string host;
    Ipv4Address ip;
};
struct MtrUpdate {
    // Counted from 1: the round in progress.
    std::uint32_t round = 0;
    std::vector<HopStatsView> hops;
    bool reached = false;
    Verdict verdict;
};
struct MtrError {
    VessaError error;
};
struct MtrFinished {
    bool cancelled = false;
    std::uint32_t rounds = 0;
};

using MtrEvent = std::variant<MtrStarted, MtrUpdate, MtrError, MtrFinished>;

// "started" {host, ip}; "update" {round, hops, reached, verdict}; "error" {error};
// "finished" {cancelled, rounds}; `event` first.
json::Json mtr_event_to_json(const MtrEvent& event);

// Where a trace's messages go: the page's channel (false once the page has gone) and the trace's
// cancel flag. The task and the probe loop both write to it, never at the same time.
struct MtrSink {
    std::function<bool(const json::Json&)> send;
    CancelFlag cancel;
};

// Serialises and sends one message; a refused send sets the cancel flag, so the probe loop ends at
// its next check.
void send_mtr_event(const MtrSink& sink, const MtrEvent& event);

} // namespace vessa::mtr
