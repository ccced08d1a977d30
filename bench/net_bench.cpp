// Messages through the in-memory local link: one unit update per unit and sub-step for 1000
// units, then the sub-step's tick, written by the host and read back by the client. The
// reference in the same run writes the same messages' bytes into a buffer and decodes them
// back into their fields with plain code: what any link has to do at the least.
#include <benchmark/benchmark.h>

#include <array>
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

// A unit update as the reference decodes it.
struct Update {
    WORD unit;
    DWORD mask;
    std::array<BYTE, 32> values;
};

void BM_PlainCodecReference(benchmark::State& state) {
    constexpr BYTE kUpdateWidth1 = 110; // a unit update whose mask takes one byte
    std::vector<BYTE> wire(static_cast<size_t>(StepBytes()));
    std::vector<Update> read(kUnits);
    LONG step = 0;
    auto put16 = [](BYTE* p, unsigned v) { p[0] = BYTE(v), p[1] = BYTE(v >> 8); };
    auto put32 = [&](BYTE* p, DWORD v) { put16(p, v & 0xFFFF), put16(p + 2, v >> 16); };
    for (auto _ : state) {
        // The host's side: the same fields as FillUpdate, then the tick.
        BYTE* p = wire.data();
        for (int i = 0; i < kUnits; ++i) {
            *p++ = kUpdateWidth1;
            put16(p, WORD(i + 1));
            p[2] = BYTE(UnitHitPoints | UnitFacing | UnitPosition);
            put16(p + 3, WORD(100 + i % 7));
            p[5] = BYTE(step & 15);
            put32(p + 6, DWORD(i * 256 + 128) | (DWORD(step & 0x7FFF) << 16));
            p += 10;
        }
        *p++ = MsgTick;
        put32(p, DWORD(++step));
        // The client's side: each message by its type, the values by the mask.
        const BYTE* q = wire.data();
        int n = 0;
        for (;;) {
            const BYTE type = *q++;
            ++n;
            if (type == MsgTick) {
                benchmark::DoNotOptimize(LONG(q[0] | q[1] << 8 | q[2] << 16 | q[3] << 24));
                break;
            }
            Update& u = read[size_t(n - 1)];
            u.unit = WORD(q[0] | q[1] << 8);
            u.mask = q[2];
            q += 3;
            size_t at = 0;
            for (DWORD rest = u.mask; rest; rest &= rest - 1) {
                const int size = UnitFieldSizes[size_t(__builtin_ctz(rest))];
                std::memcpy(u.values.data() + at, q, size_t(size));
                at += size_t(size);
                q += size;
            }
        }
        if (n != kUnits + 1) {
            state.SkipWithError("messages lost");
            break;
        }
        benchmark::DoNotOptimize(read.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kUnits + 1));
    state.SetBytesProcessed(state.iterations() * StepBytes());
}
BENCHMARK(BM_PlainCodecReference);

} // namespace

BENCHMARK_MAIN();
