// One world sub-step's unit updates through the host's senders: 2000 units that moved and
// were hit, each update cut down for and written to every one of 28 players' connections,
// then the tick that flushes them. The reference copies the same messages, message by message,
// into packets of the same size with memcpy, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/sinktransport.h"
#include "host/notify/hostnotifier.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "tests/support/quietworld.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/world.h"

namespace {

constexpr int kUnits = 2000;
constexpr int kPlayers = 28;
constexpr DWORD kMovedAndHit = UnitHitPoints | UnitFacing | UnitPosition;

// Reads a message's payload out of a packet.
class BytesIn : public CNetIn {
public:
    BytesIn(const BYTE* bytes, size_t n) : m_bytes(bytes), m_n(n) {}
    bool Get(void* dest, int n) override {
        if (pos + static_cast<size_t>(n) > m_n)
            return false;
        std::memcpy(dest, m_bytes + pos, static_cast<size_t>(n));
        pos += static_cast<size_t>(n);
        return true;
    }
    size_t pos = 0;

private:
    const BYTE* m_bytes;
    size_t m_n;
};

// 28 clients' players in the mission, each on its own connection, and a computer side whose
// 2000 units every player has been told of.
struct Host {
    CHLDriver driver{1};
    SinkTransport transport{driver};
    CHostNotifier notifier{driver};
    testing_support::QuietConsole console;
    testing_support::NoHost services;
    World world{notifier, console, services};
    std::vector<Unit*> units;

    Host() {
        driver.SetLlDriver(&transport);
        notifier.BindWorld(world);
        std::vector<CBufferManager*> connections;
        for (int i = 1; i <= kPlayers; ++i)
            connections.push_back(driver.CreateConnection((kClientIdBase + kClientIdStep * i) | i));
        driver.Update();
        for (int i = 1; i <= kPlayers; ++i) {
            auto p = std::make_unique<Player>(world);
            p->computerFlag = 0;
            Player& player = *world.Players().Add(std::move(p));
            player.inMission = 1;
            connections[static_cast<size_t>(i - 1)]->SetPlayerId(player.id);
        }
        auto side = std::make_unique<Player>(world);
        Player& monsters = *world.Players().Add(std::move(side));
        UnitGroup& group = *monsters.groups.Add(std::make_unique<UnitGroup>());
        for (int i = 0; i < kUnits; ++i) {
            auto unit = std::make_unique<Unit>(
                world, CLocation(10 + i % 200, 10 + i / 200, nullptr), &monsters);
            Unit& u = *unit;
            u.typeCode = 70;
            u.seenMask = 0xFFFF;
            group.AddUnit(std::move(unit));
            world.LiveUnits().AddWithNewId(u);
            units.push_back(&u);
        }
    }

    // Every unit moved half a cell and lost a hit point; the updates, then the tick.
    void SubStep() {
        ++world.subStepCounter;
        for (Unit* u : units) {
            u->location.SetFine(static_cast<WORD>(u->location.FineX() ^ 0x40), u->location.FineY());
            u->hitPoints = static_cast<short>(20 + world.subStepCounter % 5);
            u->moveState.facing = static_cast<BYTE>(world.subStepCounter * 16);
            notifier.SendUnitUpdate(*u, nullptr, kMovedAndHit);
        }
        driver.SendTick(static_cast<LONG>(world.subStepCounter));
    }
};

void BM_SubStepUnitUpdates(benchmark::State& state) {
    Host host;
    host.SubStep(); // the pool fills
    const size_t before = host.transport.bytes;
    for (auto _ : state)
        host.SubStep();
    state.SetItemsProcessed(state.iterations() * kUnits * kPlayers);
    state.SetBytesProcessed(static_cast<int64_t>(host.transport.bytes - before));
}
BENCHMARK(BM_SubStepUnitUpdates)->Unit(benchmark::kMillisecond);

// The same sub-step's messages, copied one by one into packets by memcpy.
void BM_MemcpyReference(benchmark::State& state) {
    std::vector<std::vector<BYTE>> messages;
    size_t perStep = 0;
    {
        Host host;
        host.transport.keep = true;
        host.SubStep();
        for (const auto& payload : host.transport.payloads) {
            size_t pos = 0;
            while (pos < payload.size()) {
                CNetMessage& m = PrototypeOf(FactoryClass(payload[pos]));
                m.type = payload[pos];
                BytesIn in(payload.data() + pos + 1, payload.size() - pos - 1);
                if (!m.Read(in)) {
                    state.SkipWithError("the sub-step's messages do not decode");
                    return;
                }
                const size_t size = 1 + in.pos;
                messages.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(pos),
                                      payload.begin() + static_cast<std::ptrdiff_t>(pos + size));
                pos += size;
                perStep += size;
            }
        }
    }
    std::vector<BYTE> packet(kPacketPayloadSize);
    for (auto _ : state) {
        size_t at = 0;
        for (const auto& m : messages) {
            if (at + m.size() > packet.size()) {
                benchmark::DoNotOptimize(packet.data());
                at = 0;
            }
            std::memcpy(packet.data() + at, m.data(), m.size());
            at += m.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kPlayers);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(perStep));
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
