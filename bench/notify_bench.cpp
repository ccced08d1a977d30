// One world sub-step's unit updates through the host's senders: 2000 units that moved and
// were hit, each update cut down for and written to every one of 28 players' connections,
// then the tick that flushes them. The reference in the same run does the same work in plain
// code over plain records: for each unit, the players it concerns (in the mission, or its
// owner) and the fields each may know, the update's bytes written once for each set of
// fields, and copied into each player's packet of the same size, which is handed on when
// full; then the tick into each.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/sinktransport.h"
#include "host/notify/hostnotifier.h"
#include "host/notify/updatefields.h"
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

// The same sub-step in plain code.
void BM_PlainSelectionReference(benchmark::State& state) {
    struct PlainUnit {
        WORD id;
        int owner; // index of the owning side; kPlayers is the computer side
        bool humanoid;
        short hitPoints;
        BYTE facing;
        WORD x, y;
    };
    struct PlainPlayer {
        bool inMission;
        std::vector<BYTE> packet = std::vector<BYTE>(kPacketPayloadSize);
        size_t at = 0;
    };
    std::vector<PlainUnit> units;
    std::vector<PlainPlayer> players(kPlayers + 1);
    {
        Host host;
        for (const Unit* u : host.units)
            units.push_back({u->Id(), kPlayers, u->IsHumanoid(), u->hitPoints,
                             u->moveState.facing, u->location.FineX(), u->location.FineY()});
    }
    for (int i = 0; i < kPlayers; ++i)
        players[size_t(i)].inMission = true;
    players[kPlayers].inMission = false;
    size_t sent = 0;
    auto add = [&](PlainPlayer& p, const BYTE* bytes, size_t n) {
        if (p.at + n > p.packet.size()) {
            benchmark::DoNotOptimize(p.packet.data());
            sent += p.at;
            p.at = 0;
        }
        std::memcpy(p.packet.data() + p.at, bytes, n);
        p.at += n;
    };
    DWORD step = 0;
    for (auto _ : state) {
        ++step;
        for (PlainUnit& u : units) {
            u.x ^= 0x40;
            u.hitPoints = short(20 + step % 5);
            u.facing = BYTE(step * 16);
            BYTE bytes[16];
            size_t size = 0;
            DWORD filled = ~DWORD{0};
            for (size_t i = 0; i < players.size(); ++i) {
                PlainPlayer& p = players[i];
                if (!p.inMission && u.owner != int(i))
                    continue;
                DWORD flags = kMovedAndHit;
                if (u.owner != int(i))
                    flags &= u.humanoid ? kForeignHumanoidFlags : kForeignCreatureFlags;
                if (flags != filled) {
                    filled = flags;
                    bytes[0] = 110; // a unit update whose mask takes one byte
                    bytes[1] = BYTE(u.id);
                    bytes[2] = BYTE(u.id >> 8);
                    bytes[3] = BYTE(flags);
                    size = 4;
                    if (flags & UnitHitPoints) {
                        bytes[size++] = BYTE(u.hitPoints);
                        bytes[size++] = BYTE(u.hitPoints >> 8);
                    }
                    if (flags & UnitFacing)
                        bytes[size++] = u.facing;
                    if (flags & UnitPosition) {
                        for (const WORD v : {u.x, u.y}) {
                            bytes[size++] = BYTE(v);
                            bytes[size++] = BYTE(v >> 8);
                        }
                    }
                }
                add(p, bytes, size);
            }
        }
        const BYTE tick[5] = {MsgTick, BYTE(step), BYTE(step >> 8), BYTE(step >> 16),
                              BYTE(step >> 24)};
        for (PlainPlayer& p : players) {
            if (!p.inMission)
                continue;
            add(p, tick, sizeof tick);
            benchmark::DoNotOptimize(p.packet.data());
            sent += p.at;
            p.at = 0;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kPlayers);
    state.SetBytesProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_PlainSelectionReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
