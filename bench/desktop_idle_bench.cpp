// The whole program at rest on its dashboard, as a user leaves it open all day: the release build
// in the lab's client (the built-in targets answered, so the dashboard has readings) under Xvfb
// (software rendering). Three states in the same run, one after the other, each a fresh program
// with a home folder of its own:
//   animations on    main window shown and focused, the desktop's animations on: the page draws
//                    its decorative motion
//   reduced motion   the same with gtk-enable-animations=false in the GTK settings, which the page
//                    sees as prefers-reduced-motion: reduce
//   widget           started with --mini (animations on): the main window stays hidden, the
//                    widget window shows and is focused
// Each state: 25 s to start (the splash is over), then CPU time over 40 s of the program and its
// WebKit processes (everything it started), in percent of one core; Xvfb's own time beside it.
// The shown window gets the focus once when it appears and no input after that, as a window left
// open; the page's decorative motion rests 10 s after the last input. With animations on, a
// further 16 s with the pointer moved over the window every 2 s measure the motion running.
//
// Several programs side by side (a change against the build it started from): VESSA_BIN holds
// their paths separated by ':', and each state is measured for every program in turn before the
// next state, so that a change in the machine's load falls on all of them alike. The load average
// is printed before and after. VESSA_DESKTOP_STATES picks states (a ',' list of on, reduced,
// widget; all when unset), for quicker trials of the moving figure alone.
//
// BM_DesktopAtRest counters (of the last program): on_pct, reduced_pct, widget_pct (program and
//   web processes), moving_pct (animations on with the pointer moving),
//   on_to_reduced (on / reduced), xvfb_on_pct, xvfb_reduced_pct, xvfb_widget_pct, focused (1 when
//   the focused window had the input focus in every state).
//
// Needs root, an isolated namespace (scripts/bench.sh), Xvfb, and the release program:
// VESSA_BIN=path/to/vessa[:path/to/other/vessa...], else build/app/desktop/vessa beside this build
// tree (scripts/build.sh app).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/monitor_lab.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kStartUp = 25s;
constexpr auto kMeasured = 40s;
constexpr auto kMoving = 16s;

// The programs to measure, in the order given; empty when one of them is missing.
std::vector<fs::path> release_program_paths()
{
    std::vector<fs::path> programs;
    if (const char* given = std::getenv("VESSA_BIN"); given != nullptr && *given != '\0') {
        std::istringstream list(given);
        for (std::string path; std::getline(list, path, ':');) {
            if (path.empty()) {
                continue;
            }
            if (!fs::exists(path)) {
                return {};
            }
            programs.push_back(fs::absolute(path));
        }
        return programs;
    }
    // build/bench/bench/vessa_benchmarks -> build/app/desktop/vessa
    std::error_code error;
    const auto self = fs::canonical("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const auto beside = self.parent_path().parent_path().parent_path() / "app" / "desktop" / "vessa";
    if (fs::exists(beside)) {
        programs.push_back(beside);
    }
    return programs;
}

std::string load_average()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct ProcessTimes {
    pid_t parent = 0;
    std::string name;
    double cpu_seconds = 0;
};

// Every process of the machine's process table that this namespace sees.
std::map<pid_t, ProcessTimes> process_table()
{
    std::map<pid_t, ProcessTimes> table;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat)) {
            continue;
        }
        // "pid (comm) state ppid ... utime stime": comm may hold spaces, so split after its ')'.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 2));
        std::vector<std::string> fields;
        for (std::string field; rest >> field;) {
            fields.push_back(field);
        }
        if (fields.size() < 13) {
            continue;
        }
        ProcessTimes times;
        times.name = stat.substr(open + 1, close - open - 1);
        times.parent = static_cast<pid_t>(std::stol(fields[1]));
        times.cpu_seconds = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
        table[static_cast<pid_t>(std::stol(name))] = times;
    }
    return table;
}

// CPU seconds so far of `root` and everything it started, by process.
std::map<pid_t, ProcessTimes> tree_times(pid_t root)
{
    const auto table = process_table();
    std::map<pid_t, ProcessTimes> tree;
    std::set<pid_t> members{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, times] : table) {
            if (!members.contains(pid) && members.contains(times.parent)) {
                members.insert(pid);
                grew = true;
            }
        }
    }
    for (const pid_t pid : members) {
        if (const auto found = table.find(pid); found != table.end()) {
            tree[pid] = found->second;
        }
    }
    return tree;
}

// CPU seconds between two readings of a tree; a process that started in between counts from 0.
double cpu_between(const std::map<pid_t, ProcessTimes>& before, const std::map<pid_t, ProcessTimes>& after,
    double seconds, std::string* names = nullptr)
{
    double total = 0;
    for (const auto& [pid, times] : after) {
        const auto earlier = before.find(pid);
        const double spent = times.cpu_seconds - (earlier == before.end() ? 0 : earlier->second.cpu_seconds);
        total += spent;
        if (names != nullptr && spent > 0.05) {
            char line[128];
            std::snprintf(line, sizeof line, "%s %.1f%%, ", times.name.c_str(), 100 * spent / seconds);
            *names += line;
        }
    }
    return total;
}

// The few X calls the benchmark needs, loaded at run time: the benchmark tree builds without the
// desktop's libraries. Finds the program's main window by its title and gives it the input focus,
// as a window manager would when the user clicks it.
class XFocus {
public:
    XFocus()
    {
        library_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            return;
        }
        open_ = reinterpret_cast<OpenDisplay>(dlsym(library_, "XOpenDisplay"));
        close_ = reinterpret_cast<CloseDisplay>(dlsym(library_, "XCloseDisplay"));
        root_ = reinterpret_cast<DefaultRoot>(dlsym(library_, "XDefaultRootWindow"));
        query_ = reinterpret_cast<QueryTree>(dlsym(library_, "XQueryTree"));
        fetch_ = reinterpret_cast<FetchName>(dlsym(library_, "XFetchName"));
        free_ = reinterpret_cast<Free>(dlsym(library_, "XFree"));
        set_focus_ = reinterpret_cast<SetInputFocus>(dlsym(library_, "XSetInputFocus"));
        get_focus_ = reinterpret_cast<GetInputFocus>(dlsym(library_, "XGetInputFocus"));
        sync_ = reinterpret_cast<Sync>(dlsym(library_, "XSync"));
        warp_ = reinterpret_cast<WarpPointer>(dlsym(library_, "XWarpPointer"));
    }
    ~XFocus()
    {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    XFocus(const XFocus&) = delete;
    XFocus& operator=(const XFocus&) = delete;

    enum class Action { focus, check, poke };

    // On the top-level window titled `title` on `display`: `focus` gives it the input focus,
    // `check` only looks, `poke` moves the pointer over it (as a user's hand on the mouse would,
    // which keeps the page's decorative motion going). Whether the window then has the focus.
    bool act(const std::string& display, const std::string& title, Action action)
    {
        if (!open_ || !close_ || !root_ || !query_ || !fetch_ || !free_ || !set_focus_ || !get_focus_ || !sync_
            || !warp_) {
            return false;
        }
        void* connection = open_(display.c_str());
        if (connection == nullptr) {
            return false;
        }
        unsigned long root = root_(connection);
        unsigned long parent = 0;
        unsigned long* children = nullptr;
        unsigned int count = 0;
        unsigned long found = 0;
        if (query_(connection, root, &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                if (fetch_(connection, children[i], &name) != 0 && name != nullptr) {
                    if (title == name) {
                        found = children[i];
                    }
                    free_(name);
                }
            }
            if (children != nullptr) {
                free_(children);
            }
        }
        bool focused = false;
        if (found != 0) {
            constexpr int kRevertToParent = 2;
            if (action == Action::focus) {
                set_focus_(connection, found, kRevertToParent, 0);
            } else if (action == Action::poke) {
                pokes_ += 1;
                warp_(connection, 0, found, 0, 0, 0, 0, 100 + pokes_ % 7 * 20, 120 + pokes_ % 5 * 15);
            }
            sync_(connection, 0);
            unsigned long now = 0;
            int revert = 0;
            get_focus_(connection, &now, &revert);
            focused = now == found;
        }
        close_(connection);
        return focused;
    }

private:
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using DefaultRoot = unsigned long (*)(void*);
    using QueryTree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    using FetchName = int (*)(void*, unsigned long, char**);
    using Free = int (*)(void*);
    using SetInputFocus = int (*)(void*, unsigned long, int, unsigned long);
    using GetInputFocus = int (*)(void*, unsigned long*, int*);
    using Sync = int (*)(void*, int);
    using WarpPointer = int (*)(void*, unsigned long, unsigned long, int, int, unsigned int, unsigned int, int, int);

    void* library_ = nullptr;
    OpenDisplay open_ = nullptr;
    CloseDisplay close_ = nullptr;
    DefaultRoot root_ = nullptr;
    QueryTree query_ = nullptr;
    FetchName fetch_ = nullptr;
    Free free_ = nullptr;
    SetInputFocus set_focus_ = nullptr;
    GetInputFocus get_focus_ = nullptr;
    Sync sync_ = nullptr;
    WarpPointer warp_ = nullptr;
    int pokes_ = 0;
};

struct StateFigures {
    double program_pct = 0;
    // Animations on only: the same window while a user's pointer moves over it now and then.
    double moving_pct = 0;
    double moving_xvfb_pct = 0;
    double xvfb_pct = 0;
    bool focused = false;
    std::string by_process;
};

// One fresh program in the lab's client on its own X display, measured at rest.
enum class DesktopState { animations_on, reduced_motion, widget };

StateFigures measure_state(vessa::lab::LabNetwork& lab, const fs::path& program, DesktopState which, int display_number)
{
    char pattern[] = "/tmp/vessa-desktop-bench-XXXXXX";
    const fs::path home = mkdtemp(pattern);
    for (const char* folder : {"config/gtk-3.0", "cache", "data", "runtime"}) {
        fs::create_directories(home / folder);
    }
    fs::permissions(home / "runtime", fs::perms::owner_all);
    if (which == DesktopState::reduced_motion) {
        std::ofstream(home / "config" / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-enable-animations=false\n";
    }
    const std::string display = ":" + std::to_string(display_number);
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(display_number);

    StateFigures figures;
    {
        auto& xvfb = lab.start_process("client", {"Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        for (int i = 0; i < 100 && !fs::exists(socket); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        const std::string bus = "unix:path=" + (home / "runtime" / "bus").string();
        auto& dbus = lab.start_process("client", {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus});
        std::this_thread::sleep_for(500ms);
        std::vector<std::string> command{"env", "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + bus,
            "VESSA_HEADLESS=", "WAYLAND_DISPLAY=", program.string()};
        if (which == DesktopState::widget) {
            command.emplace_back("--mini");
        }
        auto& vessa = lab.start_process("client", command);

        // The window is given the focus once it is there, as the user would by clicking it, and
        // then left alone: at rest is with nobody's hand on the mouse.
        const std::string title = which == DesktopState::widget ? "Vessa Widget" : "Vessa by Tavrin";
        XFocus x;
        const auto started = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - started < 15s && !x.act(display, title, XFocus::Action::focus)) {
            std::this_thread::sleep_for(500ms);
        }
        std::this_thread::sleep_until(started + kStartUp);
        figures.focused = x.act(display, title, XFocus::Action::check);
        const auto before = tree_times(vessa.pid());
        const auto xvfb_before = tree_times(xvfb.pid());
        std::this_thread::sleep_for(kMeasured);
        const auto after = tree_times(vessa.pid());
        const auto xvfb_after = tree_times(xvfb.pid());
        const double seconds = static_cast<double>(kMeasured.count());
        figures.program_pct = 100 * cpu_between(before, after, seconds, &figures.by_process) / seconds;
        figures.xvfb_pct = 100 * cpu_between(xvfb_before, xvfb_after, seconds) / seconds;
        if (which == DesktopState::animations_on) {
            // A pointer move every 2 s over the window: the decorative motion runs throughout.
            x.act(display, title, XFocus::Action::poke);
            std::this_thread::sleep_for(1s);
            const auto moving_before = tree_times(vessa.pid());
            const auto moving_xvfb_before = tree_times(xvfb.pid());
            for (auto i = 0s; i < kMoving; i += 2s) {
                x.act(display, title, XFocus::Action::poke);
                std::this_thread::sleep_for(2s);
            }
            const double moving_seconds = static_cast<double>(kMoving.count());
            figures.moving_pct = 100 * cpu_between(moving_before, tree_times(vessa.pid()), moving_seconds) / moving_seconds;
            figures.moving_xvfb_pct
                = 100 * cpu_between(moving_xvfb_before, tree_times(xvfb.pid()), moving_seconds) / moving_seconds;
        }
        vessa.stop();
        dbus.stop();
        xvfb.stop();
    }
    // The next state takes another display, in case this one's socket is still being removed.
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return figures;
}

bool state_wanted(const char* name)
{
    const char* wanted = std::getenv("VESSA_DESKTOP_STATES");
    if (wanted == nullptr || *wanted == '\0') {
        return true;
    }
    std::istringstream list(wanted);
    for (std::string item; std::getline(list, item, ',');) {
        if (item == name) {
            return true;
        }
    }
    return false;
}

struct ProgramFigures {
    StateFigures on;
    StateFigures reduced;
    StateFigures widget;
};

void print_program(const fs::path& program, const ProgramFigures& figures)
{
    std::printf("%s\n", program.c_str());
    std::printf("  %-16s %10s %8s   %s\n", "state", "program*", "Xvfb", "by process");
    std::printf("  %-16s %9.1f%% %7.1f%%   %s\n", "animations on", figures.on.program_pct, figures.on.xvfb_pct,
        figures.on.by_process.c_str());
    std::printf("  %-16s %9.1f%% %7.1f%%   %s\n", "reduced motion", figures.reduced.program_pct,
        figures.reduced.xvfb_pct, figures.reduced.by_process.c_str());
    std::printf("  %-16s %9.1f%% %7.1f%%   %s\n", "widget (--mini)", figures.widget.program_pct, figures.widget.xvfb_pct,
        figures.widget.by_process.c_str());
    std::printf("  animations on while a pointer moves over the window every 2 s (decorative motion running), %lld s: "
                "%.1f%% (Xvfb %.1f%%)\n",
        static_cast<long long>(kMoving.count()), figures.on.moving_pct, figures.on.moving_xvfb_pct);
    std::printf("  animations on / reduced motion: %.2f\n",
        figures.reduced.program_pct > 0 ? figures.on.program_pct / figures.reduced.program_pct : 0.0);
}

void BM_DesktopAtRest(benchmark::State& state)
{
    const auto programs = release_program_paths();
    if (programs.empty()) {
        state.SkipWithError("no release program: build it (scripts/build.sh app) or set VESSA_BIN");
        return;
    }
    for (auto _ : state) {
        vessa::lab::LabNetwork lab;
        lab.start_server<vessa::lab::FakeDnsServer>("router", "192.168.1.1", vessa::bench::builtin_zone());
        const std::string load_before = load_average();
        // Displays of their own per program and state, in case a socket is still being removed.
        int display = 60 + static_cast<int>(getpid() % 8) * 24;
        std::vector<ProgramFigures> figures(programs.size());
        bool focused = true;
        const std::pair<DesktopState, const char*> states[] = {{DesktopState::animations_on, "on"},
            {DesktopState::reduced_motion, "reduced"}, {DesktopState::widget, "widget"}};
        for (const auto& [which, name] : states) {
            if (!state_wanted(name)) {
                continue;
            }
            for (std::size_t i = 0; i < programs.size(); ++i) {
                const StateFigures measured = measure_state(lab, programs[i], which, display++);
                focused = focused && measured.focused;
                (which == DesktopState::animations_on      ? figures[i].on
                    : which == DesktopState::reduced_motion ? figures[i].reduced
                                                            : figures[i].widget)
                    = measured;
            }
        }
        std::printf("\nThe program at rest on its dashboard under Xvfb, CPU over %lld s after %lld s, in %% of one core "
                    "(load average %s before, %s after):\n",
            static_cast<long long>(kMeasured.count()), static_cast<long long>(kStartUp.count()), load_before.c_str(),
            load_average().c_str());
        for (std::size_t i = 0; i < programs.size(); ++i) {
            print_program(programs[i], figures[i]);
        }
        std::printf("  * the program and every process it started (WebKit's web and network processes)\n");
        std::printf("  the shown window had the focus: %s\n\n",
            focused ? "yes" : "no (decorative motion stands still without it)");
        const ProgramFigures& last = figures.back();
        state.counters["on_pct"] = last.on.program_pct;
        state.counters["reduced_pct"] = last.reduced.program_pct;
        state.counters["on_to_reduced"] = last.reduced.program_pct > 0 ? last.on.program_pct / last.reduced.program_pct : 0;
        state.counters["xvfb_on_pct"] = last.on.xvfb_pct;
        state.counters["widget_pct"] = last.widget.program_pct;
        state.counters["moving_pct"] = last.on.moving_pct;
        state.counters["xvfb_reduced_pct"] = last.reduced.xvfb_pct;
        state.counters["xvfb_widget_pct"] = last.widget.xvfb_pct;
        state.counters["focused"] = focused ? 1 : 0;
    }
}
BENCHMARK(BM_DesktopAtRest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
