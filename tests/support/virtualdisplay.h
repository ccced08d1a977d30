// A virtual X server (Xvfb) on a display number of its own, for the tests that run the game's
// window on SDL's X11 driver. It ends with the object, or earlier through End().
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

namespace testing_support {

// Whether the program Xvfb is on the search path.
inline bool XvfbInstalled() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/Xvfb").c_str(), X_OK) == 0)
            return true;
    return false;
}

class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // The server ends with the process that started it, even one that was killed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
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
        // Once it takes connections the server writes its display number, then a newline in a
        // write of its own; it ends when that second write finds the pipe closed, so the pipe
        // stays open up to the newline.
        std::string number;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_pid > 0 && number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{fds[0], POLLIN, 0};
            char part[16];
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1)
                break;
            const ssize_t got = ::read(fds[0], part, sizeof part);
            if (got <= 0)
                break;
            number.append(part, static_cast<size_t>(got));
        }
        if (const size_t newline = number.find('\n'); newline != std::string::npos && newline > 0)
            m_name = ":" + number.substr(0, newline);
        ::close(fds[0]);
    }
    ~VirtualDisplay() { End(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when the server did not start.
    const std::string& Name() const { return m_name; }
    // The server's process (its processor time is the presents' work), -1 once ended.
    pid_t Pid() const { return m_pid; }
    void End() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

} // namespace testing_support
