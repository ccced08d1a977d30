// Path finding speed: the map's searches against a textbook A* with a binary heap, over the
// same 256 x 256 maps, the same starts and goals, the same step costs and footprint rules.
// Each case is a batch: long static searches of mixed lengths, or short dynamic searches (the
// next stretch of a route, among standing units); units of size 1 and 2. The A* reads its path
// out of its parent links, as the map reads its path back from the goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

constexpr int kSide = 256;

enum class Ground { Open, Plain, Maze };

const char* GroundName(Ground g) {
    return g == Ground::Open ? "open" : g == Ground::Plain ? "plain" : "maze";
}

// Tile codes of one terrain kind each (land, grass, flowers, sand, cracked, stones, savanna,
// road).
constexpr WORD kKindTiles[] = {0x14, 0x30, 0x1B0, 0xB0, 0x70, 0x130, 0xF0, 0x330};

// Open: patches of mixed terrain (costs 6 to 14) with clumps of trees and rocks. Plain: all
// land (cost 8) with the same clumps. Maze: corridors three cells wide between walls of one
// cell, on land.
std::unique_ptr<CWorldMap> MakeMap(Ground ground) {
    std::mt19937 rng(7);
    const size_t cells = kSide * kSide;
    std::vector<WORD> tiles(cells, 0x14);
    std::vector<BYTE> objects(cells, 0);
    std::vector<BYTE> heights(cells, 0);
    auto at = [](int x, int y) { return static_cast<size_t>(x + y * kSide); };
    if (ground == Ground::Maze) {
        // A perfect maze over rooms of 4 x 4 cells (3 open, 1 wall), carved depth first.
        constexpr int kRooms = (kSide - 16) / 4;
        for (int y = 8; y < kSide - 8; ++y)
            for (int x = 8; x < kSide - 8; ++x)
                objects[at(x, y)] = (x - 8) % 4 == 3 || (y - 8) % 4 == 3;
        std::vector<bool> seen(kRooms * kRooms, false);
        std::vector<int> stack{0};
        seen[0] = true;
        while (!stack.empty()) {
            const int room = stack.back();
            const int rx = room % kRooms;
            const int ry = room / kRooms;
            int next[4];
            int n = 0;
            const int dx[4] = {1, -1, 0, 0};
            const int dy[4] = {0, 0, 1, -1};
            for (int d = 0; d < 4; ++d) {
                const int nx = rx + dx[d];
                const int ny = ry + dy[d];
                if (nx >= 0 && ny >= 0 && nx < kRooms && ny < kRooms && !seen[ny * kRooms + nx])
                    next[n++] = d;
            }
            if (n == 0) {
                stack.pop_back();
                continue;
            }
            const int d = next[rng() % n];
            const int nx = rx + dx[d];
            const int ny = ry + dy[d];
            // Open the wall between the two rooms.
            for (int i = 0; i < 3; ++i) {
                const int wx = 8 + (dx[d] ? std::max(rx, nx) * 4 - 1 : rx * 4 + i);
                const int wy = 8 + (dy[d] ? std::max(ry, ny) * 4 - 1 : ry * 4 + i);
                objects[at(wx, wy)] = 0;
            }
            seen[ny * kRooms + nx] = true;
            stack.push_back(ny * kRooms + nx);
        }
    } else {
        if (ground == Ground::Open) {
            for (int py = 0; py < kSide; py += 8)
                for (int px = 0; px < kSide; px += 8) {
                    const WORD tile = kKindTiles[rng() % std::size(kKindTiles)];
                    for (int y = py; y < py + 8; ++y)
                        for (int x = px; x < px + 8; ++x)
                            tiles[at(x, y)] = tile;
                }
        }
        for (int clump = 0; clump < 900; ++clump) {
            const int cx = static_cast<int>(rng() % kSide);
            const int cy = static_cast<int>(rng() % kSide);
            const int w = 1 + static_cast<int>(rng() % 5);
            const int h = 1 + static_cast<int>(rng() % 5);
            for (int y = cy; y < std::min(cy + h, kSide); ++y)
                for (int x = cx; x < std::min(cx + w, kSide); ++x)
                    objects[at(x, y)] = 1;
        }
    }
    return CWorldMap::Create({kSide, kSide, tiles, objects, heights}, {}, nullptr);
}

BYTE FlagsAt(const CWorldMap& map, bool dynamicLayer, WORD cell) {
    return dynamicLayer ? map.DynamicFlags(cell) : map.StaticFlags(cell);
}

// The textbook A*: open set in a binary heap ordered by f = g + h, lazy deletion, g and the
// parent links per cell. The heuristic is the octile distance at the map's lowest step cost,
// so it never overestimates. Arrays are reset through the list of cells touched, and the heap
// keeps its storage from one search to the next, as the map keeps its lists.
class AStar {
public:
    AStar() : m_g(kGridCells, UINT32_MAX), m_parent(kGridCells, 0), m_closed(kGridCells, 0) {}

    void Find(const CWorldMap& map, bool dynamicLayer, BYTE mask, int size, bool terrain,
              int lowestCost, WORD from, WORD to, std::vector<WORD>& path) {
        for (const WORD c : m_touched) {
            m_g[c] = UINT32_MAX;
            m_closed[c] = 0;
        }
        m_touched.clear();
        m_open.clear();
        path.clear();
        const int straightLow = terrain ? lowestCost : 2;
        const int diagonalLow = terrain ? lowestCost + lowestCost / 2 : 3;
        const int gx = to & 0xFF;
        const int gy = to >> 8;
        auto heuristic = [&](int x, int y) {
            const int dx = std::abs(x - gx);
            const int dy = std::abs(y - gy);
            const int diagonal = std::min(dx, dy);
            return static_cast<uint32_t>(diagonal * diagonalLow +
                                         (std::max(dx, dy) - diagonal) * straightLow);
        };
        auto free = [&](int x, int y) {
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i)
                    if (FlagsAt(map, dynamicLayer, PackCell(x + i, y + j)) & mask)
                        return false;
            return true;
        };
        m_g[from] = 0;
        m_touched.push_back(from);
        auto push = [&](uint32_t f, WORD c) {
            m_open.push_back({f, c});
            std::push_heap(m_open.begin(), m_open.end(), std::greater<>());
        };
        push(heuristic(from & 0xFF, from >> 8), from);
        while (!m_open.empty()) {
            std::pop_heap(m_open.begin(), m_open.end(), std::greater<>());
            const WORD c = m_open.back().second;
            m_open.pop_back();
            if (m_closed[c])
                continue;
            m_closed[c] = 1;
            if (c == to)
                break;
            const int x = c & 0xFF;
            const int y = c >> 8;
            for (int d = 0; d < kDirections; ++d) {
                const int nx = x + kDirectionDx[d];
                const int ny = y + kDirectionDy[d];
                if (nx < 0 || ny < 0 || nx >= kGridSize || ny >= kGridSize || !free(nx, ny))
                    continue;
                const WORD n = PackCell(nx, ny);
                const bool diagonal = d % 2 == 1;
                const uint32_t cost = map.Cost(n);
                const uint32_t w =
                    terrain ? (diagonal ? cost + cost / 2 : cost) : (diagonal ? 3 : 2);
                const uint32_t g = m_g[c] + w;
                if (g < m_g[n]) {
                    if (m_g[n] == UINT32_MAX)
                        m_touched.push_back(n);
                    m_g[n] = g;
                    m_parent[n] = c;
                    push(g + heuristic(nx, ny), n);
                }
            }
        }
        if (m_g[to] == UINT32_MAX)
            return;
        for (WORD c = to; c != from; c = m_parent[c])
            path.push_back(c);
        std::reverse(path.begin(), path.end());
    }

private:
    using Entry = std::pair<uint32_t, WORD>;
    std::vector<uint32_t> m_g;
    std::vector<WORD> m_parent;
    std::vector<BYTE> m_closed;
    std::vector<WORD> m_touched;
    std::vector<Entry> m_open; // a binary heap, least f on top
};

struct Query {
    WORD from;
    WORD to;
};

// One map with its standing units, and the batches of queries for each size and mode.
struct Scene {
    std::unique_ptr<CWorldMap> map;
    int lowestCost = 255;
    std::vector<Query> queries[2][2]; // [size - 1][static]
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
    std::mt19937 rng(11);
    auto inside = [&] {
        return PackCell(8 + static_cast<int>(rng() % (kSide - 16)),
                        8 + static_cast<int>(rng() % (kSide - 16)));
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
    return *scene;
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
    return true;
}();

} // namespace

BENCHMARK_MAIN();
