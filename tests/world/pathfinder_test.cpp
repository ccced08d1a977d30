#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/mapfixture.h"
#include "tests/world/plainwave.h"
#include "tests/world/worldfakes.h"
#include "world/objects/building.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"

using world_test::MapSource;
using world_test::PlainTraceBack;
using world_test::PlainWave;
using world_test::WorldFixture;

namespace {

using Cells = std::vector<std::pair<int, int>>;

Cells AsCells(const CellPath& path) {
    Cells cells;
    for (const WORD c : path)
        cells.emplace_back(c & 0xFF, c >> 8);
    return cells;
}

std::string Show(const Cells& cells) {
    std::string s;
    for (const auto& [x, y] : cells)
        s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return s;
}

// A world with a map, a computer side and a connected player's side, and units on the map.
class PathFinding : public ::testing::Test {
protected:
    WorldFixture f;
    Player computer{f.world};
    Player connected{f.world};
    std::vector<std::unique_ptr<Unit>> units;
    CWorldMap* map = nullptr;

    PathFinding() { connected.computerFlag = 0; }

    void Load(const MapSource& src, const CMapParameters& params = {}) {
        f.world.SetMap(src.Build(params));
        map = f.world.Map();
        ASSERT_NE(map, nullptr);
    }

    Unit& Place(int x, int y, int size = 1, int kind = 1, Player* owner = nullptr) {
        auto unit =
            std::make_unique<Unit>(f.world, CLocation(x, y, map), owner ? owner : &computer);
        unit->size = static_cast<BYTE>(size);
        unit->SetMoveKind(static_cast<BYTE>(kind));
        units.push_back(std::move(unit));
        return *units.back();
    }

    void FindStatic(Unit& u, int toX, int toY) {
        map->FindPath(u, u.location.X(), u.location.Y(), toX, toY, true);
    }
    void FindDynamic(Unit& u, int toX, int toY, const Token* target = nullptr) {
        map->FindPath(u, u.location.X(), u.location.Y(), toX, toY, false, target);
    }
};

// Ground for the table of routes.
void OpenLand(MapSource&, CMapParameters&) {}

// From (20, 20) east: (21, 20) and (22, 20) cost 32, the cells north and south of them are
// blocked.
void CostlyGapWithADetour(MapSource& m, CMapParameters& p) {
    p.cost[kTerrainFlowers] = 32;
    for (const int x : {21, 22}) {
        m.SetKind(x, 20, kTerrainFlowers);
        m.Block(x, 19);
        m.Block(x, 21);
    }
}

void WallAtColumn12(MapSource& m, CMapParameters&) {
    for (int y = 8; y < 56; ++y)
        m.Block(12, y);
}

void StonesCosting200(MapSource& m, CMapParameters& p) {
    p.cost[kTerrainStones] = 200;
    m.SetKind(11, 20, kTerrainStones);
    m.SetKind(12, 20, kTerrainStones);
}

TEST_F(PathFinding, SearchesGiveTheseRoutes) {
    struct Case {
        const char* what;
        void (*setUp)(MapSource&, CMapParameters&);
        int kind;
        int fromX, fromY, toX, toY;
        const char* path;
        WORD goalDistance;
    } cases[] = {
        {"straight steps cost 8, diagonals 12; ties go to straight neighbours", OpenLand, 1, 10, 10,
         13, 10, "(11,10)(12,10)(13,10)", 24},
        {"a flyer's diagonal costs 3 against 4 for two straight steps", OpenLand, 3, 10, 10, 11, 11,
         "(11,11)", 3},
        {"of equal routes the straight step next to the goal wins, diagonals first", OpenLand, 1,
         10, 10, 13, 12, "(11,11)(12,12)(13,12)", 32},
        {"a detour lowered within the fourth generation is used at once", CostlyGapWithADetour, 1,
         20, 20, 23, 20, "(20,21)(21,22)(22,22)(23,21)(23,20)", 48},
        {"flyers pass over obstacles", WallAtColumn12, 3, 10, 20, 14, 20,
         "(11,20)(12,20)(13,20)(14,20)", 8},
        {"move kind 2 pays no terrain", StonesCosting200, 2, 10, 20, 13, 20,
         "(11,20)(12,20)(13,20)", 6},
        {"walkers go round costly ground", StonesCosting200, 1, 10, 20, 13, 20,
         "(11,19)(12,19)(13,20)", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapSource src(64, 64);
        CMapParameters params;
        c.setUp(src, params);
        Load(src, params);
        Unit& u = Place(c.fromX, c.fromY, 1, c.kind);
        u.staticPath = {PackCell(40, 40)}; // a static search starts afresh
        FindStatic(u, c.toX, c.toY);
        EXPECT_EQ(Show(AsCells(u.staticPath)), c.path);
        EXPECT_EQ(map->Distance(PackCell(c.toX, c.toY)), c.goalDistance);
        // The dynamic search over the same free ground finds the same route.
        FindDynamic(u, c.toX, c.toY);
        EXPECT_EQ(Show(AsCells(u.dynamicPath)), c.path);
    }
}

TEST_F(PathFinding, StartingOnTheGoalSearchesNothing) {
    Load(MapSource(64, 64));
    Unit& u = Place(10, 10);
    FindStatic(u, 14, 10);
    const WORD reached = map->Distance(PackCell(14, 10));
    u.staticPath = {PackCell(11, 10)};
    u.dynamicPath = {PackCell(11, 10)};
    FindStatic(u, 10, 10);
    EXPECT_TRUE(u.staticPath.empty());
    FindDynamic(u, 10, 10);
    EXPECT_EQ(AsCells(u.dynamicPath), (Cells{{11, 10}}));
    // The layer is as the last search left it.
    EXPECT_EQ(map->Distance(PackCell(14, 10)), reached);
}

TEST_F(PathFinding, AFootprintOfTwoCellsNeedsAGapOfTwo) {
    MapSource src(64, 64);
    // A wall of obstacles with a gap one cell wide at y = 25 and one two cells wide at
    // y = 28 and 29.
    for (int y = 8; y < 56; ++y) {
        if (y != 25 && y != 28 && y != 29)
            src.Block(20, y);
    }
    Load(src);
    for (const int size : {1, 2}) {
        SCOPED_TRACE(size);
        Unit& u = Place(15, 25, size);
        FindStatic(u, 25, 25);
        ASSERT_FALSE(u.staticPath.empty());
        EXPECT_EQ(u.staticPath.back(), PackCell(25, 25));
        for (const WORD c : u.staticPath)
            EXPECT_TRUE(map->FootprintFree(u, c)) << (c & 0xFF) << "," << (c >> 8);
        const bool throughNarrowGap = std::find(u.staticPath.begin(), u.staticPath.end(),
                                                PackCell(20, 25)) != u.staticPath.end();
        EXPECT_EQ(throughNarrowGap, size == 1);
    }
}

// A wall from the top of a 256 x 256 map down to y = 240 stands between the unit and a goal
// 200 cells east; the way round takes over 400 generations.
TEST_F(PathFinding, OnlyAConnectedPlayersUnitSearchesFarForAFreeGoal) {
    MapSource src(256, 256);
    for (int y = 8; y <= 240; ++y)
        src.Block(120, y);
    Load(src);
    const struct {
        Player* owner;
        bool found;
    } cases[] = {{&connected, true}, {&computer, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found ? "connected" : "computer");
        f.notifier.calls.clear();
        Unit& u = Place(20, 30, 1, 1, c.owner);
        FindStatic(u, 220, 30);
        // Within 250 generations the wave gets through the gap, but not 60 cells beyond it.
        EXPECT_NE(map->Distance(PackCell(130, 230)), kUnreached);
        EXPECT_EQ(map->Distance(PackCell(180, 180)) != kUnreached, c.found);
        if (c.found) {
            ASSERT_FALSE(u.staticPath.empty());
            EXPECT_EQ(u.staticPath.back(), PackCell(220, 30));
            EXPECT_TRUE(f.notifier.calls.empty());
        } else {
            // Nothing within 54 rings of the goal was reached: no path, and the owner hears
            // that the goal is out of reach.
            EXPECT_TRUE(u.staticPath.empty());
            EXPECT_EQ(f.notifier.calls, std::vector<std::string>{"SendSystemText 1 0"});
        }
    }
}

TEST_F(PathFinding, AGoalOutOfReachIsToldUnlessTheUnitGetsCloseEnough) {
    const struct {
        int wall; // obstacles this many cells round the goal, the goal itself included
        bool building;
        bool told;
    } cases[] = {
        {0, false, false}, {0, true, false}, {1, false, true},
        {1, true, false},  {2, false, true}, {2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wall) + (c.building ? " building" : ""));
        MapSource src(64, 64);
        for (int y = 20 - c.wall; y <= 20 + c.wall; ++y)
            for (int x = 30 - c.wall; x <= 30 + c.wall; ++x)
                src.Block(x, y);
        Load(src);
        if (c.building) {
            Building* b = f.world.Buildings().Add(
                std::make_unique<Building>(f.world, CLocation(30, 20, map), &computer));
            b->footprintWidth = b->footprintHeight = 1;
            b->cellMask = b->blockingMask = 1;
            ASSERT_TRUE(map->PlaceBuilding(*b));
        }
        f.notifier.calls.clear();
        Unit& u = Place(10, 20, 1, 1, &connected);
        FindStatic(u, 30, 20);
        // The route ends on the reached cell nearest the goal.
        ASSERT_FALSE(u.staticPath.empty());
        EXPECT_EQ(u.staticPath.back(), PackCell(29 - c.wall, 20));
        EXPECT_EQ(f.notifier.calls.size(), c.told ? 1u : 0u);
    }
}

TEST_F(PathFinding, AnOccupiedGoalLeadsNextToIt) {
    Load(MapSource(64, 64));
    Unit& u = Place(10, 10);
    Unit& other = Place(14, 10);
    map->MarkReservation(other, other.location.Packed());
    FindDynamic(u, 14, 10);
    EXPECT_EQ(Show(AsCells(u.dynamicPath)), Show({{11, 10}, {12, 10}, {13, 10}}));
    // The static layer does not know where units stand.
    FindStatic(u, 14, 10);
    EXPECT_EQ(u.staticPath.back(), PackCell(14, 10));

    // Following a 2 x 2 unit from the north-west: the approach cell is the corner facing the
    // follower, the cheapest cell whose footprint touches the target's.
    Unit& big = Place(14, 14, 2);
    map->MarkReservation(big, big.location.Packed());
    u.dynamicPath.clear();
    FindDynamic(u, 14, 14, &big);
    EXPECT_EQ(Show(AsCells(u.dynamicPath)), Show({{11, 11}, {12, 12}, {13, 13}}));
}

// A unit larger than its target, coming in at a slant: the line toward it crosses the facing
// side's column below the ring's corner; the walk still looks only at cells next to the target.
TEST_F(PathFinding, TheApproachWalkStaysOnTheRing) {
    Load(MapSource(64, 64));
    Unit& target = Place(30, 30);
    map->MarkReservation(target, target.location.Packed());
    Unit& u = Place(24, 32, 3);
    FindDynamic(u, 30, 30, &target);
    const WORD cell = map->ApproachCell(u, target);
    const int x = cell & 0xFF;
    const int y = cell >> 8;
    // Ring 0: top-left cells from (27, 27) to (31, 31), on its edge.
    EXPECT_TRUE(x >= 27 && x <= 31 && y >= 27 && y <= 31 &&
                (x == 27 || x == 31 || y == 27 || y == 31))
        << x << "," << y;
    WORD cheapest = kUnreached;
    for (int i = 27; i <= 31; ++i) {
        for (const WORD c : {PackCell(i, 27), PackCell(i, 31), PackCell(27, i), PackCell(31, i)})
            cheapest = std::min(cheapest, map->Distance(c));
    }
    EXPECT_EQ(map->Distance(cell), cheapest);
    ASSERT_FALSE(u.dynamicPath.empty());
    EXPECT_EQ(u.dynamicPath.back(), cell);
}

TEST_F(PathFinding, TheNextStretchAimsAlongTheStaticPath) {
    const struct {
        const char* what;
        int lookup, isntNeeded;  // DynamicByStaticLookup, StaticIsntNeeded
        int pathFrom, pathCells; // the static path: cells (pathFrom .. , 10) eastward
        int goalX;               // where the stretch ends (on row 10)
        int staticLeft;
        DWORD noPath;
    } cases[] = {
        {"the cell three along", 3, 5, 11, 10, 14, 9, 0},
        {"a head further than three cells", 3, 5, 15, 10, 15, 10, 0},
        {"a short path: the destination", 3, 5, 11, 3, 40, 2, 0},
        {"a lookup past the path's end takes its last cell", 7, 5, 11, 6, 16, 5, 0},
        {"an empty path aims at the destination", 3, -1, 11, 0, 40, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMapParameters params;
        params.dynamicByStaticLookup = c.lookup;
        params.staticIsntNeeded = c.isntNeeded;
        Load(MapSource(64, 64), params);
        Unit& u = Place(10, 10);
        for (int i = 0; i < c.pathCells; ++i)
            u.staticPath.push_back(PackCell(c.pathFrom + i, 10));
        u.moveState.destination = PackCell(40, 10);
        map->PlanDynamicTarget(u);
        ASSERT_FALSE(u.dynamicPath.empty());
        EXPECT_EQ(u.dynamicPath.back(), PackCell(c.goalX, 10));
        EXPECT_EQ(u.staticPath.size(), static_cast<size_t>(c.staticLeft));
        EXPECT_EQ(u.moveState.noPath, c.noPath);
    }
}

TEST_F(PathFinding, NoWayToTheDestinationSetsTheNoPathFlag) {
    MapSource src(64, 64);
    for (int y = 20; y <= 40; ++y)
        for (int x = 20; x <= 40; ++x)
            src.Block(x, y);
    Load(src);
    Unit& u = Place(10, 10);
    u.moveState.destination = PackCell(30, 30);
    map->PlanDynamicTarget(u);
    EXPECT_TRUE(u.dynamicPath.empty());
    EXPECT_EQ(u.moveState.noPath, 1u);
}

TEST_F(PathFinding, ReservationsCoverTheFootprint) {
    Load(MapSource(64, 64));
    const struct {
        int kind;
        int size;
        BYTE bit;
    } cases[] = {
        {1, 1, kCellWalkerHere}, {2, 2, kCellWalkerHere}, {3, 2, kCellFlyerHere}, {0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Unit& u = Place(20, 20, c.size, c.kind);
        map->MarkReservation(u, PackCell(30, 30));
        EXPECT_EQ(u.moveState.reservedCell, PackCell(30, 30));
        for (int y = 29; y <= 32; ++y) {
            for (int x = 29; x <= 32; ++x) {
                const bool covered = x >= 30 && y >= 30 && x < 30 + c.size && y < 30 + c.size;
                EXPECT_EQ(map->DynamicFlags(PackCell(x, y)), covered ? c.bit : 0) << x << y;
                EXPECT_EQ(map->StaticFlags(PackCell(x, y)), 0);
            }
        }
        map->UnmarkReservation(u, PackCell(30, 30));
        for (int y = 30; y < 30 + c.size; ++y)
            for (int x = 30; x < 30 + c.size; ++x)
                EXPECT_EQ(map->DynamicFlags(PackCell(x, y)), 0);
    }
}

TEST_F(PathFinding, ADynamicSearchIgnoresTheUnitsOwnReservation) {
    Load(MapSource(64, 64));
    Unit& u = Place(20, 20, 2);
    map->MarkReservation(u, u.location.Packed());
    u.moveState.reservedCell = 0;
    FindDynamic(u, 21, 20); // the footprint there overlaps the unit's own
    EXPECT_EQ(AsCells(u.dynamicPath), (Cells{{21, 20}}));
    EXPECT_EQ(u.moveState.reservedCell, u.location.Packed());
    EXPECT_EQ(map->DynamicFlags(PackCell(21, 21)), kCellWalkerHere);
}

// Two ways of 230 steps from (10, 128) to (240, 128): a row of cost 200 (46000 in all), and a
// tent of diagonals over ground of cost 255 (87860, past what 16 bits hold). Sums past 16 bits
// must never pass for short ones.
TEST_F(PathFinding, SumsPastSixteenBitsNeverWin) {
    MapSource src(256, 256);
    CMapParameters params;
    params.cost[kTerrainFlowers] = 200;
    params.cost[kTerrainSand] = 255;
    for (int y = 8; y < 248; ++y)
        for (int x = 8; x < 248; ++x)
            src.Block(x, y);
    auto open = [&](int x, int y, int kind) {
        src.objects[src.At(x, y)] = 0;
        src.SetKind(x, y, kind);
    };
    for (int x = 10; x <= 240; ++x)
        open(x, 128, kTerrainFlowers);
    for (int i = 1; i <= 115; ++i)
        open(10 + i, 128 - i, kTerrainSand);
    for (int j = 1; j < 115; ++j)
        open(125 + j, 13 + j, kTerrainSand);
    Load(src, params);
    Unit& u = Place(10, 128);
    FindStatic(u, 240, 128);
    EXPECT_EQ(map->Distance(PackCell(240, 128)), 46000);
    ASSERT_EQ(u.staticPath.size(), 230u);
    for (const WORD c : u.staticPath)
        ASSERT_EQ(c >> 8, 128) << (c & 0xFF);
    // Along the tent: 171 diagonals still fit in 16 bits, 172 do not.
    EXPECT_EQ(map->Distance(PackCell(125 + 56, 13 + 56)), 171 * 382);
    EXPECT_EQ(map->Distance(PackCell(125 + 57, 13 + 57)), kUnreached);
}

// Roads every fourth row and column over costly ground: in one generation the wave appends
// many more cells than the 4096 a fixed frontier would hold.
TEST_F(PathFinding, AWideFrontierIsFollowedWhole) {
    MapSource src(256, 256);
    CMapParameters params;
    params.cost[kTerrainSand] = 200;
    params.cost[kTerrainLand] = 1;
    for (int y = 8; y < 248; ++y)
        for (int x = 8; x < 248; ++x)
            src.SetKind(x, y, x % 4 == 0 || y % 4 == 0 ? kTerrainLand : kTerrainSand);
    // The goal is free but walled in, so the wave runs its full bound.
    for (int y = 239; y <= 243; ++y)
        for (int x = 239; x <= 243; ++x)
            if (x != 241 || y != 241)
                src.Block(x, y);
    Load(src, params);
    Unit& u = Place(128, 128, 1, 1, &connected);
    FindStatic(u, 241, 241);

    std::vector<BYTE> layer(kGridCells);
    for (int c = 0; c < kGridCells; ++c)
        layer[c] = map->StaticFlags(static_cast<WORD>(c));
    PlainWave plain;
    plain.Run(layer, *map, kWalkerBlockMask, 1, true, 128, 128, 241, 241, 1000);
    ASSERT_GT(plain.largestGeneration, 4096u);
    for (int c = 0; c < kGridCells; ++c)
        ASSERT_EQ(map->Distance(static_cast<WORD>(c)), plain.dist[c]) << c;
    // It falls back to the cheapest cell next to the walls.
    ASSERT_FALSE(u.staticPath.empty());
    EXPECT_EQ(PackedDistance(u.staticPath.back(), PackCell(241, 241)), 3);
}

bool Inside(const CWorldMap& map, int x, int y, int size) {
    return map.IsInside(x, y) && map.IsInside(x + size - 1, y + size - 1);
}

bool FreeIn(const std::vector<BYTE>& layer, int x, int y, int size, BYTE mask) {
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
            if (layer[PackCell(x + i, y + j)] & mask)
                return false;
    return true;
}

// Random maps, units standing about, searches of every size, kind and mode: every path steps
// from cell to next cell, only where the unit's footprint is free in the layer searched and
// inside the playable rectangle, and ends at the goal or, when the goal was not reached, on
// the cheapest reached cell of the nearest ring round it that holds any. The distance layer
// holds the plain wave's values up to the goal's (and all of them when the goal was not
// reached), none lower beyond, and a path to the goal is the one read back over the plain
// wave's layer.
TEST_F(PathFinding, RandomSearchesKeepTheirPromises) {
    std::mt19937 rng(20250);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    int reachedGoals = 0;
    int fallbacks = 0;
    for (int m = 0; m < 6; ++m) {
        MapSource src(64, 64);
        CMapParameters params;
        params.cost[kTerrainStones] = static_cast<BYTE>(pick(1, 255));
        for (int y = 8; y < 56; ++y) {
            for (int x = 8; x < 56; ++x) {
                src.SetKind(x, y, pick(1, 7));
                if (pick(0, 3) == 0)
                    src.Block(x, y);
            }
        }
        Load(src, params);
        for (int i = 0; i < 12; ++i) {
            // Drawn one after the other: the order of a call's arguments is the compiler's.
            const int x = pick(8, 55);
            const int y = pick(8, 55);
            const int size = pick(1, 2);
            Unit& other = Place(x, y, size, pick(0, 1) ? 1 : 3);
            map->MarkReservation(other, other.location.Packed());
        }
        for (int s = 0; s < 40; ++s) {
            const int size = pick(1, 3);
            const int kind = pick(1, 3);
            const bool staticMode = pick(0, 1);
            Unit& u = Place(8, 8, size, kind, pick(0, 1) ? &connected : &computer);
            int fx = 0;
            int fy = 0;
            for (int tries = 0; tries < 200; ++tries) {
                fx = pick(8, 56 - size);
                fy = pick(8, 56 - size);
                if (map->FootprintFree(u, PackCell(fx, fy)))
                    break;
            }
            u.location.SetCell(fx, fy);
            const int gx = pick(8, 55);
            const int gy = pick(8, 55);
            SCOPED_TRACE(std::to_string(m) + "/" + std::to_string(s) + ": size " +
                         std::to_string(size) + " kind " + std::to_string(kind) +
                         (staticMode ? " static " : " dynamic ") + Show({{fx, fy}, {gx, gy}}));

            // The layer searched: a dynamic search does not see the unit's own reservation.
            std::vector<BYTE> layer(kGridCells);
            for (int c = 0; c < kGridCells; ++c)
                layer[c] = staticMode ? map->StaticFlags(static_cast<WORD>(c))
                                      : map->DynamicFlags(static_cast<WORD>(c));
            if (!staticMode) {
                map->MarkReservation(u, u.location.Packed());
                const BYTE own = kind == 3 ? kCellFlyerHere : kCellWalkerHere;
                for (int j = 0; j < size; ++j)
                    for (int i = 0; i < size; ++i)
                        layer[PackCell(fx + i, fy + j)] &= static_cast<BYTE>(~own);
            }
            const int t = CellDistance(fx, fy, gx, gy);
            const int ahead = staticMode ? params.staticScanAhead : params.dynamicScanAhead;
            int bound = size == 1 ? t + std::max(ahead, t / 4) : t + ahead;
            if (staticMode && size == 1 && u.Owner() == &connected &&
                FreeIn(layer, gx, gy, 1, u.moveState.blockMask))
                bound = 1000;
            PlainWave plain;
            plain.Run(layer, *map, u.moveState.blockMask, size, kind == 1, fx, fy, gx, gy, bound);

            map->FindPath(u, fx, fy, gx, gy, staticMode);
            const CellPath& path = staticMode ? u.staticPath : u.dynamicPath;
            if (!staticMode)
                map->UnmarkReservation(u, u.location.Packed());
            if (fx == gx && fy == gy)
                continue;
            // A search that reaches its goal over even ground leaves only the cells its path
            // is read over, the wave's last generation leaves out cells that don't matter to
            // it: what the layer holds at the goal and up to the goal's distance less the step
            // into it is the plain wave's, and so is the path.
            const WORD goal = PackCell(gx, gy);
            const bool goalReached = plain.dist[goal] != kUnreached;
            const int below = plain.dist[goal] - (kind == 1 ? map->Cost(goal) : 2);
            if (goalReached) {
                ASSERT_EQ(map->Distance(goal), plain.dist[goal]);
            }
            for (int c = 0; c < kGridCells; ++c) {
                const WORD d = map->Distance(static_cast<WORD>(c));
                if (!goalReached || (d != kUnreached && d <= below)) {
                    ASSERT_EQ(d, plain.dist[c]) << c;
                } else if (d != kUnreached) {
                    ASSERT_GE(d, plain.dist[c]) << c;
                }
            }
            if (goalReached) {
                std::vector<BYTE> cost(kGridCells);
                for (int c = 0; c < kGridCells; ++c)
                    cost[c] = map->Cost(static_cast<WORD>(c));
                EXPECT_EQ(std::vector<WORD>(path.begin(), path.end()),
                          PlainTraceBack(plain.dist, cost, kind == 1, PackCell(fx, fy), goal));
            }

            WORD at = PackCell(fx, fy);
            for (const WORD c : path) {
                ASSERT_EQ(PackedDistance(at, c), 1);
                ASSERT_TRUE(FreeIn(layer, c & 0xFF, c >> 8, size, u.moveState.blockMask));
                ASSERT_TRUE(Inside(*map, c & 0xFF, c >> 8, size));
                at = c;
            }
            if (goalReached) {
                ++reachedGoals;
                EXPECT_EQ(at, goal);
                continue;
            }
            ++fallbacks;
            const int limit = staticMode ? t / 4 + 4 : 8;
            int ring = 0;
            WORD cheapest = kUnreached;
            for (int r = 1; r < limit && cheapest == kUnreached; ++r) {
                for (int y = gy - r; y <= gy + r; ++y) {
                    for (int x = gx - r; x <= gx + r; ++x) {
                        if (CellDistance(x, y, gx, gy) == r && x >= 0 && y >= 0 &&
                            plain.dist[PackCell(x, y)] < cheapest) {
                            cheapest = plain.dist[PackCell(x, y)];
                            ring = r;
                        }
                    }
                }
            }
            if (cheapest == kUnreached) {
                EXPECT_TRUE(path.empty());
            } else {
                EXPECT_EQ(PackedDistance(at, goal), ring);
                EXPECT_EQ(plain.dist[at], cheapest);
            }
        }
    }
    EXPECT_GT(reachedGoals, 0);
    EXPECT_GT(fallbacks, 0);
}

// A dynamic search whose wave can reach no cell round its goal nearer than its start keeps the
// path it had, and its distance layer, read later, is the plain wave's over the layer as it was
// searched. The goal at (30, 30) is walled in by its ring 5 but for one gap; the start lies on
// ring 6. The wave runs 10 generations (6 + 3, in pairs) and reaches a cell of ring 6 no sooner
// than its distance from the start, the gap one generation after its nearest neighbour there.
TEST_F(PathFinding, SearchesThatCanReachNothingNearerTheGoalKeepThePathAndTheLayer) {
    constexpr int gx = 30;
    constexpr int gy = 30;
    const struct Case {
        const char* what;
        int fromX, fromY;
        int gapX, gapY;      // the cell of ring 5 left open (0: none)
        bool freeLeftColumn; // the cells below the start on ring 6 cost nothing
        bool kept;           // the path stays as it was
    } cases[] = {
        {"the gap is reached in the last generation", gx - 6, gy - 6, gx + 4, gy - 5, false, false},
        {"the gap lies one generation too far", gx - 6, gy - 6, gx + 5, gy - 5, false, true},
        {"the gap lies next to the start", gx - 6, gy, gx - 5, gy, false, false},
        {"no gap", gx - 6, gy, 0, 0, false, true},
        {"no gap, but a cell of the start's ring reached at 0 comes first", gx - 6, gy, 0, 0, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapSource src(64, 64);
        CMapParameters params;
        params.cost[kTerrainSand] = 0;
        for (int y = gy - 5; y <= gy + 5; ++y)
            for (int x = gx - 5; x <= gx + 5; ++x)
                if (CellDistance(x, y, gx, gy) == 5 && (x != c.gapX || y != c.gapY))
                    src.Block(x, y);
        if (c.freeLeftColumn)
            for (int y = gy + 1; y <= gy + 6; ++y)
                src.SetKind(gx - 6, y, kTerrainSand);
        Load(src, params);
        Unit& u = Place(c.fromX, c.fromY);
        std::vector<BYTE> layer(kGridCells);
        std::vector<BYTE> cost(kGridCells);
        for (int i = 0; i < kGridCells; ++i) {
            layer[i] = map->DynamicFlags(static_cast<WORD>(i));
            cost[i] = map->Cost(static_cast<WORD>(i));
        }
        PlainWave plain;
        plain.Run(layer, cost, u.moveState.blockMask, 1, true, c.fromX, c.fromY, gx, gy, 6 + 3);
        const CellPath before{PackCell(1, 1), PackCell(2, 2)};
        // (Churned: the units' cells written over and over after the search, more often than
        // the put-off search keeps written cells for.)
        for (const auto& [shortcut, churn] : {std::pair{true, 0}, std::pair{true, 400},
                                              std::pair{false, 0}}) {
            map->UseOutOfReachShortcut(shortcut);
            u.dynamicPath = before;
            FindDynamic(u, gx, gy);
            map->UseOutOfReachShortcut(true);
            EXPECT_EQ(u.dynamicPath.size() == before.size() &&
                          std::equal(before.begin(), before.end(), u.dynamicPath.begin()),
                      c.kept);
            // Units stepping onto the cells the wave reached after the search change nothing
            // of the layer it left.
            std::vector<std::unique_ptr<Unit>> later;
            for (int y = gy - 8; y <= gy + 8; ++y)
                for (int x = gx - 8; x <= gx + 8; ++x)
                    if ((x + y) % 3 == 0 && plain.dist[PackCell(x, y)] != kUnreached &&
                        PackCell(x, y) != u.location.Packed()) {
                        later.push_back(
                            std::make_unique<Unit>(f.world, CLocation(x, y, map), &computer));
                        map->MarkReservation(*later.back(), PackCell(x, y));
                    }
            ASSERT_GT(later.size(), 5u);
            for (int round = 0; round < churn; ++round)
                for (const auto& other : later) {
                    map->UnmarkReservation(*other, other->location.Packed());
                    map->MarkReservation(*other, other->location.Packed());
                }
            // (A goal reached over even ground leaves only the cells of its cheapest routes.)
            if (plain.dist[PackCell(gx, gy)] == kUnreached) {
                for (int i = 0; i < kGridCells; ++i)
                    ASSERT_EQ(map->Distance(static_cast<WORD>(i)), plain.dist[i]) << i;
            }
            for (const auto& other : later)
                map->UnmarkReservation(*other, other->location.Packed());
        }
        if (!c.kept) {
            const int limit = 8;
            WORD end = PackCell(gx, gy);
            unsigned best = plain.dist[end];
            for (int r = 1; r < limit && best == kUnreached; ++r)
                for (int k = -r; k <= r; ++k)
                    for (const auto& [x, y] : Cells{{gx + k, gy + r},
                                                    {gx + k, gy - r},
                                                    {gx + r, gy + k},
                                                    {gx - r, gy + k}})
                        if (plain.dist[PackCell(x, y)] < best) {
                            best = plain.dist[PackCell(x, y)];
                            end = PackCell(x, y);
                        }
            ASSERT_NE(end, u.location.Packed());
            // (A read-back that gets nowhere, as over ground that costs nothing, empties the
            // path.)
            std::vector<WORD> want =
                PlainTraceBack(plain.dist, cost, true, u.location.Packed(), end);
            if (!want.empty())
                want.insert(want.end(), before.begin(), before.end());
            EXPECT_EQ(std::vector<WORD>(u.dynamicPath.begin(), u.dynamicPath.end()), want);
        }
    }
}

// Beyond a map's size the grid is open ground of cost 1 up to its very edges, where packed
// steps wrap into the next row and x and y steps into the same row. Searches there reach the
// edges and must still spread exactly as the plain wave does.
TEST_F(PathFinding, SearchesAtTheGridsEdgesSpreadAsThePlainWave) {
    Load(MapSource(64, 64));
    const struct {
        int x, y, size, kind;
    } starts[] = {
        {100, 0, 1, 1}, {255, 3, 1, 1}, {0, 200, 1, 3},   {254, 254, 1, 2}, {100, 0, 2, 1},
        {255, 3, 2, 1}, {0, 200, 3, 3}, {253, 252, 2, 2}, {128, 255, 3, 1}, {70, 70, 7, 1},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(Show({{s.x, s.y}}) + " size " + std::to_string(s.size));
        Unit& u = Place(s.x, s.y, s.size, s.kind);
        const int gx = (s.x + 128) & 0xFF;
        const int gy = (s.y + 100) & 0xFF;
        FindStatic(u, gx, gy);
        std::vector<BYTE> layer(kGridCells);
        for (int c = 0; c < kGridCells; ++c)
            layer[c] = map->StaticFlags(static_cast<WORD>(c));
        const int t = CellDistance(s.x, s.y, gx, gy);
        PlainWave plain;
        plain.Run(layer, *map, u.moveState.blockMask, s.size, s.kind == 1, s.x, s.y, gx, gy,
                  s.size == 1 ? t + std::max(5, t / 4) : t + 5);
        for (int c = 0; c < kGridCells; ++c)
            ASSERT_EQ(map->Distance(static_cast<WORD>(c)), plain.dist[c]) << c;
    }
}

// A unit in a pen searches for a goal beyond its wall again and again: the search takes the
// answer kept only while the cells its wave read hold what they held, costs included, and each
// answer is the one a search with nothing kept gives.
TEST_F(PathFinding, RepeatedDynamicSearchesTakeTheAnswerOnlyOverTheSameCells) {
    MapSource src(64, 64);
    // The pen: a wall round the cells from (18, 18) to (22, 22).
    for (int y = 17; y <= 23; ++y)
        for (int x = 17; x <= 23; ++x)
            if (CellDistance(x, y, 20, 20) == 3)
                src.Block(x, y);
    Load(src);
    // Frost over the pen's column x = 21: dearer ground, and an entry on each cell, so that a
    // cloud coming later changes its cost and no flag.
    std::vector<std::unique_ptr<SpellEffect>> effects;
    auto lay = [&](int kind, int x, int y) {
        effects.push_back(std::make_unique<SpellEffect>(f.world, CLocation(x, y, map)));
        effects.back()->kind = static_cast<BYTE>(kind);
        map->AddEffect(*effects.back(), PackCell(x, y));
    };
    for (int y = 18; y <= 22; ++y)
        lay(kSpellFreezingCloud, 21, y);
    Unit& u = Place(20, 20);
    map->MarkReservation(u, u.location.Packed());
    Unit& other = Place(40, 40);
    const CRepeatedSearches& kept = map->RepeatedSearches();

    // The search, and the same search with nothing kept.
    auto search = [&] {
        u.dynamicPath.clear();
        FindDynamic(u, 28, 20);
        return AsCells(u.dynamicPath);
    };
    auto fresh = [&] {
        map->UseRepeatedSearches(false);
        const Cells cells = search();
        map->UseRepeatedSearches(true);
        return cells;
    };
    // A search is kept when it comes a second time, and answered from the third.
    const Cells first = search();
    EXPECT_EQ(Show(first), "(21,20)(22,20)") << "the pen's cell nearest the goal";
    EXPECT_EQ(search(), first);
    EXPECT_EQ(kept.Answered(), 0u);
    EXPECT_EQ(search(), first);
    EXPECT_EQ(kept.Answered(), 1u);

    // A cloud on the path's frost: only a cost changes, and the path goes round it.
    lay(kSpellPoisonCloud, 21, 20);
    const Cells round = search();
    EXPECT_EQ(kept.Answered(), 1u);
    EXPECT_NE(round, first);
    EXPECT_EQ(round, fresh());
    EXPECT_EQ(search(), round);
    EXPECT_EQ(kept.Answered(), 2u);

    // Another unit's reservation in the pen, off the path: a flag the wave read.
    map->MarkReservation(other, PackCell(18, 22));
    EXPECT_EQ(search(), round);
    EXPECT_EQ(kept.Answered(), 2u);
    // One far off, where the wave never came: the answer is taken.
    map->MarkReservation(other, PackCell(40, 40));
    EXPECT_EQ(search(), round);
    EXPECT_EQ(kept.Answered(), 3u);

    // The wave read the wall's cells round those it reached, and none beyond.
    map->SetMark(23, 22);
    EXPECT_EQ(search(), round);
    EXPECT_EQ(kept.Answered(), 3u);
    map->SetMark(24, 22);
    EXPECT_EQ(search(), round);
    EXPECT_EQ(kept.Answered(), 4u);
}

} // namespace
