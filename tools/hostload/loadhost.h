// A world host for load runs: started as the dedicated server starts it (the transport given to
// the host's driver, a TCP/IP server on a loopback port, the host made as the program makes it
// with server kind 0, a multiplayer map started), then stepped as the shell's idle loop steps
// it, with every sub-step timed against its budget at the top game speed.
//
// The host's settings, lock and files live in a scratch folder; the game folder is its data
// root. One LoadHost at a time in a process (the settings are the process's).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CGameServer;
class CHLDriver;
class CLlDriver;
class CPasswordList;
class CStaticData;

namespace hostload {

// The sub-step period and budget at game speed 8: 32 sub-steps a second, whole milliseconds.
inline constexpr int kBudgetMs = 31;
// The most clients' players the host gives a place in one game (ids 16 to 31), and the clients
// the dedicated server's transport takes.
inline constexpr int kMostPlayers = 16;
// The sample multiplayer map.
inline constexpr const char* kLoadMap = "fords.tvm";

struct LoadHostOptions {
    // The built game folder (its "World\Data\" tables, "scenario.res" and mission files).
    std::string gameDir;
    // An empty folder for the host's settings, lock and own files.
    std::string scratchDir;
    // Connections the transport takes at once.
    int slots = kMostPlayers;
    // The map to start; empty starts none.
    std::string map = kLoadMap;
    // Whether the host's console lines are printed (to stderr).
    bool verbose = false;
    // The password list of an internet server (its clients log in); none: the program's, which
    // nothing opens here.
    CPasswordList* passwords = nullptr;
};

// The times of sub-steps, in microseconds.
class SubStepTimes {
public:
    void Add(double micros);
    void Clear() { m_samples.clear(); }
    size_t Count() const { return m_samples.size(); }
    double At(size_t i) const { return m_samples[i]; }
    double Mean() const;
    double Max() const;
    // The value below which the share q (0..1) of the samples lie.
    double Quantile(double q) const;
    // A mean as a share (percent) of the budget.
    double MeanShareOfBudget() const { return Mean() / (kBudgetMs * 10.0); }
    double MaxShareOfBudget() const { return Max() / (kBudgetMs * 10.0); }

private:
    std::vector<double> m_samples;
};

class LoadHost {
public:
    // Throws std::runtime_error when the server or the host can't start.
    explicit LoadHost(const LoadHostOptions& options);
    // The host goes (its clients hear that it shuts down), then the transport.
    ~LoadHost();
    LoadHost(const LoadHost&) = delete;
    LoadHost& operator=(const LoadHost&) = delete;

    WORD Port() const;
    CGameServer& Server() { return *m_server; }
    CHLDriver& Driver() { return *m_driver; }
    CLlDriver& Transport() { return *m_transport; }

    // One idle pass of the dedicated server: the driver takes in new and lost connections,
    // then one sub-step for every period that has elapsed (the schedule re-anchored to the
    // clock every sixteen). Returns the sub-steps made.
    int Pass();
    // The time at which the next sub-step is due.
    std::chrono::steady_clock::time_point NextDue() const;
    // Steps now, without the schedule: the driver's pass and one sub-step, timed.
    void StepNow();

    // Every sub-step's time inside the host's Tick since the last ClearTimes.
    const SubStepTimes& Times() const { return m_times; }
    // The longest real time between two ends of a round past the round's length (16 periods),
    // in milliseconds, since the last ClearTimes.
    double LongestRoundStallMs() const { return m_longestStallMs; }
    void ClearTimes();

private:
    void TimedTick();

    std::unique_ptr<CHLDriver> m_driver;
    std::unique_ptr<CLlDriver> m_transport;
    std::unique_ptr<CStaticData> m_tables;
    class Console;
    std::unique_ptr<Console> m_console;
    std::unique_ptr<CGameServer> m_server;
    SubStepTimes m_times;
    int m_phase = 0;
    std::chrono::steady_clock::time_point m_base;
    std::chrono::steady_clock::time_point m_lastRoundEnd{};
    double m_longestStallMs = 0;
};

// The resident memory of the process, in bytes (0 when it can't be read).
size_t ResidentBytes();

} // namespace hostload
