// The process from its start to the running event loop.
#pragma once

namespace vessa::desktop {

// The whole body of the program: refuses a start with capabilities or with another user's ids,
// and root's gives up every capability, before the command line is answered; then waits for a
// predecessor named by "--wait-pid=", builds the application context, configures and runs the
// framework, and ends the process with the exit code the event loop ends with. Start-up
// failures, the refused starts among them, end the process with code 101.
[[noreturn]] void run(int argc, char** argv);

} // namespace vessa::desktop
