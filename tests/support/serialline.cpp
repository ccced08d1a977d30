/*
 * Plays the far side of serial devices over pseudo-terminals, with one background thread per
 * helper that polls both masters and moves bytes between them. The null modem copies straight
 * across, running A's bytes through the tamper function first. The exchange passes data-mode bytes
 * to the other line until an escape and gathers the rest into commands, which change the state of
 * both lines. A mutex guards what the test's thread shares with it, and the destructors join the
 * thread before the terminals close.
 */
#include "tests/support/serialline.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "platform/session/frame.h"

namespace testing_support {

namespace {
std::vector<BYTE> ReadSome(int fd) {
    BYTE buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    return n > 0 ? std::vector<BYTE>(buf, buf + n) : std::vector<BYTE>{};
}

// A non-blocking write may take just part of the data, hence the loop. When the terminal's buffer
// is full it waits up to 10 ms for room and tries again; an error other than EAGAIN or EINTR drops
// the rest silently.
void WriteAll(int fd, const BYTE* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return;
        if (w > 0) {
            data += w;
            n -= static_cast<size_t>(w);
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
}
} // namespace

// m_master is set last, so a failure to open, unlock or name the terminal leaves it at -1 and Ok()
// false. Those paths close fd themselves, since the destructor can't know of it.
Pty::Pty() {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        ::close(fd);
        return;
    }
    char name[128];
    if (::ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        return;
    }
    m_path = name;
    m_keep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_keep < 0) {
        ::close(fd);
        return;
    }
    // Raw mode stops the terminal driver from echoing, translating CR and LF or acting on control
    // characters, which would alter binary frames.
    termios t{};
    ::tcgetattr(m_keep, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_keep, TCSANOW, &t);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_master = fd;
}

Pty::~Pty() {
    if (m_keep >= 0)
        ::close(m_keep);
    if (m_master >= 0)
        ::close(m_master);
}

// --- NullModem

NullModem::NullModem() {
    if (Ok())
        m_thread = std::thread(&NullModem::Run, this);
}

NullModem::~NullModem() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// An empty function turns tampering off. Run calls the function with this same non-recursive lock
// held, so it must not call SetTamper itself.
void NullModem::SetTamper(std::function<void(std::vector<BYTE>&)> tamper) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_tamper = std::move(tamper);
}

void NullModem::Run() {
    while (!m_stop.load()) {
        pollfd p[2] = {{m_a.Master(), POLLIN, 0}, {m_b.Master(), POLLIN, 0}};
        if (::poll(p, 2, 5) <= 0)
            continue;
        if (p[0].revents & POLLIN) {
            std::vector<BYTE> bytes = ReadSome(m_a.Master());
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_tamper)
                    m_tamper(bytes);
            }
            WriteAll(m_b.Master(), bytes.data(), bytes.size());
        }
        if (p[1].revents & POLLIN) {
            const std::vector<BYTE> bytes = ReadSome(m_b.Master());
            WriteAll(m_a.Master(), bytes.data(), bytes.size());
        }
    }
}

// --- PhoneExchange

size_t PhoneExchange::PassData(int modem, const std::vector<BYTE>& bytes) {
    // Run calls this with m_lock held. The state in me outlives the call, so a frame or a run of
    // pluses split over two reads is still recognised.
    Line& me = m_line[modem];
    Line& other = m_line[1 - modem];
    std::vector<BYTE> data;
    size_t used = 0;
    while (used < bytes.size() && me.dataMode) {
        const BYTE b = bytes[used++];
        // Pluses between frames are held back until a later byte settles what they are. "++x" is
        // passed on whole once the x arrives; "+++ATH0\r" ends the loop with used at 3, which
        // leaves "ATH0\r" for the command reader in Run. Inside a frame a plus is ordinary data.
        if (!me.inFrame && b == '+') {
            if (++me.pluses == 3) {
                me.dataMode = false; // command mode; the call stays up until ATH
                me.pluses = 0;
                me.command.clear();
                me.log.push_back("+++");
                Write(modem, "\r\nOK\r\n");
            }
            continue;
        }
        data.insert(data.end(), me.pluses, '+'); // too few for an escape: data
        me.pluses = 0;
        if (b == kFrameStart)
            me.inFrame = true;
        else if (b == kFrameEnd)
            me.inFrame = false;
        data.push_back(b);
    }
    // Bytes for a line in command mode are dropped, even while the call is still up.
    if (other.dataMode)
        WriteAll(other.pty.Master(), data.data(), data.size());
    return used;
}

PhoneExchange::PhoneExchange() {
    if (Ok())
        m_thread = std::thread(&PhoneExchange::Run, this);
}

PhoneExchange::~PhoneExchange() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<std::string> PhoneExchange::Commands(int modem) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_line[modem].log;
}

int PhoneExchange::Calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

// A later call replaces the end time, so a time of zero ends a hold. A poll already under way may
// still lead to one more read.
void PhoneExchange::HoldLine(int modem, std::chrono::milliseconds time) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_line[modem].heldUntil = std::chrono::steady_clock::now() + time;
}

void PhoneExchange::Write(int modem, const std::string& text) {
    WriteAll(m_line[modem].pty.Master(), reinterpret_cast<const BYTE*>(text.data()), text.size());
}

// Needs m_lock held. The other side gets NO CARRIER if a call was up; a caller that gives up
// before the answer just stops the other line's ringing.
void PhoneExchange::HangUp(int modem) {
    Line& me = m_line[modem];
    Line& other = m_line[1 - modem];
    if (me.inCall && other.inCall) {
        other.inCall = other.dataMode = false;
        Write(1 - modem, "\r\nNO CARRIER\r\n");
    }
    if (me.calling)
        other.ringing = false;
    // A call coming in keeps ringing: the exchange rings the line, whatever its modem does.
    me.inCall = me.dataMode = me.calling = false;
}

void PhoneExchange::Command(int modem, const std::string& command) {
    Line& me = m_line[modem];
    Line& other = m_line[1 - modem];
    me.log.push_back(command);
    // For "ATDT5550102" this is "DT5550102". rfind with position 0 tests for a prefix, so E0, H
    // and Z accept trailing text, while A must match exactly.
    const std::string c = command.size() >= 2 ? command.substr(2) : std::string();
    if (command.rfind("AT", 0) != 0) {
        Write(modem, "\r\nERROR\r\n");
    } else if (c.rfind("E0", 0) == 0) {
        me.echo = false;
        Write(modem, "\r\nOK\r\n");
    } else if (c.rfind("D", 0) == 0) {
        std::string number = c.substr(1);
        if (!number.empty() && (number[0] == 'T' || number[0] == 'P'))
            number = number.substr(1);
        const std::string wanted = modem == 0 ? "5550102" : "5550101";
        if (number != wanted) {
            Write(modem, "\r\nNO CARRIER\r\n");
        } else if (other.inCall || other.ringing || other.calling) {
            Write(modem, "\r\nBUSY\r\n");
        } else {
            other.ringing = true;
            other.rang = std::chrono::steady_clock::now();
            me.calling = true;
            Write(1 - modem, "\r\nRING\r\n");
        }
    } else if (c == "A") {
        if (me.ringing && other.calling) {
            me.ringing = other.calling = false;
            me.inCall = other.inCall = me.dataMode = other.dataMode = true;
            // State left from an earlier call would misread this one: with inFrame still set,
            // "+++" would pass as data.
            me.inFrame = other.inFrame = false;
            me.pluses = other.pluses = 0;
            ++m_calls;
            Write(modem, "\r\nCONNECT 33600\r\n");
            Write(1 - modem, "\r\nCONNECT 33600\r\n");
        } else {
            Write(modem, "\r\nNO CARRIER\r\n");
        }
    } else if (c.rfind("H", 0) == 0 || c.rfind("Z", 0) == 0) {
        HangUp(modem);
        if (c.rfind("Z", 0) == 0)
            me.echo = true;
        Write(modem, "\r\nOK\r\n");
    } else {
        Write(modem, "\r\nOK\r\n");
    }
}

void PhoneExchange::Run() {
    while (!m_stop.load()) {
        pollfd p[2] = {{m_line[0].pty.Master(), POLLIN, 0}, {m_line[1].pty.Master(), POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto now = std::chrono::steady_clock::now();
            // poll ignores a negative descriptor and reports no events for it, so the held bytes
            // stay queued in the terminal.
            for (int i = 0; i < 2; ++i)
                if (now < m_line[i].heldUntil)
                    p[i].fd = -1; // not read, nor waited for
        }
        const int ready = ::poll(p, 2, 5);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto now = std::chrono::steady_clock::now();
            // Done before the check of ready, so RING repeats while both lines are quiet; a held
            // line is rung too.
            for (int i = 0; i < 2; ++i)
                if (m_line[i].ringing && now - m_line[i].rang >= std::chrono::milliseconds(200)) {
                    m_line[i].rang = now;
                    Write(i, "\r\nRING\r\n");
                }
        }
        if (ready <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            std::vector<BYTE> bytes = ReadSome(m_line[i].pty.Master());
            std::lock_guard<std::mutex> lock(m_lock);
            Line& me = m_line[i];
            if (me.dataMode) {
                const size_t used = PassData(i, bytes);
                bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
            }
            for (BYTE b : bytes) {
                // The echo precedes the command, so the CR that ends ATE0 is itself still echoed.
                if (me.echo)
                    Write(i, std::string(1, static_cast<char>(b)));
                // A CR with nothing before it is ignored. Bytes beyond 256 are dropped, and the
                // shortened command still runs at its CR.
                if (b == '\r') {
                    std::string command = me.command;
                    me.command.clear();
                    if (!command.empty())
                        Command(i, command);
                } else if (b != '\n' && me.command.size() < 256) {
                    me.command.push_back(static_cast<char>(b));
                }
            }
        }
    }
}

} // namespace testing_support
