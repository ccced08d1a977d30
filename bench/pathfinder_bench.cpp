// Path finding speed: the map's searches against a textbook A* with a binary heap, over the
// same 256 x 256 maps, the same starts and goals, the same step costs and footprint rules.
// Each case is a batch: long static searches of mixed lengths, or short dynamic searches (the
// next stretch of a route, among standing units); units of size 1 and 2; and dynamic searches
// toward goals in the map's border, which neither reaches. The A* reads its path out of its
// parent links, as the map reads its path back from the goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchmaps.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

using bench::AStar;
using bench::FlagsAt;
using bench::Ground;
using bench::GroundName;
using bench::kSide;
using bench::MakeMap;

struct Query {
    WORD from;
    WORD to;
};

// One map with its standing units, and the batches of queries for each size and mode.
struct Scene {
    std::unique_ptr<CWorldMap> map;
    int lowestCost = 255;
    std::vector<Query> queries[2][2]; // [size - 1][static]
    // Dynamic searches toward a goal on the grid's first row or column, in the map's border:
    // as a unit plans that gave its destination back (the grid's first cell).
    std::vector<Query> outOfReach;
};

bool FootprintFree(const CWorldMap& map, bool dynamicLayer, WORD cell, int size, BYTE mask) {
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
            if (FlagsAt(map, dynamicLayer, PackCell((cell & 0xFF) + i, (cell >> 8) + j)) & mask)
                return false;
    return true;
}

// A connected player's unit of the size: it asks the map.
struct Searcher {
    Player player;
    Unit unit;

    explicit Searcher(int size) {
        player.computerFlag = 0;
        unit.owner = &player;
        unit.size = static_cast<BYTE>(size);
    }

    size_t Find(CWorldMap& map, const Query& q, bool staticMode) {
        unit.location.SetCell(q.from & 0xFF, q.from >> 8);
        unit.dynamicPath.clear();
        map.FindPath(unit, q.from & 0xFF, q.from >> 8, q.to & 0xFF, q.to >> 8, staticMode);
        if (!staticMode) // the unit stands nowhere
            map.UnmarkReservation(unit, q.from);
        return staticMode ? unit.staticPath.size() : unit.dynamicPath.size();
    }
};

// Queries that both searches answer with a path to the goal. Static: goals 10 to 200 cells
// away. Dynamic: as a moving unit asks, the cell 2 to 6 steps along its route to a goal
// further off (the route found by the A*), among the standing units.
Scene& SceneFor(Ground ground) {
    static std::unique_ptr<Scene> scenes[3];
    std::unique_ptr<Scene>& scene = scenes[static_cast<int>(ground)];
    if (scene)
        return *scene;
    scene = std::make_unique<Scene>();
    scene->map = MakeMap(ground);
    CWorldMap& map = *scene->map;
    // Every search runs its wave: the batches repeat their queries, which the paths the map
    // keeps would answer without one.
    map.StaticPaths().Enable(false);
    std::mt19937 rng(11);
    // x first, then y: in one call's arguments the order would be the compiler's, and the
    // builds would time different queries.
    auto inside = [&] {
        const int x = 8 + static_cast<int>(rng() % (kSide - 16));
        const int y = 8 + static_cast<int>(rng() % (kSide - 16));
        return PackCell(x, y);
    };
    // Units standing about: 400 walkers' reservations in the dynamic layer.
    Unit stander;
    for (int i = 0; i < 400; ++i)
        map.MarkReservation(stander, inside());
    for (int c = 0; c < kGridCells; ++c)
        if (!(map.StaticFlags(static_cast<WORD>(c)) & kCellBlocksWalkers))
            scene->lowestCost = std::min<int>(scene->lowestCost, map.Cost(static_cast<WORD>(c)));

    AStar astar;
    std::vector<WORD> route;
    for (int size = 1; size <= 2; ++size) {
        Searcher searcher(size);
        for (int mode = 0; mode < 2; ++mode) {
            const bool staticMode = mode == 1;
            std::vector<Query>& batch = scene->queries[size - 1][mode];
            while (batch.size() < (staticMode ? 48u : 256u)) {
                const WORD from = inside();
                const int reach = staticMode ? 10 + static_cast<int>(rng() % 191) : 40;
                const int gx = (from & 0xFF) + static_cast<int>(rng() % (2 * reach + 1)) - reach;
                const int gy = (from >> 8) + (rng() % 2 ? reach : -reach);
                if (!map.IsInside(gx, gy) || !map.IsInside(gx + size - 1, gy + size - 1))
                    continue;
                WORD to = PackCell(gx, gy);
                if (!FootprintFree(map, !staticMode, from, size, kWalkerBlockMask) ||
                    !FootprintFree(map, !staticMode, to, size, kWalkerBlockMask))
                    continue;
                if (!staticMode) {
                    astar.Find(map, true, kWalkerBlockMask, size, true, scene->lowestCost, from, to,
                               route);
                    if (route.size() < 6)
                        continue;
                    to = route[1 + rng() % 5];
                }
                searcher.Find(map, {from, to}, staticMode);
                if (map.Distance(to) != kUnreached)
                    batch.push_back({from, to});
            }
        }
    }
    while (scene->outOfReach.size() < 64u) {
        const WORD from = inside();
        const int along = static_cast<int>(rng() % kSide);
        const WORD to = scene->outOfReach.size() % 4 == 0 ? WORD{0}
                        : rng() % 2                       ? PackCell(along, 0)
                                                          : PackCell(0, along);
        if (FootprintFree(map, true, from, 1, kWalkerBlockMask))
            scene->outOfReach.push_back({from, to});
    }
    return *scene;
}

// The generation bound of a dynamic search of a unit of size 1 (the map's parameters).
int DynamicBound(const Query& q) {
    const int t = CellDistance(q.from & 0xFF, q.from >> 8, q.to & 0xFF, q.to >> 8);
    return t + std::max(CMapParameters{}.dynamicScanAhead, t / 4);
}

void RunMapSearches(benchmark::State& state, Ground ground, int size, bool staticMode) {
    Scene& scene = SceneFor(ground);
    Searcher searcher(size);
    const std::vector<Query>& batch = scene.queries[size - 1][staticMode];
    for (auto _ : state) {
        for (const Query& q : batch)
            benchmark::DoNotOptimize(searcher.Find(*scene.map, q, staticMode));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
}

void RunAStar(benchmark::State& state, Ground ground, int size, bool staticMode) {
    Scene& scene = SceneFor(ground);
    AStar search;
    std::vector<WORD> path;
    const std::vector<Query>& batch = scene.queries[size - 1][staticMode];
    for (auto _ : state) {
        for (const Query& q : batch) {
            search.Find(*scene.map, !staticMode, kWalkerBlockMask, size, true, scene.lowestCost,
                        q.from, q.to, path);
            benchmark::DoNotOptimize(path.size());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
}

void RunMapOutOfReach(benchmark::State& state, Ground ground) {
    Scene& scene = SceneFor(ground);
    Searcher searcher(1);
    for (auto _ : state) {
        for (const Query& q : scene.outOfReach)
            benchmark::DoNotOptimize(searcher.Find(*scene.map, q, false));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * scene.outOfReach.size()));
}

// The A* toward the same goals gives up after closing as many cells as the square the map's
// generation bound allows holds.
void RunAStarOutOfReach(benchmark::State& state, Ground ground) {
    Scene& scene = SceneFor(ground);
    AStar search;
    std::vector<WORD> path;
    const auto free = [&](int x, int y) {
        return !(scene.map->DynamicFlags(PackCell(x, y)) & kWalkerBlockMask);
    };
    for (auto _ : state) {
        for (const Query& q : scene.outOfReach) {
            const size_t side = 2 * static_cast<size_t>(DynamicBound(q)) + 1;
            search.FindWith(*scene.map, free, true, scene.lowestCost, q.from, q.to, path,
                            std::min<size_t>(side * side, kGridCells));
            benchmark::DoNotOptimize(path.size());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * scene.outOfReach.size()));
}

const bool registered = [] {
    for (const Ground ground : {Ground::Open, Ground::Plain, Ground::Maze}) {
        for (const bool staticMode : {true, false}) {
            for (const int size : {1, 2}) {
                const std::string name = std::string(GroundName(ground)) +
                                         (staticMode ? "/static" : "/dynamic") + "/size" +
                                         std::to_string(size);
                benchmark::RegisterBenchmark(("Map/" + name).c_str(), RunMapSearches, ground, size,
                                             staticMode);
                benchmark::RegisterBenchmark(("AStar/" + name).c_str(), RunAStar, ground, size,
                                             staticMode);
            }
        }
    }
    for (const Ground ground : {Ground::Open, Ground::Plain, Ground::Maze}) {
        const std::string name = std::string(GroundName(ground)) + "/dynamic_out_of_reach/size1";
        benchmark::RegisterBenchmark(("Map/" + name).c_str(), RunMapOutOfReach, ground);
        benchmark::RegisterBenchmark(("AStar/" + name).c_str(), RunAStarOutOfReach, ground);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
