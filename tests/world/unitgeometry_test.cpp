// Directions and distances between units and cells, and turning.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"

using world_test::MapSource;
using world_test::WorldFixture;

namespace {

// Checks CWorldMap's bearings, distances and turns against tables of worked cases. The fixture
// sets a 64 x 64 map and keeps the units that At makes, placed by fine position. Bearings are
// bytes running clockwise round a circle of 256: 0 is north (smaller y), 64 east, 128 south, 192
// west, so sums wrap at 256. Direction and distance tests compare pairs of units or a unit and a
// cell, while turning tests set a unit's moveState and step it through the map. The units are
// destroyed before the world they refer to, because the world sits in a base class.
class Bearings : public WorldFixture, public testing::Test {
protected:
    Bearings() {
        world.SetMap(MapSource(64, 64).Build());
        map = world.Map();
    }

    // A unit of the size whose top-left cell is at the fine position (not on the cells).
    Unit& At(int fineX, int fineY, int size = 1) {
        auto unit = std::make_unique<Unit>(world, CLocation(0, 0, map));
        unit->size = static_cast<BYTE>(size);
        unit->location.SetFine(static_cast<WORD>(fineX), static_cast<WORD>(fineY));
        // The vector holds pointers, so a reference returned earlier stays valid when a later call
        // makes the vector grow. After the move the local pointer is null, hence the return
        // through back().
        units.push_back(std::move(unit));
        return *units.back();
    }
    // The centre of a cell on one axis: cell 30 runs from 7680 to 7935 in fine units, and its
    // centre is 7808.
    static int Fine(int cell) { return cell * 256 + 128; }

    CWorldMap* map = nullptr;
    std::vector<std::unique_ptr<Unit>> units;
};

} // namespace

// An axis wins when its offset is more than twice the other; at exactly twice the bearing is still
// diagonal. So 100, -50 gives 32 and 101, -50 gives 64. A zero offset gives 224.
TEST_F(Bearings, DirectionToUnitIsStraightOnlyPastASlopeOfTwo) {
    const struct {
        int dX, dY;
        BYTE expected;
    } cases[] = {
        {100, -30, 64},  {100, -60, 32},   {100, -50, 32},  {101, -50, 64},  {0, -100, 0},
        {30, -100, 0},   {60, 100, 96},    {-30, 100, 128}, {-60, 100, 160}, {-100, 0, 192},
        {-100, 49, 192}, {-100, -60, 224}, {0, 0, 224},     {0, 1, 128},     {1, 0, 64},
    };
    const Unit& unit = At(Fine(30), Fine(30));
    for (const auto& c : cases) {
        const Unit& other = At(Fine(30) + c.dX, Fine(30) + c.dY);
        EXPECT_EQ(CWorldMap::DirectionToUnit(unit, other), c.expected)
            << "dX " << c.dX << ", dY " << c.dY;
    }
    // Between the centres of footprints: a 3 x 3 unit two cells east of a small one.
    EXPECT_EQ(CWorldMap::DirectionToUnit(unit, At(Fine(31), Fine(29), 3)), 64);
    // The 3 x 3 unit at cell 29, 29 has its centre in cell 30, 30, the same point as the small
    // unit's, so this is the zero offset again.
    EXPECT_EQ(CWorldMap::DirectionToUnit(At(Fine(29), Fine(29), 3), unit), 224);
}

TEST_F(Bearings, DirectionToCellGoesByTheSignsAndKeepsTheFacingAtTheCentre) {
    Unit& unit = At(Fine(30), Fine(30));
    unit.moveState.facing = 77;
    const struct {
        int dx, dy;
        BYTE expected;
    } cases[] = {{0, -1, 0},   {1, -1, 32},  {1, 0, 64},    {1, 1, 96},  {0, 1, 128},
                 {-1, 1, 160}, {-1, 0, 192}, {-1, -1, 224}, {5, -1, 32}, {0, 0, 77}};
    for (const auto& c : cases)
        EXPECT_EQ(CWorldMap::DirectionToCell(unit, PackCell(30 + c.dx, 30 + c.dy)), c.expected)
            << c.dx << ", " << c.dy;
    // Off the centre, toward its own cell's centre.
    const Unit& off = At(Fine(30) + 10, Fine(30));
    // The unit stands 10 fine units east of its own cell's centre, so the offset is not zero and
    // the way back is west.
    EXPECT_EQ(CWorldMap::DirectionToCell(off, PackCell(30, 30)), 192);

    // The coarse form follows the slope rule on cells.
    EXPECT_EQ(CWorldMap::DirectionToCellCoarse(unit, PackCell(35, 28)), 64);
    // On whole cells, 5 across and 2 up is past the slope of two (5 > 4), but 4 across and 2 up is
    // not. The unit's own cell gives 224 here, where DirectionToCell gave the facing.
    EXPECT_EQ(CWorldMap::DirectionToCellCoarse(unit, PackCell(34, 28)), 32);
    EXPECT_EQ(CWorldMap::DirectionToCellCoarse(unit, PackCell(30, 30)), 224);
}

// The distance is the larger of the two axis distances between the nearest cells of the
// footprints, and at least 1. A size 2 unit at 30, 30 covers 30 to 31, so a unit at 33, 31 is 33 -
// 31 = 2 away.
TEST_F(Bearings, DistanceBetweenCountsTheGapBetweenFootprints) {
    const struct {
        const char* what;
        int ax, ay, sizeA, bx, by, sizeB, distance;
        bool adjacent;
    } cases[] = {
        {"the same cell", 30, 30, 1, 30, 30, 1, 1, true},
        {"next to each other", 30, 30, 1, 31, 30, 1, 1, true},
        {"diagonal neighbours", 30, 30, 1, 29, 29, 1, 1, true},
        {"two cells apart", 30, 30, 1, 32, 30, 1, 2, false},
        {"three down, one across", 30, 30, 1, 31, 33, 1, 3, false},
        {"touching a large one", 30, 30, 1, 31, 28, 2, 1, true},
        {"one cell off a large one", 30, 30, 2, 33, 31, 1, 2, false},
        {"two large ones a cell apart", 30, 30, 2, 30, 33, 2, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Unit& a = At(Fine(c.ax), Fine(c.ay), c.sizeA);
        const Unit& b = At(Fine(c.bx), Fine(c.by), c.sizeB);
        EXPECT_EQ(CWorldMap::DistanceBetween(a, b), c.distance);
        EXPECT_EQ(CWorldMap::DistanceBetween(b, a), c.distance);
        EXPECT_EQ(CWorldMap::AreAdjacent(a, b), c.adjacent);
        EXPECT_EQ(CWorldMap::AreAdjacent(b, a), c.adjacent);
    }
    // Halfway between cells, the gap is counted in fine units.
    EXPECT_EQ(CWorldMap::DistanceBetween(At(Fine(30), Fine(30)), At(Fine(32) + 200, Fine(30))), 2);
    // The pair above lies 2 x 256 + 200 = 712 fine units apart and counts as 2, the fraction
    // dropped; here it is 768, exactly 3.
    EXPECT_EQ(CWorldMap::DistanceBetween(At(Fine(30), Fine(30)), At(Fine(33), Fine(30))), 3);
}

TEST_F(Bearings, FacingWithinRangeNeedsBothTheFacingAndTheDistance) {
    Unit& unit = At(Fine(30), Fine(30));
    const Unit& east = At(Fine(33), Fine(30));
    const struct {
        BYTE facing;
        int range;
        bool expected;
    } cases[] = {{64, 3, true}, {64, 2, false}, {32, 3, false}};
    for (const auto& c : cases) {
        unit.moveState.facing = c.facing;
        EXPECT_EQ(CWorldMap::IsFacingWithinRange(unit, east, c.range), c.expected);
        EXPECT_EQ(CWorldMap::IsFacingCellWithinRange(unit, PackCell(33, 30), c.range), c.expected);
    }
}

// The longer axis of the line moves n cells and the other in proportion. From 20, 25 the line runs
// 10 across and 5 down, so n = 3 gives 3 across and 1.5 down, which from the centre of row 30
// reaches the start of row 32. Without a line the cell lies n right and n down. On this map the
// result is held to 8..55.
TEST_F(Bearings, CellAwayFromLiesBeyondTheUnitOnTheLineFromThePoint) {
    const Unit& unit = At(Fine(30), Fine(30));
    const auto point = [](int fineX, int fineY) {
        return static_cast<DWORD>(fineX) | static_cast<DWORD>(fineY) << 16;
    };
    const struct {
        const char* what;
        DWORD from;
        int n;
        int x, y;
    } cases[] = {
        {"from the west", point(Fine(20), Fine(30)), 3, 33, 30},
        {"from the south-east", point(Fine(32), Fine(32)), 3, 27, 27},
        {"along a shallow line", point(Fine(20), Fine(25)), 3, 33, 32},
        {"from the unit itself", point(Fine(30), Fine(30)), 2, 32, 32},
        {"held inside the border", point(Fine(40), Fine(30)), 100, 8, 30},
        {"held inside the far border", point(Fine(30), Fine(10)), 100, 30, 55},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map->CellAwayFrom(unit, c.from, c.n), PackCell(c.x, c.y)) << c.what;
}

// From 250 to 30 the shorter way is 36 clockwise across 0: rate 16 gives 266 - 256 = 10, then 26,
// then a last step of 4. A turn of 32 is made at once despite the rate, and rate 0 means no limit,
// not no turn.
TEST_F(Bearings, TurnsGoTheShorterWayByTheTurnRate) {
    const struct {
        const char* what;
        BYTE from, to, rate;
        BYTE turnSteps;
        std::vector<BYTE> facings; // after TurnUnitTo, then after each TurnStep
    } cases[] = {
        {"32 at once", 0, 32, 16, 1, {32}},
        {"-32 at once", 40, 8, 16, 1, {8}},
        {"64 in four steps", 0, 64, 16, 4, {16, 32, 48, 64}},
        {"-64 the other way", 0, 192, 16, 4, {240, 224, 208, 192}},
        {"across north", 250, 30, 16, 3, {10, 26, 30}},
        {"half a turn clockwise", 0, 128, 32, 4, {32, 64, 96, 128}},
        {"a rate that does not divide the turn", 0, 100, 30, 4, {30, 60, 90, 100}},
        {"rate 0 turns at once", 0, 100, 0, 1, {100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Unit& unit = At(Fine(30), Fine(30));
        UnitMoveState& m = unit.moveState;
        m.facing = c.from;
        m.turnRate = c.rate;
        map->TurnUnitTo(unit, c.to);
        EXPECT_EQ(m.turnSteps, c.turnSteps);
        EXPECT_EQ(m.targetFacing, c.to);
        std::vector<BYTE> facings{m.facing};
        // This makes two more steps than the table needs, so a turn that runs late shows up as
        // extra facings.
        for (size_t i = 1; i < c.facings.size() + 2; ++i) {
            map->TurnStep(unit);
            if (facings.back() != c.to)
                facings.push_back(m.facing);
        }
        EXPECT_EQ(facings, c.facings);
    }
}

TEST_F(Bearings, ATurnCountsItsCallsUntilTheFacingIsReached) {
    Unit& unit = At(Fine(30), Fine(30));
    UnitMoveState& m = unit.moveState;
    m.facing = 0;
    map->TurnUnitTo(unit, 64);
    EXPECT_EQ(m.turning, 1u);
    BYTE steps = 0;
    EXPECT_FALSE(m.PendingTurnSteps(steps, 64)) << "the turn it is making";
    EXPECT_TRUE(m.PendingTurnSteps(steps, 96));
    // These are the steps counted when the turn began, 64 / 16 = 4, although one of them has been
    // made.
    EXPECT_EQ(steps, 4);
    map->TurnUnitTo(unit, 64);
    map->TurnUnitTo(unit, 64);
    EXPECT_EQ(m.turnCalls, 3);
    EXPECT_EQ(m.facing, 48);
    // The third call began at facing 32 with 32 left to turn, so it recorded 32 / 16 = 2 and then
    // moved on to 48.
    EXPECT_EQ(m.turnSteps, 2) << "the steps left when it was called";
    map->TurnUnitTo(unit, 64);
    EXPECT_EQ(m.facing, 64);
    EXPECT_EQ(m.turning, 0u);
    // A turn in progress is not made at once, however small its rest.
    m.facing = 0;
    m.turning = 1;
    map->TurnUnitTo(unit, 20);
    EXPECT_EQ(m.facing, 16);
    // A new turn starts counting again.
    m.turning = 0;
    map->TurnUnitTo(unit, 16 + 64);
    EXPECT_EQ(m.turnCalls, 1);
}

// From 10 toward 200 the short way is 66 down through 0, so one step gives 10 - 16 = 250 modulo
// 256. For an exact half turn the sign of the plain difference decides: 0 to 128 goes up to 16,
// 200 to 72 goes down to 184.
TEST_F(Bearings, TurnTowardStopsAtTheAngle) {
    const struct {
        BYTE from, angle, rate;
        BYTE facing;
        bool reached;
    } cases[] = {
        {0, 64, 16, 16, false},    {0, 10, 16, 10, true},   {10, 250, 16, 250, true},
        {10, 200, 16, 250, false}, {0, 128, 16, 16, false}, {200, 72, 16, 184, false},
        {0, 100, 0, 100, true},
    };
    for (const auto& c : cases) {
        Unit& unit = At(Fine(30), Fine(30));
        unit.moveState.facing = c.from;
        unit.moveState.turnRate = c.rate;
        EXPECT_EQ(map->TurnToward(unit, c.angle), c.reached)
            << int(c.from) << " toward " << int(c.angle);
        EXPECT_EQ(unit.moveState.facing, c.facing) << int(c.from) << " toward " << int(c.angle);
    }
}
