// How much memory the test process and every process it started (WebKit's web and network
// processes, their sandbox helpers) take together.
#pragma once

#include <string>

namespace vessa::test {

struct ProcessTreeMemory {
    long total_kb = 0;      // proportional set size (shared pages split among their users)
    int web_processes = 0;  // WebKit web processes among them
    std::string breakdown;  // " name=kB" per process
};

ProcessTreeMemory memory_of_process_tree();

} // namespace vessa::test
