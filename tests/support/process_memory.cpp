#include "tests/support/process_memory.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vessa::test {

ProcessTreeMemory memory_of_process_tree()
{
    std::map<int, int> parent_of;
    std::map<int, std::string> name_of;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0) {
                continue;
            }
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto open = line.find('(');
            const auto close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) {
                continue;
            }
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            int parent = 0;
            rest >> state >> parent;
            parent_of[pid] = parent;
            name_of[pid] = line.substr(open + 1, close - open - 1);
        }
        ::closedir(proc);
    }
    std::set<int> tree{::getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, parent] : parent_of) {
            if (tree.contains(parent) && tree.insert(pid).second) {
                grew = true;
            }
        }
    }
    ProcessTreeMemory memory;
    for (int pid : tree) {
        if (name_of[pid].starts_with("WebKitWebProces")) {
            ++memory.web_processes;
        }
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        while (rollup >> key) {
            if (key == "Pss:") {
                long value = 0;
                rollup >> value;
                memory.total_kb += value;
                memory.breakdown += " " + name_of[pid] + "=" + std::to_string(value);
                break;
            }
            std::string rest;
            std::getline(rollup, rest);
        }
    }
    return memory;
}

} // namespace vessa::test
