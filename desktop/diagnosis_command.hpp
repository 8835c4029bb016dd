// The command run_diagnostics: the ten checks with their progress events, the rules, the report.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::desktop {

inline constexpr const char* kDiagnoseProgressEvent = "vessa:diagnose-progress";

boost::asio::awaitable<json::Json> run_diagnostics(std::shared_ptr<state::EngineState> state, platform::App& app,
    std::string target_id);

} // namespace vessa::desktop
