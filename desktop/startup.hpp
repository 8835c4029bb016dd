// The process from its start to the running event loop.
#pragma once

namespace vessa::desktop {

// The whole body of the program: gives up every capability the process gained (keeping raw ICMP
// sockets opened with CAP_NET_RAW), waits for a predecessor named by "--wait-pid=", builds the
// application context, configures and runs the framework, and ends the process with the exit
// code the event loop ends with. Start-up failures end the process with code 101.
[[noreturn]] void run(int argc, char** argv);

} // namespace vessa::desktop
