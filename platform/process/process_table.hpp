// Asking whether a process still runs.
#pragma once

#include <cstdint>

namespace vessa::platform {

// True while a process with `pid` exists and has not ended. A process that has ended but whose
// parent has not collected it yet (a zombie) counts as ended.
bool process_running(std::uint32_t pid);

} // namespace vessa::platform
