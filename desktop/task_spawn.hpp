// Starting work of the application on the async runtime.
#pragma once

#include <boost/asio/awaitable.hpp>

namespace vessa::desktop {

// Starts `task` on the async runtime and lets it go: nothing waits for it, cancels it or looks at
// its outcome. Callable from any thread.
void spawn_detached(boost::asio::awaitable<void> task);

} // namespace vessa::desktop
