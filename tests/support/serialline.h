// Pseudo-terminals standing in for serial devices: a null-modem cable between two of them, and
// two scripted modems on a small telephone exchange. Programs open the terminals' device paths as
// they would open a serial port; a thread of the helper plays the other side.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wintypes.h"

namespace testing_support {

// One pseudo-terminal: the helper holds the master, Path() names the device to open.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    bool Ok() const { return m_master >= 0; }
    int Master() const { return m_master; }
    const std::string& Path() const { return m_path; }

private:
    int m_master = -1;
    int m_keep = -1; // a slave descriptor held open so the master never reads end-of-file
    std::string m_path;
};

// Two terminals joined by a cable: what one side writes, the other reads. A tamper function may
// change the bytes on their way from A to B.
class NullModem {
public:
    NullModem();
    ~NullModem();
    const std::string& PathA() const { return m_a.Path(); }
    const std::string& PathB() const { return m_b.Path(); }
    bool Ok() const { return m_a.Ok() && m_b.Ok(); }
    void SetTamper(std::function<void(std::vector<BYTE>&)> tamper);

private:
    void Run();
    Pty m_a, m_b;
    std::mutex m_lock;
    std::function<void(std::vector<BYTE>&)> m_tamper;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Two modems with the numbers "5550101" (A) and "5550102" (B). Each answers AT commands (echoing
// them until ATE0): ATZ and the other AT commands give OK, ATD<T|P><number> rings the other modem
// (BUSY when it is in a call, NO CARRIER for other numbers; RING repeats every 200 ms until the
// call is answered or the caller hangs up), ATA answers a ring, and both report
// "CONNECT 33600". Connected, the bytes pass between them; "+++" between the session's frames
// goes back to command mode (a real modem knows the escape by the silence around it, which reads
// of a pseudo-terminal do not show: under load they join what was written apart), and what
// follows it is commands. There ATH0 hangs up and the other side gets NO CARRIER.
class PhoneExchange {
public:
    PhoneExchange();
    ~PhoneExchange();
    const std::string& PathA() const { return m_line[0].pty.Path(); }
    const std::string& PathB() const { return m_line[1].pty.Path(); }
    bool Ok() const { return m_line[0].pty.Ok() && m_line[1].pty.Ok(); }
    // Commands each modem got, in order (without the CR).
    std::vector<std::string> Commands(int modem);
    // Calls connected so far.
    int Calls();
    // The modem reads nothing from its computer for a while, as one busy with something else.
    void HoldLine(int modem, std::chrono::milliseconds time);

private:
    struct Line {
        Pty pty;
        bool echo = true;
        bool inCall = false;
        bool dataMode = false;
        bool ringing = false; // a call comes in
        bool calling = false; // a call goes out
        bool inFrame = false; // in data mode, between a frame's start and end
        int pluses = 0;       // in data mode, '+' read between frames and not yet passed on
        std::chrono::steady_clock::time_point rang;
        std::chrono::steady_clock::time_point heldUntil;
        std::string command;
        std::vector<std::string> log;
    };
    void Run();
    // In data mode: passes the bytes on up to an escape; returns how many it took.
    size_t PassData(int modem, const std::vector<BYTE>& bytes);
    void Write(int modem, const std::string& text);
    void Command(int modem, const std::string& command);
    void HangUp(int modem);

    Line m_line[2];
    std::mutex m_lock;
    int m_calls = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testing_support
