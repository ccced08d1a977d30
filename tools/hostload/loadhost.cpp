/*
 * Builds a whole game host inside the process and steps it on the caller's thread, timing each
 * step. The constructor prepares settings and search paths, then the transport, the tables and the
 * server, in that order because the later parts use the earlier ones. Pass makes the sub-steps the
 * clock calls for and StepNow makes one at once; both go through TimedTick, which records the
 * durations and the longest stall. The environment variables and file system set up here belong to
 * the process, and the destructor does not put them back.
 */
#include "tools/hostload/loadhost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include "foundation/files/filesystem.h"
#include "host/basedir.h"
#include "host/gameserver.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "net/netreport.h"
#include "platform/regstore.h"
#include "program/hostgame.h"
#include "world/staticdata/staticdata.h"

namespace hostload {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPeriod = std::chrono::milliseconds(kBudgetMs);
// A round of 16 sub-steps of 31 ms lasts 496 ms.
constexpr double kRoundMs = kBudgetMs * kSubStepsPerRound;
constexpr int kRoundSubSteps = static_cast<int>(kSubStepsPerRound);

// When this throws inside the constructor, ~LoadHost does not run; the members made so far go in
// reverse order of declaration, which still puts the server before the transport and the transport
// before the driver.
void Require(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error(what);
}

// The host's settings and lock in the scratch folder, the game folder its data root and the
// first place files are looked for.
void UseServerRoot(const LoadHostOptions& o) {
    namespace fs = std::filesystem;
    const fs::path scratch(o.scratchDir);
    fs::create_directories(scratch / "config");
    fs::create_directories(scratch / "run");
    fs::create_directories(scratch / "files");
    ::setenv("TARVEL_CONFIG_DIR", (scratch / "config").c_str(), 1);
    ::setenv("TARVEL_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    HKEY key = nullptr;
    Require(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, &key) == ERROR_SUCCESS,
            "the server's settings can't be written");
    const std::string base = o.gameDir + "/";
    // The size includes the closing zero, as string data in a registry value should.
    RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                  static_cast<DWORD>(base.size() + 1));
    RegCloseKey(key);
    ReplaceFileSystem(std::make_unique<CFileSystem>((scratch / "files").c_str()));
    AddSearchPath(o.gameDir.c_str());
    MountArchive("scenario.res");
}

} // namespace

class LoadHost::Console final : public CWorldConsole {
public:
    explicit Console(bool verbose) : m_verbose(verbose) {}
    void Post(const std::string& line) override {
        if (m_verbose)
            std::fprintf(stderr, "host: %s\n", line.c_str());
    }

private:
    bool m_verbose;
};

void SubStepTimes::Add(double micros) {
    m_samples.push_back(micros);
}

double SubStepTimes::Mean() const {
    return m_samples.empty() ? 0
                             : std::accumulate(m_samples.begin(), m_samples.end(), 0.0) /
                                   static_cast<double>(m_samples.size());
}

double SubStepTimes::Max() const {
    return m_samples.empty() ? 0 : *std::max_element(m_samples.begin(), m_samples.end());
}

// Works on a copy, because nth_element reorders its input and At must keep the samples in order of
// time. With 10 samples, q = 0.5 takes index 5, the sixth smallest; q = 1 would give index 10 and
// is held to 9.
double SubStepTimes::Quantile(double q) const {
    if (m_samples.empty())
        return 0;
    std::vector<double> sorted = m_samples;
    const size_t at = std::min(sorted.size() - 1,
                               static_cast<size_t>(q * static_cast<double>(sorted.size())));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at),
                     sorted.end());
    return sorted[at];
}

LoadHost::LoadHost(const LoadHostOptions& options) {
    UseServerRoot(options);
    if (!options.verbose) {
        net::SetReportSink([](NetReportKind, const std::string&) {});
        net::SetConsoleHook([](const std::string&) {});
    }
    m_driver = std::make_unique<CHLDriver>(1);
    m_transport = std::make_unique<CLlDriver>(m_driver.get());
    // The transport is the host driver's, as the dedicated server's session start gives it.
    m_driver->SetLlDriver(m_transport.get());
    m_transport->SetOwner(m_driver.get());
    Require(m_transport->SetConnectionKind(ConnKindTcp) != 0, "no TCP/IP transport");
    CTcpSettings tcp;
    // Port 0 lets the system pick a free port; Port tells which one was bound.
    tcp.gamePort = 0;
    tcp.pingPort = 0;
    m_transport->SetTcpSettings(tcp);
    const CTargetRecord local = MakeTargetRecord("loopback", "127.0.0.1");
    Require(m_transport->StartServer(options.slots, "load", &local) != 0,
            "the server did not start");

    m_tables = std::make_unique<CStaticData>();
    m_tables->SetConsole([](const std::string&) {});
    Require(m_tables->LoadOrRebuild(options.gameDir + "/World/Data/") == 0,
            "the game's tables did not load");
    m_console = std::make_unique<Console>(options.verbose);
    HostSetup setup;
    setup.driver = m_driver.get();
    setup.console = m_console.get();
    setup.tables = m_tables.get();
    setup.passwords = options.passwords;
    setup.serverFolder = std::filesystem::path(options.scratchDir) / "server";
    std::filesystem::create_directories(setup.serverFolder);
    m_server = std::make_unique<CGameServer>(GameHostSetup(setup));
    Require(m_server->Init(kServerNetwork) == kHostOk, "the host did not start");
    if (!options.map.empty()) {
        m_server->dedicatedServer = 1;
        Require(m_server->StartMission(options.map) == kHostOk, "the map did not start");
    }
    // The schedule starts only now, so the time spent loading is not owed as sub-steps.
    m_base = Clock::now();
}

// The server goes first, while the driver it was given still exists, and the transport before the
// driver it points to. The console and tables, which the server also uses, are destroyed after
// this body.
LoadHost::~LoadHost() {
    m_server.reset();
    m_transport.reset();
    m_driver.reset();
}

WORD LoadHost::Port() const {
    return m_transport->BoundGamePort();
}

void LoadHost::TimedTick() {
    const auto start = Clock::now();
    m_server->Tick();
    const auto end = Clock::now();
    m_times.Add(std::chrono::duration<double, std::micro>(end - start).count());
    // Stalls are measured between round ends only. Two ends 520 ms apart make a stall of 24 ms; a
    // round on time or early leaves the maximum alone. The first end after a clear only sets the
    // mark.
    if (m_server->GetWorld().subStepCounter % kSubStepsPerRound == kLastSubStep) {
        if (m_lastRoundEnd != Clock::time_point{})
            m_longestStallMs = std::max(
                m_longestStallMs,
                std::chrono::duration<double, std::milli>(end - m_lastRoundEnd).count() -
                    kRoundMs);
        m_lastRoundEnd = end;
    }
}

int LoadHost::Pass() {
    m_driver->Update();
    int steps = 0;
    // The clock is read again after every sub-step, so periods that ran out during a slow tick are
    // caught up in the same pass.
    for (auto now = Clock::now(); now >= m_base + kPeriod * (m_phase + 1); now = Clock::now()) {
        // Moving the base at the first sub-step of a round drops lateness left from the round
        // before. With the base set at 1000 ms, phase 1 is due at 1062 and phase 15 at 1496; phase
        // 0 then counts as due already and follows at once, so a round still takes 496 ms.
        if (m_phase == 0)
            m_base = now;
        m_phase = (m_phase + 1) % kRoundSubSteps;
        TimedTick();
        ++steps;
    }
    return steps;
}

Clock::time_point LoadHost::NextDue() const {
    return m_base + kPeriod * (m_phase + 1);
}

// Leaves the phase and base alone, so a later Pass still makes every sub-step its own schedule
// calls for.
void LoadHost::StepNow() {
    m_driver->Update();
    TimedTick();
}

void LoadHost::ClearTimes() {
    m_times.Clear();
    m_longestStallMs = 0;
    // Forgotten as well, or the pause between two measurements would count as a stall.
    m_lastRoundEnd = {};
}

size_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    // Goes word by word to the label; the number after it is in kB, so 1000 there returns 1024000.
    while (status >> word) {
        if (word == "VmRSS:") {
            size_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

} // namespace hostload
