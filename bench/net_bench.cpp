// Messages through the in-memory local link: one unit update per unit and sub-step for 1000
// units, then the sub-step's tick, written by the host and read back by the client. The
// reference is a plain memcpy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "net/hldriver.h"
#include "net/msgtypes.h"

namespace {

constexpr int kUnits = 1000;

struct Link {
    CHLDriver host{1};
    CHLDriver client{0};
    Link() {
        host.LinkLocal(&client);
        client.LinkLocal(&host);
        host.Update();
        client.Update();
        host.LocalLink()->SetPlayerId(1);
    }
};

// What a moving unit sends: hit points, facing and position.
void FillUpdate(CMsgUnitUpdate& u, int unit, LONG step) {
    u.Reset(static_cast<WORD>(unit + 1));
    u.AddWord(UnitHitPoints, static_cast<WORD>(100 + unit % 7));
    u.AddByte(UnitFacing, static_cast<BYTE>(step & 15));
    u.AddDword(UnitPosition,
               static_cast<DWORD>(unit * 256 + 128) | (static_cast<DWORD>(step & 0x7FFF) << 16));
    u.destination = 0;
}

int StepBytes() {
    CMsgUnitUpdate u;
    FillUpdate(u, 0, 0);
    return kUnits * u.GetSize() + 5;
}

void BM_LocalLinkUnitUpdates(benchmark::State& state) {
    Link link;
    LONG step = 0;
    size_t createdAfterWarmUp = 0;
    for (auto _ : state) {
        for (int i = 0; i < kUnits; ++i) {
            CMsgUnitUpdate& u = Prototype<CMsgUnitUpdate>();
            FillUpdate(u, i, step);
            link.host.SendMessage(u);
        }
        link.host.SendTick(++step);
        int n = 0;
        while (CNetMessage* m = link.client.ReceiveMessage()) {
            ++n;
            if (m->type == MsgTick)
                break;
        }
        if (n != kUnits + 1) {
            state.SkipWithError("messages lost");
            break;
        }
        if (step == 2) // the first steps fill the pool
            createdAfterWarmUp = link.host.BuffersCreated();
    }
    state.SetItemsProcessed(state.iterations() * (kUnits + 1));
    state.SetBytesProcessed(state.iterations() * StepBytes());
    state.counters["new_buffers_after_warm_up"] =
        static_cast<double>(link.host.BuffersCreated() - createdAfterWarmUp);
}
BENCHMARK(BM_LocalLinkUnitUpdates);

void BM_MemcpyReference(benchmark::State& state) {
    // The same bytes as one sub-step's traffic.
    const int n = StepBytes();
    std::vector<BYTE> src(n, 0x5A), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kUnits + 1));
    state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_MemcpyReference);

} // namespace

BENCHMARK_MAIN();
