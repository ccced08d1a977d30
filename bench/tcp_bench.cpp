// A host with 28 clients over loopback TCP: every sub-step each client receives one unit update
// per unit for 500 units and the tick, 32 sub-steps a second in real time. One iteration is one
// second of play; its time is the CPU time of the host's thread (taking in connections, writing
// the updates, flushing and sending), so the report reads as host CPU per second of play.
//
// The reference in the same run does the same host work with a transport that takes every
// packet and drops it: the difference is what the sockets cost.
//
// Nothing waits a fixed time, so that a loaded machine only makes the run longer: each client
// connects once the one before has arrived at the host (and logged in, as a player does), and
// each client reads its sub-step's messages for as long as its connection lasts. A run that
// makes no progress at all for kStall stops with an error instead of hanging.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench/sinktransport.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "net/msgtypes.h"
#include "net/netreport.h"

namespace {

constexpr int kClients = 28;
constexpr int kUnits = 500;
constexpr int kStepsPerSecond = 32;
constexpr auto kStall = std::chrono::seconds(120);

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Quiet() {
    net::SetReportSink([](NetReportKind, const std::string&) {});
    net::SetConsoleHook([](const std::string&) {});
}

// What a moving unit sends: hit points, facing and position.
void FillUpdate(CMsgUnitUpdate& u, int unit, LONG step) {
    u.type = MsgUnitUpdate;
    u.Reset(static_cast<WORD>(unit + 1));
    u.AddWord(UnitHitPoints, static_cast<WORD>(100 + unit % 7));
    u.AddByte(UnitFacing, static_cast<BYTE>(step & 7));
    u.AddDword(UnitPosition,
               static_cast<DWORD>(unit * 256 + 128) | (static_cast<DWORD>(step & 0x7FFF) << 16));
    u.destination = 0;
}

// One host sub-step: take in what arrived, every unit to every client, the tick and the flush.
void HostStep(CHLDriver& host, LONG step) {
    host.Update();
    while (host.ReceiveMessage()) {
    }
    for (int i = 0; i < kUnits; ++i) {
        CMsgUnitUpdate& u = Prototype<CMsgUnitUpdate>();
        FillUpdate(u, i, step);
        host.SendMessage(u);
    }
    host.SendTick(step);
}

// Plays one second in real time; the host's thread CPU is added to hostCpu, and between
// sub-steps `between` runs (not counted).
template <class Between>
bool PlaySecond(CHLDriver& host, LONG& step, double& hostCpu, Between between) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000 / kStepsPerSecond);
    auto next = Clock::now();
    for (int i = 0; i < kStepsPerSecond; ++i) {
        const double t0 = ThreadCpuSeconds();
        HostStep(host, ++step);
        hostCpu += ThreadCpuSeconds() - t0;
        if (!between(step))
            return false;
        next += period;
        std::this_thread::sleep_until(next);
    }
    return true;
}

struct Player {
    CHLDriver driver{0};
    CLlDriver ll{&driver};
};

void BM_TcpHost28Clients(benchmark::State& state) {
    Quiet();
    CHLDriver host(1);
    auto hostLl = std::make_unique<CLlDriver>(&host);
    CTcpSettings settings;
    settings.gamePort = 0;
    settings.pingPort = 0;
    hostLl->SetTcpSettings(settings);
    host.SetLlDriver(hostLl.get());
    hostLl->SetConnectionKind(ConnKindTcp);
    const CTargetRecord local = MakeTargetRecord("loopback", "127.0.0.1");
    if (!hostLl->StartServer(kClients, "bench", &local)) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < kClients; ++i) {
        auto p = std::make_unique<Player>();
        CTcpSettings s;
        s.gamePort = hostLl->BoundGamePort();
        p->ll.SetTcpSettings(s);
        p->driver.SetLlDriver(&p->ll);
        p->ll.SetConnectionKind(ConnKindTcp);
        p->ll.PrepareForConnect("127.0.0.1", nullptr);
        if (!p->ll.Connect("player", nullptr)) {
            state.SkipWithError("a client could not connect");
            return;
        }
        p->driver.Update();
        // The host takes it in and it logs in before the next one comes (the host lets only
        // a few connections from one address wait for their login).
        const auto stall = std::chrono::steady_clock::now() + kStall;
        while (host.Connections().size() < size_t(i + 1)) {
            if (p->ll.HasEnded(kClientIdBase) || std::chrono::steady_clock::now() > stall) {
                state.SkipWithError("a client did not arrive at the host");
                return;
            }
            host.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CBufferManager* arrived = host.Connections().back();
        arrived->SetPlayerId(static_cast<WORD>(i + 1));
        arrived->SetLoginName("player");
        players.push_back(std::move(p));
    }

    // Each client reads its sub-step before the next one starts, waiting for as long as its
    // connection lasts.
    auto drain = [&](LONG step) {
        for (auto& p : players) {
            int messages = 0;
            auto stall = std::chrono::steady_clock::now() + kStall;
            for (;;) {
                CNetMessage* m = p->driver.ReceiveMessage();
                if (!m) {
                    if (p->ll.HasEnded(kClientIdBase) || std::chrono::steady_clock::now() > stall)
                        return false;
                    std::this_thread::yield();
                    continue;
                }
                stall = std::chrono::steady_clock::now() + kStall;
                ++messages;
                if (m->type == MsgTick) {
                    if (static_cast<CMsgInt*>(m)->value != step || messages != kUnits + 1)
                        return false;
                    break;
                }
            }
        }
        return true;
    };

    LONG step = 0;
    double hostCpu = 0;
    const double process0 = ProcessCpuSeconds();
    for (auto _ : state) {
        double cpu = 0;
        if (!PlaySecond(host, step, cpu, drain)) {
            state.SkipWithError("a client lost messages");
            break;
        }
        state.SetIterationTime(cpu);
        hostCpu += cpu;
    }
    const double seconds = double(state.iterations());
    state.counters["host_cpu_ms_per_play_s"] = seconds ? hostCpu * 1000 / seconds : 0;
    state.counters["process_cpu_ms_per_play_s"] =
        seconds ? (ProcessCpuSeconds() - process0) * 1000 / seconds : 0;
    state.counters["clients"] = double(host.Connections().size());
    hostLl.reset(); // the transport goes before the drivers it feeds
    players.clear();
}
BENCHMARK(BM_TcpHost28Clients)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The same host work; every packet is taken and dropped.
void BM_DropTransportReference(benchmark::State& state) {
    Quiet();
    CHLDriver host(1);
    SinkTransport drop(host);
    host.SetLlDriver(&drop);
    for (int i = 0; i < kClients; ++i)
        host.CreateConnection(kClientIdBase + DWORD(i) * kClientIdStep + DWORD(i));
    host.Update();
    WORD id = 1;
    for (CBufferManager* c : host.Connections()) {
        c->SetPlayerId(id++);
        c->SetLoginName("player");
    }
    LONG step = 0;
    double hostCpu = 0;
    for (auto _ : state) {
        double cpu = 0;
        PlaySecond(host, step, cpu, [](LONG) { return true; });
        state.SetIterationTime(cpu);
        hostCpu += cpu;
    }
    const double seconds = double(state.iterations());
    state.counters["host_cpu_ms_per_play_s"] = seconds ? hostCpu * 1000 / seconds : 0;
}
BENCHMARK(BM_DropTransportReference)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
