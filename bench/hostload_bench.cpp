// The game's host under load over loopback TCP: started as the dedicated server starts it, on
// the sample multiplayer map with its computer groups, and stepped in real time at game speed 8
// (a sub-step every 31 ms) as the shell's idle loop steps it. The most clients the host admits
// (16) play it, each with its hero, giving an order every sub-step: attacking the computer's
// units they see, or walking about. One iteration is one round of 16 sub-steps; its time is the
// host's busy time in them (inside Tick; the clients' own work on the same thread is not in it).
//
// Reported: the mean and the longest sub-step as a share of its 31 ms (the goal is a mean under
// 25%), and the bytes of messages each client received a second. The reference in the same
// run is the same host on the same map with no client.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/gamedir.h"
#include "bench/scratch.h"
#include "host/gameserver.h"
#include "net/hldriver.h"
#include "tools/hostload/honestplayers.h"
#include "tools/hostload/loadhost.h"
#include "world/lists/tokenmap.h"
#include "world/world.h"

namespace {

using namespace hostload;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpRounds = 4;
constexpr int kRounds = 8;

// A folder of its own for the host's files, removed at the end.
using Scratch = bench::ScratchFolder;

std::unique_ptr<LoadHost> MakeHost(const Scratch& scratch, int slots) {
    LoadHostOptions o;
    o.gameDir = BenchGameDir();
    o.scratchDir = scratch.Path().string();
    o.slots = slots;
    return std::make_unique<LoadHost>(o);
}

// One round in real time: the host's passes until sixteen sub-steps are made, waiting for
// input between them; between passes `between` runs (the clients' share).
template <class Between>
void PlayRound(LoadHost& host, Between between) {
    for (int made = 0; made < static_cast<int>(kSubStepsPerRound);) {
        const int now = host.Pass();
        made += now;
        between(now);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(host.NextDue() -
                                                                                Clock::now());
        host.Driver().WaitForInput(static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, 5)));
    }
}

// bytes() gives the bytes of messages the clients have received so far.
template <class Between, class Bytes>
void RunRounds(benchmark::State& state, LoadHost& host, int clients, Between between,
               Bytes bytes) {
    for (int i = 0; i < kWarmUpRounds; ++i)
        PlayRound(host, between);
    host.ClearTimes();
    const double bytes0 = bytes();
    const auto start = Clock::now();
    for (auto _ : state) {
        const size_t first = host.Times().Count();
        PlayRound(host, between);
        double busy = 0;
        for (size_t i = first; i < host.Times().Count(); ++i)
            busy += host.Times().At(i);
        state.SetIterationTime(busy * 1e-6);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const SubStepTimes& t = host.Times();
    state.counters["sub_step_mean_percent"] = t.MeanShareOfBudget();
    state.counters["sub_step_max_percent"] = t.MaxShareOfBudget();
    state.counters["clients"] = clients;
    state.counters["bytes_per_client_per_s"] =
        clients ? (bytes() - bytes0) / clients / seconds : 0;
    state.counters["live_units"] = host.Server().GetWorld().LiveUnits().Count();
}

// The reference: the host with no client.
void BM_HostNoClients(benchmark::State& state) {
    Scratch scratch("tarvel-hostload-bench");
    auto host = MakeHost(scratch, kMostPlayers);
    RunRounds(state, *host, 0, [](int) {}, [] { return 0.0; });
}
BENCHMARK(BM_HostNoClients)
    ->Name("Host/round/no_clients")
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

// The most clients the host admits, each giving an order every sub-step.
void BM_HostMostClients(benchmark::State& state) {
    Scratch scratch("tarvel-hostload-bench");
    auto host = MakeHost(scratch, kMostPlayers);
    HonestPlayers players(*host);
    std::string why;
    if (!players.Join(kMostPlayers, std::chrono::seconds(60), &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    RunRounds(state, *host, kMostPlayers, [&](int subSteps) {
        for (int i = 0; i < subSteps; ++i)
            players.Step();
        if (subSteps == 0)
            players.Poll();
    }, [&] { return static_cast<double>(players.BytesReceived()); });
    state.counters["still_playing"] =
        players.StillPlaying(host->Server().GetWorld().subStepCounter);
}
BENCHMARK(BM_HostMostClients)
    ->Name("Host/round/16_clients_ordering_every_sub_step")
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
