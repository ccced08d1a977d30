// Sight: the sides' seen masks from their units' circles, and one unit's line of sight over the
// ground's heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/map/scangrid.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

using world_test::MapSource;
using world_test::WorldFixture;

namespace {

// A world with a map and two players with scan bits, and units on the map.
class Sight : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the units go first, then the players they belong to,
    // then the world that both were made with.
    WorldFixture f;
    Player red{f.world};
    Player blue{f.world};
    // Holds the units by pointer, so references returned by Place stay good when the vector grows.
    std::vector<std::unique_ptr<Unit>> units;
    // Owned by the world and set again by each Load. A test that loads another map places the unit
    // it scans with afterwards, since a location is built with the map pointer of that moment.
    CWorldMap* map = nullptr;

    Sight() {
        red.scanBit = 0x0002;
        blue.scanBit = 0x0010;
        Load(MapSource(64, 64));
    }

    // Tests change heights in the source before calling this, as the map is built from the source
    // here.
    void Load(const MapSource& src, const CMapParameters& params = {}) {
        f.world.SetMap(src.Build(params));
        map = f.world.Map();
        ASSERT_NE(map, nullptr);
    }

    CScanGrid& Grid() { return map->ScanGrid(); }

    // Gives the unit a location but does not add it to the map's cells. The scans need no more
    // than that. The owner may be null.
    Unit& Place(int x, int y, Player* owner) {
        units.push_back(std::make_unique<Unit>(f.world, CLocation(x, y, map), owner));
        return *units.back();
    }
    // A unit whose line of sight reaches `range` cells over flat ground.
    Unit& Viewer(int x, int y, int range) {
        Unit& u = Place(x, y, &red);
        // The range is the high byte of vision. A range of 255 gives 65280, which as a short is
        // -256, and the test of the steps still expects 255 cells from it.
        u.vision = static_cast<short>(range * 256);
        return u;
    }

    WORD SeenAt(int x, int y) { return map->ScanBuffer()[PackCell(x, y)]; }
    bool VisibleAt(int x, int y) { return Grid().IsVisible(PackCell(x, y)); }
    int VisibleCount() {
        int n = 0;
        // The counter is an int and is cut to a WORD just for the call; a WORD could not step past
        // 0xFFFF to end the loop.
        for (int c = 0; c < kGridCells; ++c)
            n += Grid().IsVisible(static_cast<WORD>(c));
        return n;
    }
};

std::string At(int dx, int dy) {
    return "(" + std::to_string(dx) + "," + std::to_string(dy) + ")";
}

} // namespace

TEST_F(Sight, ARadiusOfFiveHoldsTheCellsCloserThanSix) {
    Unit& u = Place(30, 30, &red);
    // The table below is written for this radius, which the unit has without being given one. A
    // different default should fail here and not in the cases.
    ASSERT_EQ(u.moveState.sightRange, 5);
    Grid().MarkSeen(u);
    // A cell is seen when dx * dx + dy * dy is below 6 * 6 = 36. So (5, 3) with 34 is inside, (5,
    // 4) with 41 is outside, and (6, 0) with exactly 36 is outside too.
    const struct {
        int dx, dy;
        bool seen;
    } cases[] = {
        {0, 0, true},  {5, 3, true},  {4, 4, true},    {5, 4, false}, {-5, -3, true},
        {-4, 4, true}, {3, -5, true}, {-4, -5, false}, {5, 0, true},  {0, -5, true},
        {6, 0, false}, {0, 6, false}, {-6, 0, false},  {5, 5, false}, {1, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeenAt(30 + c.dx, 30 + c.dy), c.seen ? red.scanBit : 0) << At(c.dx, c.dy);
}

TEST_F(Sight, TheCircleIsTheSameForEveryRadiusAndHeldToTwenty) {
    Load(MapSource(256, 256));
    const struct {
        int radius;
        int effective;
    } cases[] = {{0, 0}, {1, 1}, {7, 7}, {20, 20}, {21, 20}, {100, 20}, {255, 20}};
    for (const auto& c : cases) {
        // Counts stay until cleared, so without this a larger circle from an earlier case would
        // show through a smaller one.
        Grid().ClearCounts();
        Unit& u = Place(128, 128, &red);
        u.moveState.sightRange = static_cast<BYTE>(c.radius);
        Grid().MarkSeen(u);
        // Radius 0 gives a limit of 1, which just the unit's own cell meets. Radii above 20 are
        // all checked against 21 * 21 = 441.
        const int limit = (c.effective + 1) * (c.effective + 1);
        // Looks 30 cells out, well past the largest circle, so that a radius not held to 20 is
        // caught.
        for (int dy = -30; dy <= 30; ++dy) {
            for (int dx = -30; dx <= 30; ++dx) {
                const bool inside = dx * dx + dy * dy < limit;
                ASSERT_EQ(SeenAt(128 + dx, 128 + dy), inside ? red.scanBit : 0)
                    << "radius " << c.radius << " at " << At(dx, dy);
            }
        }
    }
}

TEST_F(Sight, EachSideAddsItsOwnBitAndComputerSidesNone) {
    Player computer(f.world);
    ASSERT_EQ(computer.scanBit, 0);
    // The first two units stand six cells apart with radius 5. Red reaches x = 25 and blue starts
    // at x = 21, so x = 23 has both bits, while 18 and 29 have one each.
    Grid().MarkSeen(Place(20, 30, &red));
    Grid().MarkSeen(Place(26, 30, &blue));
    Grid().MarkSeen(Place(40, 40, &computer));
    // A unit without an owner has no side to mark for, and the call has to accept it.
    Grid().MarkSeen(Place(45, 45, nullptr));
    EXPECT_EQ(SeenAt(18, 30), red.scanBit);
    EXPECT_EQ(SeenAt(23, 30), red.scanBit | blue.scanBit);
    EXPECT_EQ(SeenAt(29, 30), blue.scanBit);
    EXPECT_EQ(SeenAt(40, 40), 0);
    EXPECT_EQ(SeenAt(45, 45), 0);

    Grid().ClearCounts();
    EXPECT_EQ(SeenAt(23, 30), 0);
    EXPECT_EQ(SeenAt(20, 30), 0);
}

TEST_F(Sight, ACircleAtTheGridsEdgeDoesNotWrapToItsOtherSide) {
    Load(MapSource(256, 256));
    // Columns and rows 8 and 247 are the ends of the playable rectangle on a 256 map. From x = 247
    // a radius of 20 would reach 267, and in a packed cell that carries into the next row as x =
    // 11.
    const struct {
        int x, y;
    } cases[] = {{247, 100}, {8, 100}, {100, 8}, {100, 247}, {8, 8}, {247, 247}};
    for (const auto& c : cases) {
        Grid().ClearCounts();
        Unit& u = Place(c.x, c.y, &red);
        u.moveState.sightRange = 20;
        Grid().MarkSeen(u);
        int marked = 0;
        for (int cell = 0; cell < kGridCells; ++cell) {
            if (!map->ScanBuffer()[cell])
                continue;
            ++marked;
            const int dx = (cell & 0xFF) - c.x;
            const int dy = (cell >> 8) - c.y;
            // The distance is worked out from the coordinates of the marked cell itself, so a mark
            // that wrapped lies far from the unit and fails.
            ASSERT_LT(dx * dx + dy * dy, 21 * 21)
                << "from " << At(c.x, c.y) << " marked " << At(cell & 0xFF, cell >> 8);
        }
        // Without this a scan that marked nothing would pass.
        EXPECT_GT(marked, 0);
    }
}

TEST_F(Sight, OnFlatGroundTheClearanceDropsAStepPerCell) {
    Unit& u = Viewer(30, 30, 5);
    // The start value is half a step and one step per cell of range: 64 + 5 * 128 = 704.
    ASSERT_EQ(Grid().Step(), 128);
    EXPECT_EQ(Grid().ScanSight(u, u.location.Packed()), CScanGrid::kSightStopped);
    // A cell takes the clearance of the cell before it on its line, less a step times the line's
    // length per ring. Going straight costs 128 and diagonally 181, so (1, 1) has 704 - 181 = 523.
    // For (3, 1) the cost is 134 from the 448 at (2, 0), which leaves 314. Ring 6 shows nothing,
    // so the trace ends and (7, 0) stays 0.
    const struct {
        int dx, dy;
        int clearance;
    } cases[] = {
        {0, 0, 704}, {1, 0, 576}, {-1, 0, 576}, {0, 1, 576}, {5, 0, 64},  {-5, 0, 64}, {0, 5, 64},
        {0, -5, 64}, {6, 0, -64}, {0, -6, -64}, {1, 1, 523}, {2, 2, 342}, {3, 1, 314}, {1, 3, 299},
        {5, 1, 53},  {6, 1, -76}, {7, 0, 0},    {-7, 3, 0},  {19, 19, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Grid().Clearance(c.dx, c.dy), c.clearance) << At(c.dx, c.dy);
        EXPECT_EQ(VisibleAt(30 + c.dx, 30 + c.dy), c.clearance > 0) << At(c.dx, c.dy);
    }
    // Mirrored lines see alike. Lines are not symmetric about the diagonals: (3, 1) looks over
    // (2, 0) but (1, 3) over (1, 2), as its steep slope steps along y.
    for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const int c = Grid().Clearance(dx, dy);
            for (const auto& [mx, my] : {std::pair{-dx, dy}, {dx, -dy}, {-dx, -dy}})
                ASSERT_EQ(Grid().Clearance(mx, my), c) << At(dx, dy) << " vs " << At(mx, my);
            // Ties the marks to the clearances: a cell is marked exactly when its clearance is
            // above zero.
            ASSERT_EQ(VisibleAt(30 + dx, 30 + dy), c > 0) << At(dx, dy);
        }
    }
}

TEST_F(Sight, TheScanRangeSetsHowFarFlatGroundIsSeen) {
    // A wider map than usual: 40 + 20 = 60 has to lie inside the playable rectangle, which on a
    // 64-cell map ends at 55.
    Load(MapSource(80, 80));
    for (const int range : {0, 1, 5, 12, 18, 19, 25}) {
        Grid().ClearMarks();
        Unit& u = Viewer(40, 40, range);
        const int result = Grid().ScanSight(u, u.location.Packed());
        // Along an axis the clearance at ring k is 64 + (range - k) * 128, above zero up to k =
        // range. With range 18 the nineteenth ring has -64 and the trace stops; with 19 it still
        // has 64 and the trace runs through.
        EXPECT_EQ(result, range < 19 ? CScanGrid::kSightStopped : CScanGrid::kSightComplete)
            << "range " << range;
        EXPECT_TRUE(VisibleAt(40, 40));
        // Range 25 would see further on flat ground, but the trace has no more than kSightRings
        // rings.
        const int last = std::min(range, CScanGrid::kSightRings);
        EXPECT_TRUE(VisibleAt(40 + last, 40)) << "range " << range;
        EXPECT_FALSE(VisibleAt(40 + last + 1, 40)) << "range " << range;
        EXPECT_FALSE(VisibleAt(40, 40 - last - 1)) << "range " << range;
    }
}

TEST_F(Sight, HeightsTakeFromTheClearanceOfEverythingBehindThem) {
    MapSource src(64, 64);
    // A wall 100 high east of the viewer at (30, 30), from top to bottom of the map.
    for (int y = 0; y < 64; ++y)
        src.heights[src.At(31, y)] = 100;
    Load(src);
    Unit& u = Viewer(30, 30, 5);
    Grid().ScanSight(u, u.location.Packed());
    // A cell loses its height over the viewer, and the loss is passed on along the line. At (4, 0)
    // that is 704 - 4 * 128 - 100 = 92, and at (5, 0) it is 64 - 100 = -36, hidden, although the
    // ground there is flat. To the west nothing changes.
    const struct {
        int dx, dy;
        int clearance;
    } cases[] = {
        {1, 0, 476}, {4, 0, 92}, {5, 0, -36}, {-5, 0, 64}, {1, 1, 423}, {0, 5, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Grid().Clearance(c.dx, c.dy), c.clearance) << At(c.dx, c.dy);
        EXPECT_EQ(VisibleAt(30 + c.dx, 30 + c.dy), c.clearance > 0) << At(c.dx, c.dy);
    }
}

TEST_F(Sight, AWallThatOutweighsTheClearanceHidesEverythingBehindIt) {
    // Steps of 16: a wall 100 high costs more than the viewer's whole clearance of 88.
    CMapParameters params;
    params.scanShift = 4;
    Load(MapSource(64, 64), params);
    ASSERT_EQ(Grid().Step(), 16);
    // The start is 8 + 5 * 16 = 88. Scanning without a wall gives the values that cells not behind
    // one must keep later.
    Unit& open = Viewer(30, 30, 5);
    ASSERT_EQ(Grid().ScanSight(open, open.location.Packed()), CScanGrid::kSightStopped);
    ASSERT_TRUE(VisibleAt(25, 30));
    ASSERT_TRUE(VisibleAt(35, 30));
    // The clearances are copied because the next map and scan replace them. The array runs from
    // -20 to 20, one ring more than a trace looks at.
    int openClearance[41][41];
    for (int dy = -20; dy <= 20; ++dy) {
        for (int dx = -20; dx <= 20; ++dx)
            openClearance[dx + 20][dy + 20] = Grid().Clearance(dx, dy);
    }

    const struct {
        const char* name;
        bool (*wall)(int dx, int dy);
        bool (*hidden)(int dx, int dy);
        // The value -1 leaves the count unchecked. With the ring round the viewer, the one cell
        // marked is the viewer's own.
        int visible; // cells marked, when known
    } cases[] = {
        {"a column east of the viewer", [](int dx, int) { return dx == 1; },
         [](int dx, int) { return dx >= 1; }, -1},
        {"the ring round the viewer",
         [](int dx, int dy) { return std::max(std::abs(dx), std::abs(dy)) == 1; },
         [](int dx, int dy) { return dx || dy; }, 1},
    };
    for (const auto& c : cases) {
        MapSource src(64, 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (c.wall(x - 30, y - 30))
                    src.heights[src.At(x, y)] = 100;
            }
        }
        // The parameters have to be passed again; the default ones would bring back steps of 128,
        // and the wall would no longer cost more than the whole clearance.
        Load(src, params);
        Unit& u = Viewer(30, 30, 5);
        EXPECT_EQ(Grid().ScanSight(u, u.location.Packed()), CScanGrid::kSightStopped) << c.name;
        if (c.visible >= 0) {
            EXPECT_EQ(VisibleCount(), c.visible) << c.name;
        }
        for (int dy = -20; dy <= 20; ++dy) {
            for (int dx = -20; dx <= 20; ++dx) {
                if (c.hidden(dx, dy)) {
                    // Not strictly below zero: cells of rings the trace did not reach have a
                    // clearance of exactly 0.
                    ASSERT_LE(Grid().Clearance(dx, dy), 0) << c.name << At(dx, dy);
                    ASSERT_FALSE(VisibleAt(30 + dx, 30 + dy)) << c.name << At(dx, dy);
                } else {
                    ASSERT_EQ(Grid().Clearance(dx, dy), openClearance[dx + 20][dy + 20])
                        << c.name << At(dx, dy);
                }
            }
        }
    }
}

TEST_F(Sight, AViewerAboveTheGroundSeesEveryRing) {
    MapSource src(64, 64);
    src.heights[src.At(30, 30)] = 100;
    Load(src);
    Unit& u = Viewer(30, 30, 5);
    // On flat ground a range of 5 stops at ring 6. Here the height of 100 pays back most of each
    // step, so a cell on the axis costs just 28 and all the rings are seen.
    EXPECT_EQ(Grid().ScanSight(u, u.location.Packed()), CScanGrid::kSightComplete);
    // Each cell gains the viewer's height over it: 704 - 19 x (128 - 100).
    EXPECT_EQ(Grid().Clearance(19, 0), 172);
    // Nineteen cells west of x = 30 is 11, the last ring; x = 10 is beyond the rings whatever its
    // clearance would be.
    EXPECT_TRUE(VisibleAt(11, 30));
    EXPECT_FALSE(VisibleAt(10, 30));
}

TEST_F(Sight, OnlyThePlayableRectangleIsLookedAt) {
    // A viewer high above low ground gains clearance at every step: it sees every cell it
    // looks at, and a cell beyond a skipped one would be seen too.
    MapSource src(256, 256);
    // Heights are signed values kept in bytes, so -128 is the lowest ground. With the viewer at
    // 127 each step gains 255 and costs at most 181, on the diagonal, so the clearance keeps
    // growing even from a range of 0.
    std::fill(src.heights.begin(), src.heights.end(), static_cast<BYTE>(-128));
    const struct {
        int x, y;
    } cases[] = {{8, 100}, {247, 100}, {100, 8}, {100, 247}, {247, 247}, {8, 8}};
    for (const auto& c : cases) {
        // A copy for each case, so that the ground has a single peak. The map is new each time as
        // well, and no marks carry over.
        MapSource ground = src;
        ground.heights[ground.At(c.x, c.y)] = 127;
        Load(ground);
        Unit& u = Viewer(c.x, c.y, 0);
        EXPECT_EQ(Grid().ScanSight(u, u.location.Packed()), CScanGrid::kSightComplete);
        for (int y = 0; y < kGridSize; ++y) {
            for (int x = 0; x < kGridSize; ++x) {
                // Checks the whole grid for exact equality: a mark wrapped to the other side fails
                // as surely as a missing one.
                const bool near = std::max(std::abs(x - c.x), std::abs(y - c.y)) <= 19;
                ASSERT_EQ(VisibleAt(x, y), near && map->IsInside(x, y))
                    << "from " << At(c.x, c.y) << " at " << At(x, y);
            }
        }
        // The cell beyond the rectangle's edge keeps no clearance.
        const int outX = c.x == 247 ? 1 : c.x == 8 ? -1 : 0;
        // These give the neighbour just outside the rectangle on the side where the viewer stands;
        // in a corner both are set.
        const int outY = c.y == 247 ? 1 : c.y == 8 ? -1 : 0;
        EXPECT_EQ(Grid().Clearance(outX, outY), 0) << At(c.x, c.y);
    }
}

TEST_F(Sight, MarksGatherUntilCleared) {
    Unit& a = Viewer(20, 20, 2);
    Unit& b = Viewer(40, 40, 2);
    Grid().ScanSight(a, a.location.Packed());
    Grid().ScanSight(b, b.location.Packed());
    // A cell can also be marked without any scan, and it joins the same set of marks.
    Grid().MarkVisible(PackCell(50, 12));
    EXPECT_TRUE(VisibleAt(22, 20));
    EXPECT_TRUE(VisibleAt(38, 40));
    EXPECT_TRUE(VisibleAt(50, 12));
    EXPECT_FALSE(VisibleAt(30, 30));
    // The trace's clearances are the last scan's.
    EXPECT_EQ(Grid().Clearance(2, 0), 64);

    Grid().ClearMarks();
    EXPECT_EQ(VisibleCount(), 0);
}

TEST_F(Sight, MarkedCellsAreListedOnceAndAClearEmptiesJustThem) {
    Unit& a = Viewer(20, 20, 3);
    Unit& b = Viewer(22, 21, 3);
    Grid().ScanSight(a, a.location.Packed());
    // The viewers stand two columns and one row apart with range 3, so the second scan meets many
    // cells that are marked already.
    Grid().ScanSight(b, b.location.Packed()); // much the same cells again
    Grid().MarkVisible(PackCell(20, 20));
    Grid().MarkVisible(PackCell(50, 12));
    // Copied before sorting, since adjacent_find needs equal cells side by side and the grid's own
    // list has to stay in marking order for the check of its front.
    std::vector<WORD> marked(Grid().MarkedCells().begin(), Grid().MarkedCells().end());
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(std::adjacent_find(marked.begin(), marked.end()), marked.end()) << "each once";
    // Together with the check for duplicates this shows that the list and the marks hold the same
    // cells, with none left out.
    EXPECT_EQ(static_cast<int>(marked.size()), VisibleCount());
    for (WORD c : marked)
        EXPECT_TRUE(Grid().IsVisible(c));
    // A scan marks the viewer's own cell before the rings around it.
    EXPECT_EQ(Grid().MarkedCells().front(), a.location.Packed()) << "in the order marked";

    Grid().ClearMarks();
    EXPECT_TRUE(Grid().MarkedCells().empty());
    EXPECT_EQ(VisibleCount(), 0);
    // The clear has to reset the mark of the cell as well as the list. With the mark left set,
    // this cell would count as known and not be listed again.
    Grid().MarkVisible(PackCell(50, 12));
    EXPECT_EQ(Grid().MarkedCells().size(), 1u) << "marked again after the clear";
}

TEST_F(Sight, ATraceLeavesNoClearanceOfAnEarlierLongerOne) {
    Unit& far = Viewer(30, 30, 15);
    ASSERT_EQ(Grid().ScanSight(far, far.location.Packed()), CScanGrid::kSightStopped);
    // Confirms that the longer trace left something at the cells checked for zero further down.
    EXPECT_GT(Grid().Clearance(5, 0), 0);
    EXPECT_GT(Grid().Clearance(-9, 9), 0);
    // Half a step and two steps of scan range: two rings seen, the third looked at in vain.
    Unit& near = Viewer(30, 30, 2);
    ASSERT_EQ(Grid().ScanSight(near, near.location.Packed()), CScanGrid::kSightStopped);
    EXPECT_EQ(Grid().Clearance(2, 0), 64);
    EXPECT_EQ(Grid().Clearance(3, 0), -64) << "the last ring looked at keeps its clearance";
    // The second trace ended at ring 3, so these cells were not looked at this time. They must
    // read 0 and not the clearance left by the first trace.
    EXPECT_EQ(Grid().Clearance(4, 0), 0);
    EXPECT_EQ(Grid().Clearance(5, 0), 0);
    EXPECT_EQ(Grid().Clearance(-9, 9), 0);
}

// The step is 1 << shift with the shift held to 0 to 15, so 16 and 40 both give 32768 and -3 gives
// 1.
TEST_F(Sight, TheStepComesFromTheMapsShiftHeldToItsRange) {
    const struct {
        int shift;
        int step;
    } cases[] = {{7, 128}, {0, 1}, {4, 16}, {15, 32768}, {16, 32768}, {40, 32768}, {-3, 1}};
    for (const auto& c : cases) {
        CMapParameters params;
        params.scanShift = c.shift;
        Load(MapSource(64, 64), params);
        EXPECT_EQ(Grid().Step(), c.step) << "shift " << c.shift;
        Unit& u = Viewer(30, 30, 255);
        Grid().ScanSight(u, u.location.Packed());
        // Half a step is taken as a whole number: at shift 0 it is 0 and the start is 255. At
        // shift 15 it is 16384 + 255 * 32768 = 8372224, far beyond 16 bits.
        EXPECT_EQ(Grid().Clearance(0, 0), c.step / 2 + 255 * c.step) << "shift " << c.shift;
        EXPECT_EQ(Grid().Clearance(1, 0), Grid().Clearance(0, 0) - c.step) << "shift " << c.shift;
    }
}

// A trace held to fewer rings marks, within them, just what the whole trace marks there and
// leaves the same clearances, and marks nothing beyond them: over random hills, from cells at
// and next to the playable rectangle's edges and the grid's, at every scan range and every
// number of rings; it says it stopped only when a ring within them showed nothing.
TEST_F(Sight, ATraceHeldToItsRingsMarksWhatTheWholeTraceMarksWithinThem) {
    std::mt19937 rng(17);
    const auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // These count how often the interesting cases occur, so that the test cannot pass on ground
    // where the limit on rings makes no difference.
    int beyond = 0;
    int stopped = 0;
    for (int ground = 0; ground < 3; ++ground) {
        MapSource src(64, 64);
        for (int hill = 0; hill < 14; ++hill) {
            const int hx = below(64);
            const int hy = below(64);
            const int r = 2 + below(9);
            const int peak = 10 + below(110);
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    // Distance is the larger of the two offsets, so a hill is a square pyramid.
                    // With r = 4 and a peak of 40 it adds 40, 30, 20 and 10 at distances 0 to 3.
                    // Overlapping hills add up and are held to 127, the most a signed height can
                    // be.
                    const int d = std::max(std::abs(x - hx), std::abs(y - hy));
                    if (d < r)
                        src.heights[src.At(x, y)] =
                            static_cast<BYTE>(std::min(127, src.heights[src.At(x, y)] + peak * (r - d) / r));
                }
            }
        }
        Load(src);
        // Half of the coordinates come from this list: the grid's corners, the playable
        // rectangle's ends at 8 and 55, and cells beside them. Random picks alone would seldom
        // land there.
        static const int kEdges[] = {0, 1, 7, 8, 9, 12, 51, 54, 55, 56, 62, 63};
        for (int view = 0; view < 30; ++view) {
            const int x = below(2) == 0 ? kEdges[below(12)] : below(64);
            const int y = below(2) == 0 ? kEdges[below(12)] : below(64);
            Unit& u = Viewer(x, y, below(26));
            const WORD centre = PackCell(x, y);
            Grid().ClearMarks();
            // The trace without a limit on rings is the reference. Its clearances and marks are
            // copied below, because the limited traces overwrite both.
            Grid().ScanSight(u, centre);
            int clearance[41][41];
            bool visible[41][41];
            for (int dy = -20; dy <= 20; ++dy) {
                for (int dx = -20; dx <= 20; ++dx) {
                    clearance[dx + 20][dy + 20] = Grid().Clearance(dx, dy);
                    visible[dx + 20][dy + 20] =
                        IsOnGrid(x + dx, y + dy) && VisibleAt(x + dx, y + dy);
                }
            }
            // The first ring the whole trace saw nothing on, if any.
            int empty = CScanGrid::kSightRings + 1;
            // Goes from the outermost ring inwards, so the value left at the end is the innermost
            // empty ring. If no ring is empty, it stays one past the last, and no number of rings
            // reaches it.
            for (int k = CScanGrid::kSightRings; k >= 1; --k) {
                bool seen = false;
                for (int dy = -k; dy <= k; ++dy)
                    for (int dx = -k; dx <= k; ++dx)
                        seen |= std::max(std::abs(dx), std::abs(dy)) == k && visible[dx + 20][dy + 20];
                if (!seen)
                    empty = k;
            }
            // Starts at 0, where just the viewer's own cell may be marked.
            for (int rings = 0; rings <= CScanGrid::kSightRings; ++rings) {
                Grid().ClearMarks();
                const int result = Grid().ScanSight(u, centre, rings);
                EXPECT_EQ(result, empty <= rings ? CScanGrid::kSightStopped
                                                 : CScanGrid::kSightComplete)
                    << "from " << At(x, y) << " rings " << rings;
                stopped += empty <= rings;
                for (int dy = -20; dy <= 20; ++dy) {
                    for (int dx = -20; dx <= 20; ++dx) {
                        // Skips offsets that leave the grid, where packing the coordinates would
                        // name a cell on another side.
                        if (!IsOnGrid(x + dx, y + dy))
                            continue;
                        const bool within = std::max(std::abs(dx), std::abs(dy)) <= rings;
                        ASSERT_EQ(VisibleAt(x + dx, y + dy), within && visible[dx + 20][dy + 20])
                            << "from " << At(x, y) << " rings " << rings << " at " << At(dx, dy);
                        // Clearances are compared within the rings alone. Outside them the loop
                        // counts the cells that the whole trace saw and this one left out.
                        if (within)
                            ASSERT_EQ(Grid().Clearance(dx, dy), clearance[dx + 20][dy + 20])
                                << "from " << At(x, y) << " rings " << rings << " at " << At(dx, dy);
                        else
                            beyond += visible[dx + 20][dy + 20];
                    }
                }
            }
        }
    }
    // The rings left out held cells the whole trace saw, and traces stopped within them.
    EXPECT_GE(beyond, 1000);
    EXPECT_GE(stopped, 100);
}

// A cell's line of sight decides what the whole trace marks there whenever every cell before
// it on the line is seen: over random hills and pits, at steps of 16 to 128, from cells at and
// next to the playable rectangle's edges and the grid's, at every scan range, for every cell
// within the rings and the ring beyond. When a cell before it is hidden the line can't tell.
TEST_F(Sight, ALineOfSightDecidesWhatTheTraceMarksWhenTheCellsBeforeItAreSeen) {
    std::mt19937 rng(29);
    const auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int seen = 0;
    int hidden = 0;
    int undecided = 0;
    for (int ground = 0; ground < 6; ++ground) {
        MapSource src(64, 64);
        for (int hill = 0; hill < 18; ++hill) {
            const int hx = below(64);
            const int hy = below(64);
            const int r = 1 + below(8);
            // Peaks run from 10 to 127 and pits from -10 to -128, so the whole signed range can
            // occur.
            const int peak = below(2) == 0 ? 10 + below(118) : -10 - below(119);
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    // Sets a flat-topped square instead of adding a slope, which makes the sudden
                    // steps that hide and uncover cells. Later squares overwrite earlier ones.
                    if (std::max(std::abs(x - hx), std::abs(y - hy)) < r) {
                        BYTE& h = src.heights[src.At(x, y)];
                        h = static_cast<BYTE>(static_cast<signed char>(peak));
                    }
                }
            }
        }
        CMapParameters params;
        // Six grounds take shifts 4, 5, 6, 7, 4 and 5, that is steps of 16, 32, 64 and 128.
        params.scanShift = 4 + ground % 4;
        Load(src, params);
        static const int kEdges[] = {0, 1, 7, 8, 9, 12, 51, 54, 55, 56, 62, 63};
        for (int view = 0; view < 40; ++view) {
            const int x = below(2) == 0 ? kEdges[below(12)] : below(64);
            const int y = below(2) == 0 ? kEdges[below(12)] : below(64);
            Unit& u = Viewer(x, y, below(30));
            const WORD centre = PackCell(x, y);
            Grid().ClearMarks();
            Grid().ScanSight(u, centre);
            // One ring more than the trace looks at, so that the answer for cells out of reach is
            // compared too.
            const int ring = CScanGrid::kSightRings + 1;
            for (int dy = -ring; dy <= ring; ++dy) {
                for (int dx = -ring; dx <= ring; ++dx) {
                    if (!IsOnGrid(x + dx, y + dy))
                        continue;
                    const WORD cell = PackCell(x + dx, y + dy);
                    const CScanGrid::LineSight line = Grid().SightAlongLine(u, centre, cell);
                    // An undecided line makes no claim about the mark, so there is nothing to
                    // compare; it is counted to show that the case does occur.
                    if (line == CScanGrid::LineSight::kUndecided) {
                        ++undecided;
                        continue;
                    }
                    ASSERT_EQ(line == CScanGrid::LineSight::kSees, Grid().IsVisible(cell))
                        << "from " << At(x, y) << " step " << Grid().Step() << " at " << At(dx, dy);
                    (line == CScanGrid::LineSight::kSees ? seen : hidden) += 1;
                }
            }
        }
    }
    // Each of the three answers has to occur often, or the comparison above would prove little. A
    // function that always answered undecided would fail here.
    EXPECT_GE(seen, 10000);
    EXPECT_GE(hidden, 10000);
    EXPECT_GE(undecided, 1000);
}

// A viewer in a pit ringed by a wall sees nothing beyond it, though the lines over the wall
// gain clearance again past it: the trace stops at the wall's ring, and the lines can't tell.
TEST_F(Sight, ALineOverAHiddenRingIsUndecided) {
    CMapParameters params;
    params.scanShift = 4;
    MapSource src(64, 64);
    std::fill(src.heights.begin(), src.heights.end(), static_cast<BYTE>(-128));
    // Raises a 3 x 3 block to 127 and then sets its middle back to 0 for the viewer, which leaves
    // a closed wall one cell thick with low ground outside.
    for (int y = 29; y <= 31; ++y)
        for (int x = 29; x <= 31; ++x)
            src.heights[src.At(x, y)] = 127;
    src.heights[src.At(30, 30)] = 0;
    Load(src, params);
    Unit& u = Viewer(30, 30, 0);
    const WORD centre = u.location.Packed();
    EXPECT_EQ(Grid().ScanSight(u, centre), CScanGrid::kSightStopped);
    // One mark, the viewer's own cell: the trace stops at the first ring and does not go on to the
    // cells behind it.
    EXPECT_EQ(VisibleCount(), 1);
    EXPECT_EQ(Grid().SightAlongLine(u, centre, centre), CScanGrid::LineSight::kSees);
    EXPECT_EQ(Grid().SightAlongLine(u, centre, PackCell(31, 30)), CScanGrid::LineSight::kHidden);
    int undecided = 0;
    // Starts at ring 3, where the lines have climbed back above zero. East along the axis the wall
    // leaves 8 - 16 - 127 = -135, and each cell beyond adds 128 - 16 = 112, giving -23 at ring 2
    // and 89 at ring 3.
    for (int k = 3; k <= CScanGrid::kSightRings; ++k) {
        for (const auto& [dx, dy] : {std::pair{k, 0}, {-k, k}, {k / 2, -k}}) {
            const CScanGrid::LineSight line = Grid().SightAlongLine(u, centre, PackCell(30 + dx, 30 + dy));
            EXPECT_NE(line, CScanGrid::LineSight::kSees) << At(dx, dy);
            undecided += line == CScanGrid::LineSight::kUndecided;
        }
    }
    // The loop tries 17 rings with three lines each, 51 in all.
    EXPECT_GE(undecided, 40);
    // Twenty cells away is past the last ring. No trace marks it, so the answer is hidden rather
    // than undecided, even with a wall in between.
    EXPECT_EQ(Grid().SightAlongLine(u, centre, PackCell(30 + 20, 30)), CScanGrid::LineSight::kHidden);
}
