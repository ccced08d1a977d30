// Searches over the sample game's own maps, each against the plain wave and the fallback read
// as plainly as it can be: the path (or the path left as it was), and whether the owner is
// told the goal is out of reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/files/filesystem.h"
#include "host/mapfile/mapfile.h"
#include "tests/support/tempdir.h"
#include "tests/world/plainwave.h"
#include "tests/world/worldfakes.h"
#include "world/map/mapparams.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"

using world_test::PlainTraceBack;
using world_test::PlainWave;
using world_test::WorldFixture;

namespace {

// The cheapest reached cell of the nearest ring round the goal that holds one (rings 1 to
// limit - 1, cells off the grid left out, the first of equal ones in the map's order of
// looking); 0 when none.
WORD PlainNearestReached(const std::vector<WORD>& dist, WORD goal, int limit) {
    const int gx = goal & 0xFF;
    const int gy = goal >> 8;
    unsigned best = kUnreached;
    WORD found = 0;
    auto look = [&](int x, int y) {
        if (IsOnGrid(x, y) && dist[PackCell(x, y)] < best) {
            best = dist[PackCell(x, y)];
            found = PackCell(x, y);
        }
    };
    for (int r = 1; r < limit && best == kUnreached; ++r) {
        for (int k = -r; k <= r; ++k) {
            look(gx + k, gy + r);
            look(gx + k, gy - r);
            look(gx + r, gy + k);
            look(gx - r, gy + k);
        }
    }
    return found;
}

// What a static search must give over the map's layers as they are: the path and whether the
// owner is told that the goal is out of reach.
struct StaticAnswer {
    std::vector<WORD> path;
    bool told = false;
    bool operator==(const StaticAnswer&) const = default;
};

StaticAnswer PlainStatic(const CWorldMap& map, const Unit& u, bool connected, WORD from,
                         WORD goal) {
    std::vector<BYTE> layer(kGridCells);
    std::vector<BYTE> cost(kGridCells);
    for (int c = 0; c < kGridCells; ++c) {
        layer[c] = map.StaticFlags(static_cast<WORD>(c));
        cost[c] = map.Cost(static_cast<WORD>(c));
    }
    const int size = std::max<int>(u.GetSize(), 1);
    const BYTE mask = u.moveState.blockMask;
    auto freeAt = [&](WORD c) {
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                if (layer[PackCell((c & 0xFF) + i, (c >> 8) + j)] & mask)
                    return false;
        return true;
    };
    const int fx = from & 0xFF;
    const int fy = from >> 8;
    const int gx = goal & 0xFF;
    const int gy = goal >> 8;
    const int t = CellDistance(fx, fy, gx, gy);
    const int ahead = map.Parameters().staticScanAhead;
    int bound = size == 1 ? t + std::max(ahead, t / 4) : t + ahead;
    if (size == 1 && connected && freeAt(goal))
        bound = 1000;
    const bool terrain = u.GetMoveKind() == 1;
    PlainWave plain;
    plain.Run(layer, cost, mask, size, terrain, fx, fy, gx, gy, bound);
    StaticAnswer answer;
    WORD end = goal;
    if (plain.dist[goal] == kUnreached) {
        end = PlainNearestReached(plain.dist, goal, t / 4 + 4);
        const int near = map.BuildingAt(gx, gy) ? 2 : 1;
        answer.told = end == 0 || PackedDistance(end, goal) > near;
    }
    if (end != 0 && end != from)
        answer.path = PlainTraceBack(plain.dist, cost, terrain, from, end);
    return answer;
}

struct SampleMap {
    std::string name;
    std::unique_ptr<CMapFile> file;
};

class SampleMapPaths : public ::testing::Test {
protected:
    WorldFixture f;
    Player computer{f.world};
    Player connected{f.world};
    std::vector<std::unique_ptr<Unit>> units;
    std::vector<std::unique_ptr<SpellEffect>> effects;
    std::vector<std::unique_ptr<Building>> buildings;
    CMapParameters params;
    std::vector<SampleMap> maps;

    void SetUp() override {
        connected.computerFlag = 0;
        std::unique_ptr<CFileSystem> saved =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        params = LoadMapParameters();
        for (const char* name : {"glade.tvm", "fords.tvm", "Scenario\\10.tvm", "Scenario\\20.tvm"})
            maps.push_back({name, ParseMapFile(name)});
        ReplaceFileSystem(std::move(saved));
    }

    // The sample's map, made the world's.
    CWorldMap& UseMap(const SampleMap& sample) {
        const CMapFile& file = *sample.file;
        f.world.SetMap(
            CWorldMap::Create({file.width, file.height, file.tiles, file.obstacles, file.altitudes},
                              params, &f.world.LiveUnits()));
        return *f.world.Map();
    }

    Unit& Place(CWorldMap& map, int x, int y, int size, int kind, Player& owner) {
        auto unit = std::make_unique<Unit>(f.world, CLocation(x, y, &map), &owner);
        unit->size = static_cast<BYTE>(size);
        unit->SetMoveKind(static_cast<BYTE>(kind));
        units.push_back(std::move(unit));
        return *units.back();
    }

    // A computer's unit of one cell standing at the cell (its reservation marked), when the cell
    // is free.
    void Stand(CWorldMap& map, int x, int y, int kind, std::vector<Unit*>& standing) {
        Unit& other = Place(map, x, y, 1, kind, computer);
        const WORD c = PackCell(x, y);
        if (map.FootprintFree(other, c) && map.FootprintFreeDynamic(other, c)) {
            map.MarkReservation(other, c);
            standing.push_back(&other);
        }
    }

    // Changes made on cells of the paths found, so that they matter to the answers kept: walls
    // raised and gone, clouds that make cells dearer, buildings, units walking in and out, marks.
    struct GroundChanges {
        std::vector<WORD> pathCells;
        std::vector<std::pair<SpellEffect*, WORD>> onGround;
        std::vector<Building*> placed;
        std::vector<Unit*> walkers;
    };
    // With `cloudsOnly`, only clouds come and go: the costs change, and no flag.
    template <class Pick>
    void Change(CWorldMap& map, GroundChanges& g, Pick& pick, bool cloudsOnly = false) {
        const WORD c =
            g.pathCells[static_cast<size_t>(pick(0, static_cast<int>(g.pathCells.size()) - 1))];
        switch (cloudsOnly ? pick(1, 2) : pick(0, 5)) {
        case 0:
        case 1: { // a wall of earth (closed for walkers) or a cloud (dearer ground)
            auto effect = std::make_unique<SpellEffect>(f.world, CLocation(c & 0xFF, c >> 8, &map));
            effect->kind = static_cast<BYTE>(!cloudsOnly && pick(0, 1) ? kSpellWallOfEarth
                                                                       : kSpellPoisonCloud);
            map.AddEffect(*effect, c);
            g.onGround.push_back({effect.get(), c});
            effects.push_back(std::move(effect));
            break;
        }
        case 2: // the oldest effect goes
            if (!g.onGround.empty()) {
                map.RemoveEffect(*g.onGround.front().first, g.onGround.front().second);
                g.onGround.erase(g.onGround.begin());
            }
            break;
        case 3: { // a building, or the last one goes
            if (!g.placed.empty() && pick(0, 1)) {
                map.RemoveBuilding(*g.placed.back());
                g.placed.pop_back();
                break;
            }
            auto b = std::make_unique<Building>(f.world, CLocation(c & 0xFF, c >> 8, &map));
            b->footprintWidth = 2;
            b->footprintHeight = 2;
            b->cellMask = 0b1111;
            b->blockingMask = static_cast<DWORD>(pick(0, 15));
            if (map.PlaceBuilding(*b))
                g.placed.push_back(b.get());
            buildings.push_back(std::move(b));
            break;
        }
        case 4: // a unit walks in, or one walks out
            if (!g.walkers.empty() && pick(0, 1)) {
                map.RemoveUnit(*g.walkers.back());
                g.walkers.pop_back();
            } else {
                Unit& w = Place(map, c & 0xFF, c >> 8, 1, 1, computer);
                if (map.AddUnit(w))
                    g.walkers.push_back(&w);
            }
            break;
        default:
            if (map.IsMarked(c & 0xFF, c >> 8))
                map.ClearMark(c & 0xFF, c >> 8);
            else
                map.SetMark(c & 0xFF, c >> 8);
            break;
        }
    }
    // Takes the changes off the map, so that the next map comes with nothing of this one on it.
    void Undo(CWorldMap& map, GroundChanges& g) {
        for (const auto& [effect, cell] : g.onGround)
            map.RemoveEffect(*effect, cell);
        for (Building* b : g.placed)
            map.RemoveBuilding(*b);
        for (Unit* w : g.walkers)
            map.RemoveUnit(*w);
        effects.clear();
        buildings.clear();
    }
};

TEST_F(SampleMapPaths, SearchesFindThePlainWavesPaths) {
    std::mt19937 rng(8221);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    // A cell's x drawn before its y (the order of a call's arguments is the compiler's), each
    // kept on the map's 256 x 256 cells.
    auto pickCell = [&](int x0, int x1, int y0, int y1) {
        const int x = std::clamp(pick(x0, x1), 0, 255);
        return PackCell(x, std::clamp(pick(y0, y1), 0, 255));
    };
    int reached = 0;
    int fellBack = 0;
    int nothingNear = 0;
    for (SampleMap& sample : maps) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(sample.file && sample.file->IsValid());
        CWorldMap& map = UseMap(sample);
        auto anyCell = [&] {
            return pickCell(map.MinX(), map.MaxX(), map.MinY(), map.MaxY());
        };
        // Units standing about, each holding its cells in the dynamic layer.
        std::vector<WORD> standing;
        for (int i = 0; i < 40; ++i) {
            const WORD c = anyCell();
            const int size = pick(1, 2);
            Unit& other = Place(map, c & 0xFF, c >> 8, size, pick(0, 1) ? 1 : 3, computer);
            if (map.FootprintFree(other, c)) {
                map.MarkReservation(other, c);
                standing.push_back(c);
            }
        }
        ASSERT_FALSE(standing.empty());
        std::vector<BYTE> cost(kGridCells);
        for (int c = 0; c < kGridCells; ++c)
            cost[c] = map.Cost(static_cast<WORD>(c));

        for (int s = 0; s < 48; ++s) {
            const int size = pick(1, 2);
            const int kind = pick(1, 3);
            const bool staticMode = pick(0, 1);
            Unit& u = Place(map, 0, 0, size, kind, pick(0, 1) ? connected : computer);
            WORD from = anyCell();
            for (int tries = 0; tries < 200 && !map.FootprintFree(u, from); ++tries)
                from = anyCell();
            u.location.SetCell(from & 0xFF, from >> 8);
            // Goals anywhere: on the map, on a standing unit, in the border, the grid's first
            // cell (the destination of a unit that gave its destination back).
            WORD goal = 0;
            switch (s % 4) {
            case 0:
                goal = anyCell();
                break;
            case 1:
                goal =
                    standing[static_cast<size_t>(pick(0, static_cast<int>(standing.size()) - 1))];
                break;
            case 2:
                goal = pickCell(0, 255, 0, 255);
                break;
            default:
                goal = pickCell(0, 3, 0, 3);
                break;
            }
            const int fx = from & 0xFF;
            const int fy = from >> 8;
            const int gx = goal & 0xFF;
            const int gy = goal >> 8;
            SCOPED_TRACE(std::to_string(s) + ": size " + std::to_string(size) + " kind " +
                         std::to_string(kind) + (staticMode ? " static (" : " dynamic (") +
                         std::to_string(fx) + "," + std::to_string(fy) + ") to (" +
                         std::to_string(gx) + "," + std::to_string(gy) + ")");
            if (from == goal)
                continue;

            // The layer searched: a dynamic search does not see the unit's own reservation.
            if (!staticMode)
                map.MarkReservation(u, from);
            std::vector<BYTE> layer(kGridCells);
            for (int c = 0; c < kGridCells; ++c)
                layer[c] = staticMode ? map.StaticFlags(static_cast<WORD>(c))
                                      : map.DynamicFlags(static_cast<WORD>(c));
            if (!staticMode) {
                const BYTE own = kind == 3 ? kCellFlyerHere : kCellWalkerHere;
                for (int j = 0; j < size; ++j)
                    for (int i = 0; i < size; ++i)
                        layer[PackCell(fx + i, fy + j)] &= static_cast<BYTE>(~own);
            }
            const BYTE mask = u.moveState.blockMask;
            auto freeAt = [&](WORD c) {
                for (int j = 0; j < size; ++j)
                    for (int i = 0; i < size; ++i)
                        if (layer[PackCell((c & 0xFF) + i, (c >> 8) + j)] & mask)
                            return false;
                return true;
            };
            const int t = CellDistance(fx, fy, gx, gy);
            const int ahead = staticMode ? params.staticScanAhead : params.dynamicScanAhead;
            int bound = size == 1 ? t + std::max(ahead, t / 4) : t + ahead;
            if (staticMode && size == 1 && u.Owner() == &connected && freeAt(goal))
                bound = 1000;
            PlainWave plain;
            plain.Run(layer, cost, mask, size, kind == 1, fx, fy, gx, gy, bound);

            // What the search must give.
            const CellPath before{PackCell(1, 1), PackCell(2, 2)};
            u.dynamicPath = before;
            u.staticPath = before;
            std::vector<WORD> want;
            bool told = false;
            WORD end = goal;
            if (plain.dist[goal] == kUnreached) {
                end = PlainNearestReached(plain.dist, goal, staticMode ? t / 4 + 4 : 8);
                if (staticMode) {
                    const int near = map.BuildingAt(gx, gy) ? 2 : 1;
                    told = end == 0 || PackedDistance(end, goal) > near;
                }
            }
            // A dynamic path read back goes in front of what the path held; a static search
            // starts afresh; a read-back that does not arrive empties the path.
            std::vector<WORD> kept;
            if (!staticMode)
                kept.assign(before.begin(), before.end());
            want = kept;
            if (end != 0 && end != from) {
                want = PlainTraceBack(plain.dist, cost, kind == 1, from, end);
                if (!want.empty())
                    want.insert(want.end(), kept.begin(), kept.end());
            }
            reached += end == goal;
            fellBack += end != goal && end != 0;
            nothingNear += end == 0;

            f.notifier.calls.clear();
            map.FindPath(u, fx, fy, gx, gy, staticMode);
            if (!staticMode)
                map.UnmarkReservation(u, from);
            const CellPath& path = staticMode ? u.staticPath : u.dynamicPath;
            EXPECT_EQ(std::vector<WORD>(path.begin(), path.end()), want);
            EXPECT_EQ(f.notifier.calls.size(), told ? 1u : 0u);
        }
    }
    // Each outcome came up.
    EXPECT_GT(reached, 20);
    EXPECT_GT(fellBack, 10);
    EXPECT_GT(nothingNear, 10);
}

// Dynamic searches among the dense blocks of a battle: units standing a unit a cell with a few
// holes, searches from the holes, the blocks' edges and round them, toward cells in and round
// the blocks (mostly taken) and toward standing units. A start with no free cell round it
// takes the layer the wave would leave without running it, and a wave that can reach no cell
// round the goal (or the target) nearer than the start is put off until its layer is read: the
// path (or the path left as it was) is the plain wave's and its fallback's, and, toward a unit,
// the map's own search with the wave run; the layer, read after the search, is the plain
// wave's when the goal was not reached.
TEST_F(SampleMapPaths, SearchesInACrowdFindThePlainWavesPaths) {
    std::mt19937 rng(1450);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    // A cell's x drawn before its y (the order of a call's arguments is the compiler's), each
    // kept on the map's 256 x 256 cells.
    auto pickCell = [&](int x0, int x1, int y0, int y1) {
        const int x = std::clamp(pick(x0, x1), 0, 255);
        return PackCell(x, std::clamp(pick(y0, y1), 0, 255));
    };
    int hemmedIn = 0;
    int keptToStart = 0;
    int keptOpenStart = 0;
    int keptTowardAUnit = 0;
    int hemmedInBeyondTheRings = 0;
    int reachedElsewhere = 0;
    for (SampleMap& sample : maps) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(sample.file && sample.file->IsValid());
        CWorldMap& map = UseMap(sample);
        std::vector<BYTE> cost(kGridCells);
        for (int c = 0; c < kGridCells; ++c)
            cost[c] = map.Cost(static_cast<WORD>(c));
        // Two blocks of 20 x 8, eleven cells in twelve taken, a few by flyers.
        std::vector<Unit*> standing;
        std::vector<std::pair<int, int>> corners;
        for (int b = 0; b < 2; ++b) {
            const int x0 = pick(map.MinX() + 8, map.MaxX() - 28);
            const int y0 = pick(map.MinY() + 8, map.MaxY() - 16);
            corners.push_back({x0, y0});
            for (int y = y0; y < y0 + 8; ++y) {
                for (int x = x0; x < x0 + 20; ++x) {
                    if (pick(0, 11) == 0)
                        continue;
                    Stand(map, x, y, pick(0, 15) ? 1 : 3, standing);
                }
            }
        }
        ASSERT_GT(standing.size(), 150u);

        for (int s = 0; s < 240; ++s) {
            const int size = pick(0, 5) ? 1 : 2;
            const int kind = pick(0, 5) ? pick(1, 2) : 3;
            Unit& u = Place(map, 0, 0, size, kind, pick(0, 1) ? connected : computer);
            // A start where the footprint is free: mostly a hole in a block, else round it.
            const auto [cx, cy] = corners[static_cast<size_t>(s % 2)];
            const int round = s % 4 == 3 ? 3 : 0;
            WORD from = 0;
            for (int tries = 0; tries < 400 && from == 0; ++tries) {
                const int x = pick(cx - round, cx + 19 + round);
                const WORD c = PackCell(x, pick(cy - round, cy + 7 + round));
                if (map.FootprintFree(u, c) && map.FootprintFreeDynamic(u, c))
                    from = c;
            }
            if (from == 0)
                continue;
            u.location.SetCell(from & 0xFF, from >> 8);
            const int fx = from & 0xFF;
            const int fy = from >> 8;
            // Toward a standing unit (its cell the goal), or a cell near the start.
            Unit* target = nullptr;
            WORD goal;
            if (s % 3 == 0) {
                target = standing[static_cast<size_t>(pick(0, static_cast<int>(standing.size()) - 1))];
                goal = target->location.Packed();
            } else {
                goal = pickCell(fx - 9, fx + 9, fy - 9, fy + 9);
            }
            const int gx = goal & 0xFF;
            const int gy = goal >> 8;
            SCOPED_TRACE(std::to_string(s) + ": size " + std::to_string(size) + " kind " +
                         std::to_string(kind) + (target ? " toward a unit (" : " (") +
                         std::to_string(fx) + "," + std::to_string(fy) + ") to (" +
                         std::to_string(gx) + "," + std::to_string(gy) + ")");
            if (from == goal)
                continue;

            map.MarkReservation(u, from);
            // The layer searched, without the unit's own reservation.
            std::vector<BYTE> layer(kGridCells);
            for (int c = 0; c < kGridCells; ++c)
                layer[c] = map.DynamicFlags(static_cast<WORD>(c));
            const BYTE own = kind == 3 ? kCellFlyerHere : kCellWalkerHere;
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i)
                    layer[PackCell(fx + i, fy + j)] &= static_cast<BYTE>(~own);
            const BYTE mask = u.moveState.blockMask;
            auto freeAt = [&](int x, int y) {
                for (int j = 0; j < size; ++j)
                    for (int i = 0; i < size; ++i)
                        if (layer[PackCell(x + i, y + j)] & mask)
                            return false;
                return true;
            };
            bool hemmed = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx != 0 || dy != 0) && freeAt(fx + dx, fy + dy))
                        hemmed = false;
            hemmedIn += hemmed;

            const CellPath before{PackCell(1, 1), PackCell(2, 2)};
            std::vector<WORD> want;
            std::vector<WORD> wantLayer;
            if (target) {
                // The map's own search with the wave run.
                map.UseHemmedInShortcut(false);
                map.UseOutOfReachShortcut(false);
                u.dynamicPath = before;
                map.FindPath(u, fx, fy, gx, gy, false, target);
                want.assign(u.dynamicPath.begin(), u.dynamicPath.end());
                map.UseHemmedInShortcut(true);
                map.UseOutOfReachShortcut(true);
                keptTowardAUnit +=
                    !hemmed && std::equal(before.begin(), before.end(), want.begin(), want.end());
                const int reach = 7 + size;
                hemmedInBeyondTheRings +=
                    hemmed && (fx < gx - reach || fx > gx + 1 + 7 || fy < gy - reach || fy > gy + 1 + 7);
            } else {
                const int t = CellDistance(fx, fy, gx, gy);
                const int ahead = params.dynamicScanAhead;
                const int bound = size == 1 ? t + std::max(ahead, t / 4) : t + ahead;
                PlainWave plain;
                plain.Run(layer, cost, mask, size, kind == 1, fx, fy, gx, gy, bound);
                const WORD end = plain.dist[goal] == kUnreached ? PlainNearestReached(plain.dist, goal, 8) : goal;
                want.assign(before.begin(), before.end());
                if (end != 0 && end != from) {
                    want = PlainTraceBack(plain.dist, cost, kind == 1, from, end);
                    if (!want.empty())
                        want.insert(want.end(), before.begin(), before.end());
                    ++reachedElsewhere;
                }
                keptToStart += end == from;
                keptOpenStart += !hemmed && (end == from || end == 0);
                // A search that could reach no cell near the goal runs nothing and leaves the
                // layer unreached; every other leaves the plain wave's layer when the goal stays
                // unreached, read here after the unit's reservation is gone.
                bool nearAny = false;
                for (int r = 1; r < 8 && !nearAny; ++r)
                    for (int y = gy - r; y <= gy + r; ++y)
                        for (int x = gx - r; x <= gx + r; ++x)
                            nearAny |= CellDistance(x, y, gx, gy) == r && IsOnGrid(x, y) &&
                                       (PackCell(x, y) == from || freeAt(x, y));
                if (plain.dist[goal] == kUnreached && nearAny)
                    wantLayer = plain.dist;
            }
            u.dynamicPath = before;
            map.FindPath(u, fx, fy, gx, gy, false, target);
            map.UnmarkReservation(u, from);
            EXPECT_EQ(std::vector<WORD>(u.dynamicPath.begin(), u.dynamicPath.end()), want);
            if (!wantLayer.empty()) {
                int firstWrong = -1;
                for (int c = 0; c < kGridCells && firstWrong < 0; ++c)
                    if (map.Distance(static_cast<WORD>(c)) != wantLayer[c])
                        firstWrong = c;
                EXPECT_EQ(firstWrong, -1) << "the layer differs from the plain wave's at this cell";
            }
        }
        for (Unit* other : standing)
            map.UnmarkReservation(*other, other->location.Packed());
    }
    // Starts hemmed in came up often, toward cells and toward units beyond the walk's rings, as
    // did fallbacks to the start and paths that lead somewhere.
    EXPECT_GT(hemmedIn, 100);
    EXPECT_GT(hemmedInBeyondTheRings, 5);
    EXPECT_GT(keptToStart, 50);
    EXPECT_GT(keptOpenStart, 20);
    EXPECT_GT(keptTowardAUnit, 20);
    EXPECT_GT(reachedElsewhere, 50);
}

// The same static searches again and again among changes of the ground (walls raised and
// gone, clouds that make cells dearer, buildings, units walking in and out, marks): each answer,
// kept or found anew, is the plain wave's over the layers as they are at that moment, and the
// owner is told as often.
TEST_F(SampleMapPaths, KeptStaticPathsAreThoseOfAFreshSearch) {
    std::mt19937 rng(1381);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    // A cell's x drawn before its y (the order of a call's arguments is the compiler's), each
    // kept on the map's 256 x 256 cells.
    auto pickCell = [&](int x0, int x1, int y0, int y1) {
        const int x = std::clamp(pick(x0, x1), 0, 255);
        return PackCell(x, std::clamp(pick(y0, y1), 0, 255));
    };
    int repeatsChanged = 0;
    int outcomes[3] = {};
    for (SampleMap& sample : maps) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(sample.file && sample.file->IsValid());
        CWorldMap& map = UseMap(sample);
        ASSERT_TRUE(map.StaticPaths().Enabled());
        auto anyCell = [&] {
            return pickCell(map.MinX(), map.MaxX(), map.MinY(), map.MaxY());
        };
        struct Query {
            Unit* unit;
            bool connected;
            WORD from;
            WORD goal;
            StaticAnswer last;
            bool asked = false;
        };
        std::vector<Query> queries;
        while (queries.size() < 12) {
            const int size = pick(1, 2);
            const int kind = pick(1, 3);
            const bool connected = pick(0, 1);
            Unit& u = Place(map, 0, 0, size, kind, connected ? this->connected : computer);
            WORD from = anyCell();
            for (int tries = 0; tries < 200 && !map.FootprintFree(u, from); ++tries)
                from = anyCell();
            // Goals on the map, in a corner of the grid (nothing reachable) or near the start.
            WORD goal = anyCell();
            if (queries.size() % 4 == 1)
                goal = pickCell(0, 3, 0, 3);
            else if (queries.size() % 4 == 2)
                goal = PackCell(std::clamp((from & 0xFF) + pick(-20, 20), 0, 255),
                                std::clamp((from >> 8) + pick(-20, 20), 0, 255));
            if (goal != from)
                queries.push_back({&u, connected, from, goal, {}});
        }

        GroundChanges changes{{anyCell()}, {}, {}, {}};
        for (int s = 0; s < 96; ++s) {
            if (s % 3 == 2)
                Change(map, changes, pick);
            Query& q = queries[static_cast<size_t>(pick(0, static_cast<int>(queries.size()) - 1))];
            const int fx = q.from & 0xFF;
            const int fy = q.from >> 8;
            SCOPED_TRACE(std::to_string(s) + ": size " + std::to_string(q.unit->GetSize()) +
                         " kind " + std::to_string(q.unit->GetMoveKind()) + " (" +
                         std::to_string(fx) + "," + std::to_string(fy) + ") to (" +
                         std::to_string(q.goal & 0xFF) + "," + std::to_string(q.goal >> 8) + ")");
            const StaticAnswer want = PlainStatic(map, *q.unit, q.connected, q.from, q.goal);
            f.notifier.calls.clear();
            q.unit->staticPath = {PackCell(1, 1)};
            map.FindPath(*q.unit, fx, fy, q.goal & 0xFF, q.goal >> 8, true);
            const StaticAnswer got{{q.unit->staticPath.begin(), q.unit->staticPath.end()},
                                   f.notifier.calls.size() == 1};
            EXPECT_EQ(got.path, want.path);
            EXPECT_EQ(got.told, want.told);
            EXPECT_LE(f.notifier.calls.size(), 1u);
            repeatsChanged += q.asked && !(q.last == want);
            q.last = want;
            q.asked = true;
            ++outcomes[want.path.empty() ? 0 : want.told ? 1 : 2];
            if (want.path.size() > 2)
                changes.pathCells.push_back(want.path[want.path.size() / 2]);
        }
        // Many searches repeated one before them with nothing changed since, and were answered
        // from what was kept.
        EXPECT_GT(map.StaticPaths().Hits(), 15u) << map.StaticPaths().Misses() << " misses";
        Undo(map, changes);
    }
    // The changes made kept answers wrong (and so had to drop them), and every outcome came up.
    EXPECT_GT(repeatsChanged, 10);
    EXPECT_GT(outcomes[0], 5);
    EXPECT_GT(outcomes[1], 5);
    EXPECT_GT(outcomes[2], 20);
}

// Static searches from a few starts toward goals that move about, as units that stand hunting
// a target search again and again, among changes of the ground (any, then clouds alone, which
// change costs and no flag, with units that pay terrain): each answer is the plain wave's over
// the layers as they are, and the owner is told as often; many searches took the generations
// recorded from their start.
TEST_F(SampleMapPaths, SearchesFromOneStartToManyGoalsAreThoseOfAFreshSearch) {
    std::mt19937 rng(1620);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    auto pickCell = [&](int x0, int x1, int y0, int y1) {
        const int x = std::clamp(pick(x0, x1), 0, 255);
        return PackCell(x, std::clamp(pick(y0, y1), 0, 255));
    };
    std::uint64_t taken = 0;
    int outcomes[3] = {};
    for (const bool cloudsOnly : {false, true}) {
        for (SampleMap& sample : maps) {
            SCOPED_TRACE(sample.name + (cloudsOnly ? ", clouds" : ""));
            ASSERT_TRUE(sample.file && sample.file->IsValid());
            CWorldMap& map = UseMap(sample);
            auto anyCell = [&] { return pickCell(map.MinX(), map.MaxX(), map.MinY(), map.MaxY()); };
            struct Hunter {
                Unit* unit;
                bool connected;
                WORD from;
                WORD goal; // moves a few cells between searches, or anywhere now and then
            };
            std::vector<Hunter> hunters;
            while (hunters.size() < 4) {
                const int size = pick(1, 2);
                const int kind = cloudsOnly ? 1 : pick(1, 3);
                const bool connected = pick(0, 1);
                Unit& u = Place(map, 0, 0, size, kind, connected ? this->connected : computer);
                WORD from = anyCell();
                for (int tries = 0; tries < 200 && !map.FootprintFree(u, from); ++tries)
                    from = anyCell();
                hunters.push_back({&u, connected, from, from});
            }
            GroundChanges changes{{anyCell()}, {}, {}, {}};
            const std::uint64_t takenBefore = map.StaticPaths().RecordsTaken();
            for (int s = 0; s < 128; ++s) {
                if (s % 12 == 11)
                    Change(map, changes, pick, cloudsOnly);
                Hunter& h = hunters[static_cast<size_t>(pick(0, 3))];
                const int hx = h.goal & 0xFF;
                const int hy = h.goal >> 8;
                h.goal = pick(0, 5) == 0 ? anyCell() : pickCell(hx - 3, hx + 3, hy - 3, hy + 3);
                if (h.goal == h.from)
                    continue;
                const int fx = h.from & 0xFF;
                const int fy = h.from >> 8;
                SCOPED_TRACE(std::to_string(s) + ": size " + std::to_string(h.unit->GetSize()) +
                             " kind " + std::to_string(h.unit->GetMoveKind()) + " (" +
                             std::to_string(fx) + "," + std::to_string(fy) + ") to (" +
                             std::to_string(h.goal & 0xFF) + "," + std::to_string(h.goal >> 8) +
                             ")");
                const StaticAnswer want = PlainStatic(map, *h.unit, h.connected, h.from, h.goal);
                f.notifier.calls.clear();
                h.unit->staticPath = {PackCell(1, 1)};
                map.FindPath(*h.unit, fx, fy, h.goal & 0xFF, h.goal >> 8, true);
                const StaticAnswer got{{h.unit->staticPath.begin(), h.unit->staticPath.end()},
                                       f.notifier.calls.size() == 1};
                EXPECT_EQ(got.path, want.path);
                EXPECT_EQ(got.told, want.told);
                EXPECT_LE(f.notifier.calls.size(), 1u);
                ++outcomes[want.path.empty() ? 0 : want.told ? 1 : 2];
                if (want.path.size() > 2)
                    changes.pathCells.push_back(want.path[want.path.size() / 2]);
            }
            taken += map.StaticPaths().RecordsTaken() - takenBefore;
            Undo(map, changes);
        }
    }
    EXPECT_GT(taken, 250u);
    EXPECT_GT(outcomes[0], 15);
    EXPECT_GT(outcomes[2], 300);
}

// Units held up in a crowd search again and again while the crowd shifts round them (units
// stepping to other cells, clouds, walls, marks, a target that moves): each dynamic search,
// answered from the same search before it or run anew, leaves the path and the distance layer
// that the same search leaves with nothing kept.
TEST_F(SampleMapPaths, RepeatedDynamicSearchesAreThoseOfAFreshSearch) {
    std::mt19937 rng(1647);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    // x drawn before y.
    auto pickCell = [&](int x0, int x1, int y0, int y1) {
        const int x = pick(x0, x1);
        return PackCell(x, pick(y0, y1));
    };
    std::uint64_t answered = 0;
    int changedAnswers = 0;
    int reachedGoal = 0;
    int towardAUnit = 0;
    for (SampleMap& sample : maps) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(sample.file && sample.file->IsValid());
        CWorldMap& map = UseMap(sample);
        // A block of 16 x 10, nine cells in ten taken.
        const int x0 = pick(map.MinX() + 10, map.MaxX() - 26);
        const int y0 = pick(map.MinY() + 10, map.MaxY() - 20);
        std::vector<Unit*> standing;
        std::vector<WORD> blockCells;
        for (int y = y0; y < y0 + 10; ++y) {
            for (int x = x0; x < x0 + 16; ++x) {
                blockCells.push_back(PackCell(x, y));
                if (pick(0, 9) == 0)
                    continue;
                Stand(map, x, y, pick(0, 15) ? 1 : 3, standing);
            }
        }
        ASSERT_GT(standing.size(), 60u);
        // Searchers among them, each with its own goal (or target) near the block.
        struct Searcher {
            Unit* unit;
            WORD goal;
            Unit* target;
            std::vector<WORD> last;
        };
        std::vector<Searcher> searchers;
        for (int tries = 0; tries < 400 && searchers.size() < 8; ++tries) {
            const int size = pick(0, 4) ? 1 : 2;
            const int kind = pick(0, 5) ? 1 : pick(2, 3);
            const WORD c = pickCell(x0 - 2, x0 + 17, y0 - 2, y0 + 11);
            Unit& u = Place(map, c & 0xFF, c >> 8, size, kind, computer);
            if (!map.FootprintFree(u, c) || !map.FootprintFreeDynamic(u, c))
                continue;
            map.MarkReservation(u, c);
            Unit* target = searchers.size() % 3 == 2
                               ? standing[static_cast<size_t>(pick(0, int(standing.size()) - 1))]
                               : nullptr;
            const WORD goal =
                target ? target->location.Packed() : pickCell(x0 - 6, x0 + 21, y0 - 6, y0 + 15);
            if (goal != c)
                searchers.push_back({&u, goal, target, {}});
        }
        ASSERT_GE(searchers.size(), 6u);
        GroundChanges changes{blockCells, {}, {}, {}};
        // Clouds come and go round the searchers too, over a frost that lies there already: the
        // costs change where they search, and no flag.
        std::vector<WORD> round;
        std::vector<std::pair<SpellEffect*, WORD>> frost;
        for (const Searcher& q : searchers) {
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const WORD c = PackCell(q.unit->location.X() + dx, q.unit->location.Y() + dy);
                    if (std::find(round.begin(), round.end(), c) != round.end())
                        continue;
                    round.push_back(c);
                    auto effect =
                        std::make_unique<SpellEffect>(f.world, CLocation(c & 0xFF, c >> 8, &map));
                    effect->kind = kSpellFreezingCloud;
                    map.AddEffect(*effect, c);
                    frost.push_back({effect.get(), c});
                    effects.push_back(std::move(effect));
                }
            }
        }
        // A standing unit steps to a free cell next to it (a target takes its search's goal
        // with it), or leaves the block, or one that left comes back.
        std::vector<Unit*> away;
        auto shift = [&] {
            if (!away.empty() && pick(0, 3) == 0) {
                Unit& back = *away.back();
                away.pop_back();
                const WORD c = back.location.Packed();
                if (map.FootprintFreeDynamic(back, c))
                    map.MarkReservation(back, c);
                else
                    away.insert(away.begin(), &back);
                return;
            }
            Unit& other = *standing[static_cast<size_t>(pick(0, int(standing.size()) - 1))];
            if (std::find(away.begin(), away.end(), &other) != away.end())
                return;
            const WORD from = other.location.Packed();
            map.UnmarkReservation(other, from);
            if (pick(0, 3) == 0) {
                away.push_back(&other);
                return;
            }
            const WORD to =
                pickCell((from & 0xFF) - 1, (from & 0xFF) + 1, (from >> 8) - 1, (from >> 8) + 1);
            const bool moves =
                to != from && map.FootprintFree(other, to) && map.FootprintFreeDynamic(other, to);
            if (moves)
                other.location.SetCell(to & 0xFF, to >> 8);
            map.MarkReservation(other, other.location.Packed());
            if (moves)
                for (Searcher& s : searchers)
                    if (s.target == &other)
                        s.goal = to;
        };
        const std::uint64_t answeredBefore = map.RepeatedSearches().Answered();
        const CellPath before{PackCell(1, 1), PackCell(2, 2)};
        for (int s = 0; s < 240; ++s) {
            // Stretches of a crowd on the move and of one at rest, a cloud now and then.
            const int what = (s / 16) % 2 ? pick(0, 9) : pick(0, 9) ? 9 : 6;
            if (what < 5)
                for (int k = pick(1, 4); k > 0; --k)
                    shift();
            else if (what == 5)
                Change(map, changes, pick);
            else if (what == 6) {
                changes.pathCells.swap(round);
                Change(map, changes, pick, true);
                changes.pathCells.swap(round);
            }
            Searcher& q = searchers[static_cast<size_t>(pick(0, int(searchers.size()) - 1))];
            Unit& u = *q.unit;
            const int fx = u.location.X();
            const int fy = u.location.Y();
            SCOPED_TRACE(std::to_string(s) + ": size " + std::to_string(u.GetSize()) + " kind " +
                         std::to_string(u.GetMoveKind()) + (q.target ? " toward a unit (" : " (") +
                         std::to_string(fx) + "," + std::to_string(fy) + ") to (" +
                         std::to_string(q.goal & 0xFF) + "," + std::to_string(q.goal >> 8) + ")");
            // The same search with nothing kept, then with what was kept.
            map.UseRepeatedSearches(false);
            u.dynamicPath = before;
            map.FindPath(u, fx, fy, q.goal & 0xFF, q.goal >> 8, false, q.target);
            map.UseRepeatedSearches(true);
            const std::vector<WORD> want(u.dynamicPath.begin(), u.dynamicPath.end());
            std::vector<WORD> wantLayer(kGridCells);
            for (int c = 0; c < kGridCells; ++c)
                wantLayer[c] = map.Distance(static_cast<WORD>(c));
            u.dynamicPath = before;
            map.FindPath(u, fx, fy, q.goal & 0xFF, q.goal >> 8, false, q.target);
            EXPECT_EQ(std::vector<WORD>(u.dynamicPath.begin(), u.dynamicPath.end()), want);
            int firstWrong = -1;
            for (int c = 0; c < kGridCells && firstWrong < 0; ++c)
                if (map.Distance(static_cast<WORD>(c)) != wantLayer[c])
                    firstWrong = c;
            EXPECT_EQ(firstWrong, -1) << "the layer differs from the fresh search's at this cell";
            changedAnswers += !q.last.empty() && q.last != want;
            q.last = want;
            reachedGoal += want.size() > before.size() && want[want.size() - 3] == q.goal;
            towardAUnit += q.target != nullptr;
        }
        answered += map.RepeatedSearches().Answered() - answeredBefore;
        for (Unit* other : standing)
            if (std::find(away.begin(), away.end(), other) == away.end())
                map.UnmarkReservation(*other, other->location.Packed());
        for (Searcher& q : searchers)
            map.UnmarkReservation(*q.unit, q.unit->location.Packed());
        for (const auto& [effect, cell] : frost)
            map.RemoveEffect(*effect, cell);
        Undo(map, changes);
    }
    // Many searches were answered from the one before; the crowd's moves changed many answers,
    // and searches toward units and to their goals came up.
    EXPECT_GT(answered, 100u);
    EXPECT_GT(changedAnswers, 25);
    EXPECT_GT(reachedGoal, 100);
    EXPECT_GT(towardAUnit, 100);
}

} // namespace
