// The AI turn: one turn over 2,000 units in 100 groups of four players (two clients' players
// whose groups act unit by unit, two computer sides whose holding groups stand near the
// clients' units or far from them and sleep), on a 128 x 128 map, reported as a share of the
// 500 ms a round of 16 sub-steps has at game speed 8. The reference does the same work in the
// same run without the controller: the map's activity refresh, then a plain walk of every
// awake group's units with the same decisions, and the empty groups cleared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "ai/aicontroller.h"
#include "tests/support/quietworld.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

constexpr int kPlayers = 4;
constexpr int kGroupsPerPlayer = 25;
constexpr int kUnitsPerGroup = 20;
constexpr int kMapSize = 128;
// A round at game speed 8: 16 sub-steps of 31.25 ms.
constexpr double kRoundSeconds = 0.5;

// Four players; groups of 20 units in blocks of 5 x 4 cells. The clients' groups and the first
// computer side's stand together in the map's top rows, the second computer side's far below.
struct Battle {
    Battle() : q(tables, kMapSize) {
        World& w = q.world;
        ai = std::make_unique<CAiController>(w, w.Map(), w.Players(), CAiParameters{});
        int block = 0;
        for (int p = 0; p < kPlayers; ++p) {
            auto made = std::make_unique<Player>(w);
            made->computerFlag = p < 2 ? 0 : 1;
            Player& player = *w.Players().Add(std::move(made));
            for (int g = 0; g < kGroupsPerPlayer; ++g, ++block) {
                UnitGroup& group = *player.groups.Add(std::make_unique<UnitGroup>());
                // Blocks of 5 x 4 cells, 20 to a row of the map; the last side's far below.
                const int bx = 9 + (block % 20) * 5;
                const int by = 9 + (block / 20) * 5 + (p == kPlayers - 1 ? 60 : 0);
                for (int i = 0; i < kUnitsPerGroup; ++i) {
                    auto u = std::make_unique<Unit>(w, CLocation(bx + i % 5, by + i / 5, w.Map()),
                                                    &player);
                    Unit& unit = *group.AddUnit(std::move(u));
                    player.units.Add(unit);
                    w.LiveUnits().AddWithNewId(unit);
                    w.Map()->AddUnit(unit);
                }
                if (player.IsComputer())
                    ai->OrderStop(group);
            }
        }
    }

    CStaticData tables;
    testing_support::QuietWorld q;
    std::unique_ptr<CAiController> ai;
};

// The turn's work without the controller.
void ReferenceTurn(World& world) {
    world.Map()->Refresh();
    PlayerListIter pit;
    for (Player* p = pit.First(world.Players()); p; p = pit.Next()) {
        GroupListIter git;
        for (UnitGroup* g = git.First(p->groups); g; g = git.Next()) {
            if (g->ai->activityCount == 0)
                continue;
            if (g->IsEmpty())
                g->ai->groupMode = kGroupEmpty;
            UnitGroupIter uit;
            for (Unit* u = uit.First(g->Units()); u; u = uit.Next()) {
                if (g->ai->groupMode == kGroupHoldAndFight && !u->ai->groupTarget.Get() &&
                    u->Owner()->IsComputer())
                    u->ai->task = kTaskWatch;
            }
        }
        p->groups.DeleteIf([](const UnitGroup& g) { return g.IsEmpty(); });
    }
}

template <bool kController>
void RunTurns(benchmark::State& state) {
    Battle battle;
    World& world = battle.q.world;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if constexpr (kController)
            battle.ai->Turn(world.Players());
        else
            ReferenceTurn(world);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["share_of_round_percent"] =
        100.0 * seconds / static_cast<double>(state.iterations()) / kRoundSeconds;
    int awake = 0;
    PlayerListIter pit;
    for (Player* p = pit.First(world.Players()); p; p = pit.Next()) {
        GroupListIter git;
        for (UnitGroup* g = git.First(p->groups); g; g = git.Next())
            awake += g->ai->activityCount != 0;
    }
    state.counters["awake_groups"] = awake;
}

BENCHMARK_TEMPLATE(RunTurns, true)
    ->Name("AiController/turn/2000_units_100_groups")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(RunTurns, false)
    ->Name("Reference/turn/2000_units_100_groups")
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
