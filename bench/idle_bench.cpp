// The game at rest on its main menu against a bare SDL program, in one run: each runs alone on a
// virtual X server (Xvfb) of this program's own, with the keyboard focus and the pointer resting
// over its window, and the processor time it takes while nobody touches it is measured, with the
// X server's (which does the presents' work). A round runs the bare programs, then each game
// program in turn; the medians of the rounds are printed, with each program's time (its own
// and the X server's together) over the presenting bare program's.
//
//   idle_bench [--seconds S] [--settle S] [--rounds N] [--presents N] [game program ...]
//
// Without a game program it runs the tarvel built beside this build's game folder; further
// programs (another build of the game, say the one before a change) are measured in the same
// run. The game runs with "-window -nomusic" and SDL's dummy sound driver, its settings and
// runtime files in a folder of its own. The bare programs are this one started with --bare: a
// 640 x 480 SDL window shown once and then waiting for events; and the same window presenting
// --presents times a second (10 by default, as often as the animated pointer changes its
// picture) as SDL's renderer presents a change: a 32 x 32 rectangle of a 16-bit streaming
// texture updated, the texture drawn whole by the renderer and presented (the game's own
// windowed presents put only the rectangle onto the window's surface).
#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/gamedir.h"
#include "tests/support/barewindow.h"

namespace {

using Clock = std::chrono::steady_clock;

using testing_support::BareWindow;
using testing_support::PresentingWindow;

// Processor time of a process, all its threads, in milliseconds; -1 when it is gone.
double CpuMs(pid_t pid) {
    return testing_support::ProcessCpuMs(pid);
}

// Xvfb on a display number of its own.
struct XServer {
    pid_t pid = -1;
    std::string name;

    bool Start() {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     "1024x768x24", static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ::close(fds[1]);
        std::string number;
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos && Clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            char part[16];
            if (::poll(&p, 1, 1000) != 1)
                continue;
            const ssize_t got = ::read(fds[0], part, sizeof part);
            if (got <= 0)
                break;
            number.append(part, size_t(got));
        }
        ::close(fds[0]);
        const size_t newline = number.find('\n');
        if (newline == std::string::npos || newline == 0)
            return false;
        name = ":" + number.substr(0, newline);
        return true;
    }
    ~XServer() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Gives the focus to the first top-level window shown and rests the pointer over it.
bool FocusTopWindow(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    bool done = false;
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !done; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                a.width >= 320) {
                XSetInputFocus(d, children[i], RevertToParent, CurrentTime);
                // Over the window, off the middle (the main menu's crest, not a button).
                XWarpPointer(d, None, children[i], 0, 0, 0, 0, a.width / 2, a.height / 2);
                done = true;
            }
        }
        if (children)
            XFree(children);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return done;
}

struct Program {
    std::string label;
    std::vector<std::string> argv;
    bool bare = false;
    std::vector<double> cpu;  // ms a second, the program
    std::vector<double> xcpu; // ms a second, the X server meanwhile
    std::vector<double> both;
};

// Runs the program on the display; measures it over `seconds` after `settle` seconds.
bool Measure(Program& program, const XServer& x, double settle, double seconds,
             const std::string& home) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", x.name.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("TARVEL_CONFIG_DIR", (home + "/config").c_str(), 1);
        ::setenv("TARVEL_RUNTIME_DIR", (home + "/run").c_str(), 1);
        if (::chdir(home.c_str()) != 0)
            std::_Exit(126);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& a : program.argv)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    if (pid < 0)
        return false;
    // Shown and focused (the game draws only while it has the focus), then left alone.
    const auto shownBy = Clock::now() + std::chrono::seconds(20);
    while (!FocusTopWindow(x.name) && Clock::now() < shownBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    FocusTopWindow(x.name);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double c0 = CpuMs(pid), x0 = CpuMs(x.pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double c1 = CpuMs(pid), x1 = CpuMs(x.pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    int status = 0;
    // A program that ended by itself (one that could not open its window, say) took no time
    // because it was not there: that is no measurement.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::fprintf(stderr, "%s ended by itself (status %d)\n", program.label.c_str(), status);
        return false;
    }
    ::kill(pid, SIGTERM);
    const auto endBy = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > endBy) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (c0 < 0 || c1 < 0)
        return false;
    program.cpu.push_back((c1 - c0) / elapsed);
    program.xcpu.push_back((x1 - x0) / elapsed);
    program.both.push_back((c1 - c0 + x1 - x0) / elapsed);
    return true;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10, settle = 6;
    int rounds = 3, presents = 10;
    std::vector<std::string> games;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bare")
            return i + 1 < argc ? PresentingWindow(std::atoi(argv[i + 1])) : BareWindow();
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--settle" && i + 1 < argc)
            settle = std::atof(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--presents" && i + 1 < argc)
            presents = std::max(std::atoi(argv[++i]), 1);
        else
            games.push_back(a);
    }
    if (games.empty())
        games.push_back(std::string(BenchGameDir()) + "/../tarvel");

    XServer x;
    if (!x.Start()) {
        std::fprintf(stderr, "Xvfb did not start (tools/install-deps.sh installs it)\n");
        return 1;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<Program> programs;
    programs.push_back({"bare SDL window", {self, "--bare"}, true, {}, {}, {}});
    programs.push_back({"bare SDL window, " + std::to_string(presents) + " presents a second",
                        {self, "--bare", std::to_string(presents)},
                        true,
                        {},
                        {},
                        {}});
    for (const std::string& game : games) {
        const std::string path = std::filesystem::absolute(game).string();
        programs.push_back({path, {path, "-window", "-nomusic"}, false, {}, {}, {}});
    }
    const std::string home =
        (std::filesystem::temp_directory_path() / ("idle_bench." + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(home);
    // A round a program did not run in is tried again, at most twice.
    for (int r = 0; r < rounds; ++r)
        for (Program& p : programs) {
            int tries = 3;
            while (!Measure(p, x, p.bare ? 1.0 : settle, seconds, home) && --tries > 0) {
            }
            if (tries == 0)
                std::fprintf(stderr, "%s did not run\n", p.label.c_str());
        }
    std::filesystem::remove_all(home);

    std::printf("CPU time at rest, ms a second (median of %d rounds of %.0f s):\n", rounds,
                seconds);
    std::printf("%10s %10s %10s %10s  %s\n", "program", "X server", "together", "over bare", "");
    const double reference = Median(programs[1].both);
    for (const Program& p : programs) {
        const double both = Median(p.both);
        std::printf("%10.2f %10.2f %10.2f %9.2fx  %s\n", Median(p.cpu), Median(p.xcpu), both,
                    reference > 0 ? both / reference : 0.0, p.label.c_str());
    }
    return 0;
}
