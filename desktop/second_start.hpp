// What the running instance does when the program is started again by the same user: the new
// start hands over its command line and ends, and this instance reacts to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "desktop/app/framework.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::desktop {

// "--mini" among the arguments turns the widget on (in a task, so the event loop is not held
// while the settings are saved); any other start brings the main window forward.
void on_second_instance(platform::App& app, const std::vector<std::string>& arguments,
    std::shared_ptr<state::EngineState> engine, const boost::asio::any_io_executor& runtime);

} // namespace vessa::desktop
