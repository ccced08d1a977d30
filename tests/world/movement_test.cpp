// Units moving over the map: step speeds, decisions toward cells and units, the crossing into
// the next cells, reservations, waiting at blocked cells and the teleport special.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/lists/unitgroup.h"
#include "world/objects/sack.h"
#include "world/objects/spelleffect.h"
#include "world/staticdata/tableline.h"

using world_test::FakeAi;
using world_test::MapSource;
using world_test::WorldFixture;

namespace {

// Facings run clockwise in a byte, with 0 north, 64 east, 128 south and 192 west; y grows to the
// south.
constexpr BYTE kEast = 64;

// A computer side's group of units on a map the test shapes before building it.
class Moving : public WorldFixture, public testing::Test {
protected:
    Moving() : source(64, 64) {
        side.computerFlag = 1;
        side.id = 40;
        group = side.groups.Add(std::make_unique<UnitGroup>());
    }
    // Shape the source before this call and make units after it, as Make uses the map set here. A
    // test may build again for its next case: the world then takes the new map and the pointer is
    // renewed.
    void Build(const CMapParameters& params = {}) {
        world.SetMap(CWorldMap::Create(source.Data(), params, &world.LiveUnits()));
        map = world.Map();
        map->SetAiController(&ai);
    }
    // Every playable cell blocked but the row of cells from (x0, y) to (x1, y).
    void Corridor(int x0, int x1, int y) {
        // With one row open a walker has a single way to go, so its position can be worked out for
        // each decision. Flyers are not held by these obstacles.
        for (int cy = kMapBorder; cy < source.height - kMapBorder; ++cy)
            for (int cx = kMapBorder; cx < source.width - kMapBorder; ++cx)
                if (cy != y || cx < x0 || cx > x1)
                    source.Block(cx, cy);
    }
    // A unit of the group at the cell, facing east; on the map unless told otherwise.
    Unit& Make(int x, int y, WORD id, int size = 1, int kind = 1, bool place = true) {
        // The group owns the unit, and the reference holds until the group removes or clears it.
        // Size and move kind are set before the map gets the unit, because they decide which cells
        // it takes and in which slot.
        Unit* u = group->AddUnit(std::make_unique<Unit>(world, CLocation(x, y, map), &side));
        u->id = id;
        u->size = static_cast<BYTE>(size);
        u->SetMoveKind(static_cast<BYTE>(kind));
        u->moveState.facing = u->moveState.targetFacing = kEast;
        if (place) {
            EXPECT_TRUE(map->AddUnit(*u));
        }
        return *u;
    }
    // Decisions toward the cell until the unit stands centred on it (at most the limit).
    int WalkTo(Unit& unit, int x, int y, int limit = 2000) {
        // Arrival is tested before each decision, so the result is the number of decisions made, 0
        // if the unit is there already. A result equal to the limit does not by itself tell
        // whether it arrived.
        int n = 0;
        while (n < limit &&
               !(unit.location.IsCentred() && unit.location.Packed() == PackCell(x, y))) {
            map->MoveTowardCell(unit, PackCell(x, y), 0);
            ++n;
        }
        return n;
    }

    MapSource source;
    FakeAi ai;
    Player side{world};
    // Neither pointer owns anything: the group belongs to side and the map to world.
    UnitGroup* group = nullptr;
    CWorldMap* map = nullptr;
};

// The units on (walkers) or over (flyers) the cells, with the cells they stand on.
struct Occupancy {
    std::set<std::pair<WORD, const Unit*>> walkers;
    std::set<std::pair<WORD, const Unit*>> flyers;
};

// Reads the map's own entries and not the units' locations, so that a test can compare the two. A
// unit of 2 x 2 cells shows up once for each cell.
Occupancy OccupancyOf(const CWorldMap& map) {
    Occupancy o;
    map.Entries().ForEach([&](WORD cell, const MapCellEntry& e) {
        if (const Unit* w = e.walker.Get())
            o.walkers.emplace(cell, w);
        if (const Unit* f = e.flyer.Get())
            o.flyers.emplace(cell, f);
    });
    return o;
}

// The unit bits of the cell's dynamic flags that no unit standing on it explains: its
// reservations.
BYTE Reserved(const CWorldMap& map, WORD cell) {
    // One bit stands both for a unit on the cell and for a reservation of it. The bit is therefore
    // masked out where a unit of that slot stands, which also hides a reservation on an occupied
    // cell; ReservedBy tells those apart.
    BYTE bits = map.DynamicFlags(cell) & kReservationFlags;
    if (map.UnitAt(cell))
        bits &= static_cast<BYTE>(~kCellWalkerHere);
    if (map.UpperUnitAt(cell))
        bits &= static_cast<BYTE>(~kCellFlyerHere);
    return bits;
}

// The cells of the unit's footprint with its top-left cell at the cell.
std::vector<WORD> FootprintAt(const Unit& unit, WORD cell) {
    std::vector<WORD> cells;
    for (int j = 0; j < unit.GetSize(); ++j)
        for (int i = 0; i < unit.GetSize(); ++i)
            cells.push_back(PackCell((cell & 0xFF) + i, (cell >> 8) + j));
    return cells;
}

} // namespace

TEST_F(Moving, AStepsSpeedComesFromSpeedSlopeAndGround) {
    // The sub-steps for a cell are 256 divided by the larger axis step, rounded up: 10 gives 26,
    // the diagonal's 7 gives 37, 15 gives 18. Ground scales the speed against plain land's cost of
    // 8: sand at 14 makes 10 * 8 / 14 = 5, and road at 6 with sand at 14 averages 10 and makes 8.
    // A group speed other than 0 replaces the unit's own.
    const struct {
        const char* what;
        int kind;
        BYTE facing;
        int heightHere, heightNext;
        int speed, groupSpeed;
        int kindHere, kindNext; // terrain kinds
        int stepSpeed, stepX, stepY, stepsPerCell;
    } cases[] = {
        {"a walker east on level land", 1, 64, 0, 0, 10, 0, 1, 1, 10, 10, 0, 26},
        {"north-east", 1, 32, 0, 0, 10, 0, 1, 1, 10, 7, -7, 37},
        {"a facing rounds to the nearest direction", 1, 80, 0, 0, 10, 0, 1, 1, 10, 7, 7, 37},
        {"west", 1, 192, 0, 0, 10, 0, 1, 1, 10, -10, 0, 26},
        {"40 uphill", 1, 64, 0, 40, 10, 0, 1, 1, 5, 5, 0, 52},
        {"40 downhill", 1, 64, 40, 0, 10, 0, 1, 1, 15, 15, 0, 18},
        {"a gentle slope", 1, 64, 0, 8, 10, 0, 1, 1, 8, 8, 0, 32},
        {"a flyer over any ground", 3, 64, 0, 40, 10, 0, 4, 4, 10, 10, 0, 26},
        {"move kind 2 pays no terrain", 2, 64, 0, 40, 10, 0, 4, 4, 10, 10, 0, 26},
        {"sand on both cells", 1, 64, 0, 0, 10, 0, 4, 4, 5, 5, 0, 52},
        {"road onto sand", 1, 64, 0, 0, 10, 0, 10, 4, 8, 8, 0, 32},
        {"the group's speed", 1, 64, 0, 0, 10, 20, 1, 1, 20, 20, 0, 13},
        {"at most 63", 1, 64, 0, 0, 200, 0, 1, 1, 63, 63, 0, 5},
        {"at least 1", 1, 64, 0, 0, 0, 0, 1, 1, 1, 1, 0, 256},
        // A height difference past a signed byte's range is not read the other way round.
        {"200 downhill", 1, 64, 100, -100, 10, 0, 1, 1, 15, 15, 0, 18},
        {"200 uphill", 1, 64, -100, 100, 10, 0, 1, 1, 5, 5, 0, 52},
        // A diagonal step keeps going at the lowest speed.
        {"north-east at speed 1", 1, 32, 0, 0, 1, 0, 1, 1, 1, 1, -1, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rounds to the nearest of eight directions: 80 + 16 = 96 gives 3, south-east. The cast to
        // a byte wraps facings from 240 up back to 0, north.
        const int d = static_cast<BYTE>(c.facing + 16) / 32;
        const int nx = 20 + kDirectionDx[d];
        const int ny = 20 + kDirectionDy[d];
        source.heights[source.At(20, 20)] = static_cast<BYTE>(c.heightHere);
        source.heights[source.At(nx, ny)] = static_cast<BYTE>(c.heightNext);
        source.SetKind(20, 20, c.kindHere);
        source.SetKind(nx, ny, c.kindNext);
        Build();
        // The unit stays off the map, as StartStep is called directly and only the speed it works
        // out is checked.
        Unit& unit = Make(20, 20, 1, 1, c.kind, false);
        unit.speed = static_cast<short>(c.speed);
        group->ai->speed = static_cast<BYTE>(c.groupSpeed);
        map->StartStep(unit, PackCell(20, 20), c.facing);
        const UnitMoveState& m = unit.moveState;
        EXPECT_EQ(m.stepDirection, d);
        EXPECT_EQ(m.stepSpeed, c.stepSpeed);
        EXPECT_EQ(m.stepX, c.stepX);
        EXPECT_EQ(m.stepY, c.stepY);
        EXPECT_EQ(m.stepsPerCell, c.stepsPerCell);
        // Heights and ground kinds stay in the source from case to case, and the next cell differs
        // with the facing, so both the group and the source start afresh.
        group->Units().Clear();
        source = MapSource(64, 64);
    }
}

TEST_F(Moving, DearGroundSlowsAWalkerDownToTheSlowestStep) {
    // Costs of 200 and 100 average to 150; summed in a byte they made a cheap 22.
    CMapParameters params;
    params.cost[kTerrainSand] = 200;
    params.cost[kTerrainStones] = 100;
    source.SetKind(20, 20, kTerrainSand);
    source.SetKind(21, 20, kTerrainStones);
    Build(params);
    Unit& unit = Make(20, 20, 1, 1, 1, false);
    // The average of 150 would leave 10 * 8 / 150, which is less than one. The step is held at 1,
    // so the walker still gets on.
    map->StartStep(unit, PackCell(20, 20), kEast);
    EXPECT_EQ(unit.moveState.stepSpeed, 1);

    // A ground effect makes a cell four times dearer to path through, not to walk over.
    source = MapSource(64, 64);
    Build();
    // The effect raises the path cost from 8 to 4 * 8 = 32, while MoveCost stays at 8 and the step
    // keeps its full speed of 10.
    SpellEffect effect(world, CLocation(21, 20, map));
    ASSERT_TRUE(map->AddEffect(effect, PackCell(21, 20)));
    ASSERT_EQ(map->Cost(PackCell(21, 20)), 32);
    EXPECT_EQ(map->MoveCost(PackCell(21, 20)), 8);
    map->StartStep(unit, PackCell(20, 20), kEast);
    EXPECT_EQ(unit.moveState.stepSpeed, 10);
    // The effect is a local of this test, so it leaves the map before it is destroyed.
    ASSERT_TRUE(map->RemoveEffect(effect, PackCell(21, 20)));
}

TEST_F(Moving, AWalkAlongACorridorHoldsExactlyItsCellsAndReservations) {
    Corridor(10, 19, 20);
    Build();
    Unit& unit = Make(10, 20, 1);
    const int kSteps = 26; // speed 10 east on land
    // Nine cells of 26 decisions each. Decision k belongs to step (k - 1) / 26 and is sub-step 1
    // to 26 of it; the decision that starts a step also makes its first move.
    for (int k = 1; k <= 9 * kSteps; ++k) {
        map->MoveTowardCell(unit, PackCell(19, 20), 0);
        const int step = (k - 1) / kSteps;
        const int sub = (k - 1) % kSteps + 1;
        const int from = 10 + step;
        // A step starts at fine 128 and gains 10 a sub-step: 248 after the 12th is still the old
        // cell, 258 after the 13th is the next one. The unit changes cells in the middle of its
        // step.
        const bool crossed = 128 + 10 * sub >= 256;
        const int at = crossed ? from + 1 : from;
        // The last sub-step would reach 128 + 260 = 388, four past the next centre at 384. The
        // unit is put exactly on the centre, so the error doesn't add up from cell to cell.
        const int fineX = sub == kSteps ? (from + 1) * 256 + 128 : from * 256 + 128 + 10 * sub;
        ASSERT_EQ(unit.location.FineX(), fineX) << "decision " << k;
        ASSERT_EQ(unit.location.FineY(), 20 * 256 + 128) << "decision " << k;
        // The cell it stands on, and while the step lasts the other cell of the step.
        for (int x = 9; x <= 20; ++x) {
            const WORD c = PackCell(x, 20);
            // Both cells of a step stay held from its first sub-step to the one before its last:
            // the next cell before the crossing, the one left behind after it. At the end only the
            // cell it stands on remains.
            const bool held = x == at || (sub < kSteps && (x == from || x == from + 1));
            ASSERT_EQ(map->UnitAt(c), x == at ? &unit : nullptr) << "decision " << k << ", x " << x;
            ASSERT_EQ((map->DynamicFlags(c) & kCellWalkerHere) != 0, held)
                << "decision " << k << ", x " << x;
            ASSERT_EQ(Reserved(*map, c), held && x != at ? kCellWalkerHere : 0)
                << "decision " << k << ", x " << x;
        }
    }
    EXPECT_TRUE(unit.location.IsCentred());
    EXPECT_EQ(unit.moveState.reservedNext, 0);
    EXPECT_EQ(unit.moveState.stepsPerCell, 0);
    // A decision toward the cell it already stands on must not start another step.
    map->MoveTowardCell(unit, PackCell(19, 20), 0);
    EXPECT_EQ(unit.location.FineX(), 19 * 256 + 128) << "it has arrived";
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(Moving, TwoUnitsMeetingHeadOnNeverShareACellAndStayOnTheMap) {
    Corridor(10, 30, 20);
    Build();
    Unit& a = Make(10, 20, 1);
    Unit& b = Make(30, 20, 2);
    b.moveState.facing = b.moveState.targetFacing = 192;
    // With unequal speeds the two cross their cell edges at shifting moments, so the meeting is
    // tried in many relative positions and not in lockstep.
    b.speed = 13;
    for (int k = 0; k < 1500; ++k) {
        map->MoveTowardCell(a, PackCell(30, 20), 0);
        map->MoveTowardCell(b, PackCell(10, 20), 0);
        const Occupancy o = OccupancyOf(*map);
        // Equality covers several rules at once: neither unit is missing from the map, neither is
        // left behind in an old cell, and each is entered where its own location says.
        ASSERT_EQ(o.walkers, (std::set<std::pair<WORD, const Unit*>>{{a.location.Packed(), &a},
                                                                     {b.location.Packed(), &b}}))
            << "sub-step " << k;
        // The corridor is one cell wide, so a has to stay west of b; a swap would mean that they
        // passed through each other.
        ASSERT_LT(a.location.X(), b.location.X()) << "sub-step " << k;
    }
    // No cell is held but theirs and those of the steps they are making.
    for (int x = 10; x <= 30; ++x) {
        const WORD c = PackCell(x, 20);
        bool theirs = false;
        for (const Unit* u : {&a, &b}) {
            const UnitMoveState& m = u->moveState;
            // stepStartCell counts only while a step is under way, which a stepsPerCell other than
            // 0 tells; after the step it may be an old cell.
            theirs = theirs || c == u->location.Packed() || c == m.reservedNext ||
                     (m.stepsPerCell != 0 && c == m.stepStartCell);
        }
        if (Reserved(*map, c) != 0) {
            EXPECT_TRUE(theirs) << "x " << x;
        }
    }
}

TEST_F(Moving, ACrossingIntoAHeldCellWaitsAndTheStepEndsWhereItBegan) {
    // At speed 10 the crossing falls due in sub-step 13 of 26. A blocker that leaves at 16 frees
    // the cell while the step still runs, so a later sub-step can make the crossing and the unit
    // ends on 21. If the cell stays held, the step runs out and the unit is centred on 20 again.
    const struct {
        const char* what;
        int blockerLeavesAt; // sub-step, 0: never
        int endX;
    } cases[] = {{"the cell stays held", 0, 20}, {"the cell is given up late", 16, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        console.lines.clear();
        Build();
        Unit& walker = Make(20, 20, 1);
        map->MoveTowardCell(walker, PackCell(25, 20), 0);
        ASSERT_EQ(walker.moveState.reservedNext, PackCell(21, 20));
        // Something puts a unit on the reserved cell without asking.
        Unit& blocker = Make(21, 20, 2);
        // MoveTowardCell above was sub-step 1, so the loop takes the step from 2 to its end at 26.
        for (int sub = 2; sub <= 26; ++sub) {
            if (sub == c.blockerLeavesAt) {
                ASSERT_TRUE(map->RemoveUnit(blocker));
            }
            map->StepUnit(walker);
            const Occupancy o = OccupancyOf(*map);
            // Also while it waits at the edge the walker must be entered in the cell that its
            // location names.
            ASSERT_TRUE(o.walkers.count({walker.location.Packed(), &walker})) << "sub-step " << sub;
            ASSERT_EQ(o.walkers.size(), c.blockerLeavesAt && sub >= c.blockerLeavesAt ? 1u : 2u);
        }
        EXPECT_TRUE(walker.location.IsCentred());
        EXPECT_EQ(walker.location.X(), c.endX);
        EXPECT_EQ(walker.moveState.reservedNext, 0);
        if (c.blockerLeavesAt == 0) {
            EXPECT_EQ(map->UnitAt(PackCell(21, 20)), &blocker);
            // The walker gives back its reservation of (21, 20), but the blocker stands there and
            // uses the same bit. Clearing it blindly would make an occupied cell look free.
            EXPECT_EQ(map->DynamicFlags(PackCell(21, 20)) & kCellWalkerHere, kCellWalkerHere)
                << "the blocker's cell is not given up with the walker's reservation";
            // The crossing fails in sub-step after sub-step, yet a single line is written for the
            // whole step.
            EXPECT_EQ(console.lines, std::vector<std::string>{
                                         "Unit 1 could not enter (21, 20): it stays on (20, 20)"});
            ASSERT_TRUE(map->RemoveUnit(blocker));
        } else {
            EXPECT_EQ(map->DynamicFlags(PackCell(20, 20)), 0) << "nothing is left behind";
            EXPECT_TRUE(console.lines.empty());
        }
        ASSERT_TRUE(map->RemoveUnit(walker));
        group->Units().Clear();
    }
}

TEST_F(Moving, AStepStartsOnlyIntoACellNoOtherUnitHolds) {
    Build();
    Unit& first = Make(20, 20, 1);
    Unit& second = Make(22, 21, 2);
    // 224 is north-west, the way from (22, 21) to (21, 20). The unit needn't turn first, so only
    // the reservation can keep it from stepping.
    second.moveState.facing = second.moveState.targetFacing = 224;
    map->MoveTowardCell(first, PackCell(25, 20), 0);
    ASSERT_EQ(first.moveState.reservedNext, PackCell(21, 20));
    // A stretch planned before the cell was taken.
    second.dynamicPath = {PackCell(21, 20), PackCell(20, 19)};
    // The stretch is dropped, not kept for another try: its first cell has been taken since it was
    // planned.
    map->StepAlongPath(second);
    EXPECT_TRUE(second.dynamicPath.empty()) << "it plans again";
    EXPECT_EQ(second.moveState.reservedNext, 0);
    EXPECT_EQ(second.moveState.stepsPerCell, 0);
    EXPECT_TRUE(second.location.IsCentred());
    // The first one's reservation stands; once it has passed, the cell is free again.
    EXPECT_EQ(map->DynamicFlags(PackCell(21, 20)), kCellWalkerHere);
    ASSERT_TRUE(map->RemoveUnit(second));
    // Three cells of 26 sub-steps, less the one already made by the first decision above.
    EXPECT_EQ(WalkTo(first, 23, 20), 3 * 26 - 1);
    EXPECT_EQ(map->DynamicFlags(PackCell(21, 20)), 0);
}

// A ground effect or a sack landing on the cell a walker has reserved rewrites the cell; the
// reservation stays the walker's until it gives it back itself.
TEST_F(Moving, AReservationOutlivesTheRewriteOfItsCell) {
    // The two ways in which a unit gives up what it holds: its path is cleared while it stays on
    // the map, or it is taken off the map.
    enum class End { kClearPath, kLeave };
    // Both moments lie past the crossing in sub-step 13, so the first unit already stands on the
    // rewritten cell: at 26 centred with its step done, at 20 still between two centres.
    const struct {
        const char* what;
        int atSubStep; // of the first unit's step
        End end;
    } ends[] = {
        {"its path is cleared once it has arrived", 26, End::kClearPath},
        {"it leaves the map once it has arrived", 26, End::kLeave},
        {"its path is cleared halfway", 20, End::kClearPath},
        {"it leaves the map halfway", 20, End::kLeave},
    };
    const WORD next = PackCell(21, 20);
    for (const bool sackLands : {false, true}) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(sackLands ? "a sack: " : "an effect: ") + e.what);
            source = MapSource(64, 64);
            Corridor(10, 30, 20);
            Build();
            Unit& first = Make(20, 20, 1);
            map->MoveTowardCell(first, PackCell(25, 20), 0);
            ASSERT_EQ(first.moveState.reservedNext, next);
            Unit& second = Make(22, 20, 2);
            second.moveState.facing = second.moveState.targetFacing = 192;

            SpellEffect effect(world, CLocation(21, 20, map));
            Sack sack(world, CLocation(21, 20, map));
            ASSERT_TRUE(sackLands ? map->PlaceSack(sack) : map->AddEffect(effect, next));
            // The rewrite adds the entry flag and must keep the walker's bit. Without that bit the
            // cell would look free and the second unit could step in.
            EXPECT_EQ(map->DynamicFlags(next), kCellHasEntry | kCellWalkerHere);
            EXPECT_EQ(map->ReservedBy(next, kCellWalkerHere), &first);

            // The second unit, with a stretch through the cell, neither reserves it nor steps.
            second.dynamicPath = {next, PackCell(20, 20)};
            // The second unit faces the cell already and has it as the head of its stretch, so
            // nothing but the reservation stops it.
            map->StepAlongPath(second);
            EXPECT_TRUE(second.dynamicPath.empty());
            EXPECT_EQ(second.moveState.reservedNext, 0);
            EXPECT_EQ(second.moveState.stepsPerCell, 0);
            // The failed attempt must not change the holder, or the first unit could no longer
            // give the cell back.
            EXPECT_EQ(map->ReservedBy(next, kCellWalkerHere), &first);

            for (int sub = 2; sub <= e.atSubStep; ++sub)
                map->StepUnit(first);
            EXPECT_EQ(map->UnitAt(next), &first);
            EXPECT_EQ(first.location.IsCentred(), e.atSubStep == 26);
            if (e.end == End::kLeave) {
                // Leaving the map has to give back the reservations together with the unit's own
                // cell, as no later sub-step would do it.
                ASSERT_TRUE(map->RemoveUnit(first));
                EXPECT_EQ(first.moveState.reservedNext, 0);
                EXPECT_EQ(first.moveState.reservedCell, 0);
            } else {
                // Clearing the path doesn't break off a step under way: halfway, the unit still
                // has to be stepped until it is centred on (21, 20).
                map->ClearPath(first);
                while (!first.location.IsCentred())
                    map->StepUnit(first);
            }
            const bool stays = e.end == End::kClearPath;
            for (int x = 9; x <= 31; ++x) {
                const WORD c = PackCell(x, 20);
                // The second unit stands on 22 throughout, and the first keeps 21 only if it stays
                // on the map. A bit set anywhere else, (20, 20) included, would be a reservation
                // that nobody gives back.
                const bool held = x == 22 || (stays && x == 21);
                EXPECT_EQ((map->DynamicFlags(c) & kReservationFlags) != 0, held) << "x " << x;
                // The bits that remain come from standing units alone, so no cell of the row names
                // a holder.
                EXPECT_EQ(map->ReservedBy(c, kCellWalkerHere), nullptr) << "x " << x;
            }
            EXPECT_EQ(map->StaticFlags(next) & kCellHasEntry, kCellHasEntry)
                << "it still lies there";
            EXPECT_EQ(map->UnitAt(PackCell(22, 20)), &second);
            EXPECT_TRUE(console.lines.empty());
            group->Units().Clear();
        }
    }
}

TEST_F(Moving, TheAiDecidesWhetherAUnitWaitsAtABlockedWaypoint) {
    // The answer decides between waiting and a way round; 1 and 2 both wait. The waiting unit that
    // faces north turns from 0 to 16 in this one decision, on its way to 64. The one that goes
    // round ends at 32, north-east, which is the direction of (21, 19).
    const struct {
        const char* what;
        BYTE answer;
        BYTE facing;
        bool waits;
        BYTE waitCode;
        BYTE facingAfter;
    } cases[] = {
        {"it waits, already facing the cell", 1, kEast, true, 0, kEast},
        {"it waits and turns toward the cell", 2, 0, true, 10, 16},
        {"it goes round", 0, kEast, false, 0, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Build();
        ai.blockedAnswer = c.answer;
        ai.calls.clear();
        Unit& walker = Make(20, 20, 1);
        Unit& standing = Make(21, 20, 2);
        walker.moveState.facing = walker.moveState.targetFacing = c.facing;
        // 99 is neither of the expected wait codes, so a 0 found afterwards was really written by
        // the decision.
        walker.ai->task = 99;
        map->MoveTowardCell(walker, PackCell(25, 20), 0);
        // The AI is asked once in the decision, with the unit's id and the blocked cell.
        EXPECT_EQ(ai.calls, std::vector<std::string>{"BlockedCellAnswer 1 21 20"});
        // A waiting unit gives up its planned stretch, so that it plans anew once the cell may be
        // free.
        EXPECT_EQ(walker.dynamicPath.empty(), c.waits);
        EXPECT_EQ(walker.moveState.facing, c.facingAfter);
        if (c.waits)
            EXPECT_EQ(walker.ai->task, c.waitCode);
        else
            EXPECT_EQ(walker.moveState.reservedNext, PackCell(21, 19)) << "round the north side";
        ASSERT_TRUE(map->RemoveUnit(walker));
        ASSERT_TRUE(map->RemoveUnit(standing));
        group->Units().Clear();
    }
}

TEST_F(Moving, ATeleportCellTakesAUnitThatEndsItsStepThereToAFreeDestination) {
    // The last two cases refuse the teleport for different reasons: an obstacle on the
    // destination, and x = 3, which lies inside the border of 8 cells. The unit then simply stays
    // on the teleport cell.
    const struct {
        const char* what;
        int toX, toY;
        bool blockDestination;
        bool moves;
    } cases[] = {
        {"to a free cell", 40, 30, false, true},
        {"to a blocked cell", 40, 30, true, false},
        {"outside the playable rectangle", 3, 30, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        source = MapSource(64, 64);
        if (c.blockDestination)
            source.Block(c.toX, c.toY);
        Build();
        notifier.calls.clear();
        ai.calls.clear();
        ASSERT_TRUE(map->SetCellMagic(
            PackCell(21, 20), CellSpecialRecord{kSpecialTeleport, 0, 0, 0, static_cast<BYTE>(c.toX),
                                                static_cast<BYTE>(c.toY)}));
        Unit& unit = Make(20, 20, 7);
        // One step at speed 10 takes 26 sub-steps, and the special works in the last. A teleported
        // unit is not seen on (21, 20) between decisions, so there the limit ends the walk;
        // otherwise arrival does. Both give 26.
        EXPECT_EQ(WalkTo(unit, 21, 20, 26), 26);
        if (c.moves) {
            EXPECT_EQ(unit.location.Packed(), PackCell(c.toX, c.toY));
            EXPECT_TRUE(unit.location.IsCentred());
            EXPECT_EQ(map->UnitAt(PackCell(c.toX, c.toY)), &unit);
            EXPECT_EQ(map->UnitAt(PackCell(21, 20)), nullptr);
            // The jump is sent as one full update. The clients can't work it out from a step, as
            // the unit goes 20 cells at once.
            EXPECT_EQ(notifier.calls, std::vector<std::string>{"SendUnitUpdate 7 0xFFFFFFFF"})
                << "every field, to every player";
            EXPECT_EQ(ai.calls, std::vector<std::string>{"SetIdleAtPosition 7"});
        } else {
            EXPECT_EQ(unit.location.Packed(), PackCell(21, 20));
            EXPECT_EQ(map->UnitAt(PackCell(21, 20)), &unit);
            EXPECT_TRUE(notifier.calls.empty());
            EXPECT_TRUE(ai.calls.empty());
        }
        // No reservation is left behind on the way.
        for (const WORD cell : {PackCell(20, 20), PackCell(21, 20), PackCell(c.toX, c.toY)})
            EXPECT_EQ(Reserved(*map, cell), 0) << (cell & 0xFF) << ", " << (cell >> 8);
        ASSERT_TRUE(map->RemoveUnit(unit));
        group->Units().Clear();
    }
}

TEST_F(Moving, AUnitFollowsAnotherUntilItIsInRangeAndFacesIt) {
    Build();
    Unit& follower = Make(10, 20, 1);
    Unit& target = Make(30, 26, 2);
    map->MoveTowardUnit(follower, target, 1);
    // A reference and not a copy, so the checks below read the state as it is after each decision.
    const UnitMoveState& m = follower.moveState;
    EXPECT_EQ(m.followed.Get(), &target);
    EXPECT_EQ(m.targetCellAtPlan, target.location.Packed());
    EXPECT_EQ(m.lastGoal, target.location.Packed());
    EXPECT_EQ(m.staticLength, follower.staticPath.size() + 1) << "one head taken by the stretch";
    // The cell in which the stretch was planned is kept with it; here that is still the follower's
    // starting cell.
    EXPECT_EQ(m.cellAtDynamicPlan, PackCell(10, 20));

    // The second round starts from wherever the first ended, with the target moved, so the
    // follower has to give up its old route for a new one.
    for (int round = 0; round < 2; ++round) {
        int n = 0;
        // Being in range counts only when the follower is centred, since a step under way is
        // finished first. The limit keeps a follower that gets nowhere from looping for ever.
        while (n < 3000 && !(follower.location.IsCentred() &&
                             CWorldMap::DistanceBetween(follower, target) <= 1)) {
            map->MoveTowardUnit(follower, target, 1);
            ++n;
        }
        ASSERT_LT(n, 3000) << "round " << round;
        // Within range it only turns to face the target.
        const CLocation there = follower.location;
        // In range the decisions go into turning: after eight of them the follower must face the
        // target and still be on the same cell.
        for (int i = 0; i < 8; ++i)
            map->MoveTowardUnit(follower, target, 1);
        EXPECT_EQ(follower.location.Packed(), there.Packed());
        EXPECT_EQ(m.facing, CWorldMap::DirectionToUnit(follower, target)) << "round " << round;
        EXPECT_TRUE(CWorldMap::IsFacingWithinRange(follower, target, 1));
        // The target goes elsewhere.
        ASSERT_TRUE(map->RemoveUnit(target));
        // The cell is changed while the target is off the map. Its entries were removed under the
        // old location and are made under the new one, so the two can't disagree.
        target.location.SetCell(12, 40);
        ASSERT_TRUE(map->AddUnit(target));
    }
}

TEST_F(Moving, ReleasingTheDestinationAndClearingThePath) {
    Build();
    Unit& unit = Make(20, 20, 1);
    // Turning toward its next cell, with it reserved.
    unit.moveState.facing = 0;
    // The unit faces north and its next cell lies east, so this decision reserves the cell but
    // only turns. That leaves a reservation with no step under way, which the release below can
    // give back at once.
    map->MoveTowardCell(unit, PackCell(25, 20), 0);
    ASSERT_EQ(unit.moveState.reservedNext, PackCell(21, 20));
    ASSERT_EQ(map->DynamicFlags(PackCell(21, 20)), kCellWalkerHere);
    ASSERT_TRUE(unit.location.IsCentred());
    EXPECT_EQ(map->ReleaseDestination(unit), 0);
    EXPECT_EQ(map->DynamicFlags(PackCell(21, 20)), 0);
    EXPECT_EQ(unit.moveState.destination, 0);
    EXPECT_EQ(unit.moveState.reservedCell, 0);
    // The release leaves a reservation alone if it names the cell the unit stands on, and returns
    // that cell; above it returned 0, as nothing was left.
    unit.moveState.reservedNext = PackCell(20, 20);
    EXPECT_EQ(map->ReleaseDestination(unit), PackCell(20, 20));

    ASSERT_FALSE(unit.dynamicPath.empty());
    // The unit also holds its own cell by reservation. The flags can't show this, since standing
    // there sets the same bit, so the holder is asked for.
    ASSERT_EQ(map->ReservedBy(PackCell(20, 20), kCellWalkerHere), &unit) << "since its search";
    map->ClearPath(unit);
    EXPECT_EQ(map->DynamicFlags(PackCell(20, 20)), kCellHasEntry | kCellWalkerHere)
        << "it still stands there";
    EXPECT_EQ(map->ReservedBy(PackCell(20, 20), kCellWalkerHere), nullptr);
    EXPECT_TRUE(unit.dynamicPath.empty());
}

TEST_F(Moving, NextPathStepSeedsTheStretchFromTheStepInProgress) {
    Build();
    Unit& unit = Make(20, 20, 1);
    EXPECT_FALSE(map->NextPathStep(unit)) << "no route";
    // The route's first cell lies due east, facing 64, and its last to the south-east. The 96
    // below can therefore only come from the last one.
    unit.staticPath = {PackCell(21, 20), PackCell(22, 21)};
    unit.dynamicPath = {PackCell(19, 19)};
    EXPECT_TRUE(map->NextPathStep(unit));
    EXPECT_TRUE(unit.dynamicPath.empty());
    EXPECT_EQ(unit.moveState.targetFacing, 96) << "toward the route's last cell";

    map->MoveTowardCell(unit, PackCell(25, 20), 0);
    ASSERT_FALSE(unit.location.IsCentred());
    // With a step under way the new stretch has to begin with the cell that step leads to; planned
    // from the cell being left, it could turn the unit back halfway.
    EXPECT_TRUE(map->NextPathStep(unit));
    EXPECT_EQ(unit.dynamicPath, CellPath{PackCell(21, 20)});
}

TEST_F(Moving, ACrowdKeepsEveryUnitOnExactlyItsOwnCells) {
    // A fixed seed gives the same obstacles, units and goals in each run, so a failing sub-step
    // can be reached again.
    std::mt19937 rng(5);
    constexpr int kSide = 64;
    source = MapSource(kSide, kSide);
    // Each obstacle is a corner of three cells, (x, y), (x + 1, y) and (x, y + 1), so the crowd
    // meets nooks as well as single blocks. They may overlap.
    for (int i = 0; i < 60; ++i) {
        const int x = 10 + static_cast<int>(rng() % 44);
        const int y = 10 + static_cast<int>(rng() % 44);
        for (int j = 0; j < 3; ++j)
            source.Block(x + j % 2, y + j / 2);
    }
    Build();
    const auto anyCell = [&] {
        // One less than the playable width, so with a border of 8 the range is 8 to 54. The second
        // row and column of a 2 x 2 unit then still fit, at 55 at most.
        return PackCell(kMapBorder + static_cast<int>(rng() % (kSide - 2 * kMapBorder - 1)),
                        kMapBorder + static_cast<int>(rng() % (kSide - 2 * kMapBorder - 1)));
    };
    std::vector<Unit*> crowd;
    std::vector<WORD> goals;
    std::vector<WORD> starts;
    while (crowd.size() < 200) {
        const WORD c = anyCell();
        const int n = static_cast<int>(crowd.size());
        // Of the 200 units 10 are 2 x 2 walkers, 20 are flyers and 20 have move kind 2. The
        // numbers 0, 20, 40 and so on are never 3 or 7 modulo 10, so the large ones are all of
        // kind 1.
        const int size = n % 20 == 0 ? 2 : 1;
        const int kind = n % 10 == 3 ? 3 : n % 10 == 7 ? 2 : 1;
        Unit& u = Make(c & 0xFF, c >> 8, static_cast<WORD>(n + 1), size, kind, false);
        u.speed = static_cast<short>(6 + n % 11);
        // The unit is made off the map because the cell may be blocked or taken. A refused one is
        // removed from the group and the loop tries another cell; n stays the same, so the mix of
        // sizes and kinds is kept.
        if (!map->CanTeleportTo(u, c & 0xFF, c >> 8) || !map->AddUnit(u)) {
            group->RemoveUnit(u);
            continue;
        }
        crowd.push_back(&u);
        goals.push_back(anyCell());
        starts.push_back(c);
    }

    for (int sub = 0; sub < 2000; ++sub) {
        for (size_t i = 0; i < crowd.size(); ++i) {
            Unit& u = *crowd[i];
            UnitMoveState& m = u.moveState;
            const bool there = u.location.IsCentred() && u.location.Packed() == goals[i];
            // A unit gets a new goal when it has arrived or finds no way, so the crowd keeps
            // moving for the whole run. noPath is reset here, as the new goal deserves a search of
            // its own.
            if (there || m.arrived || m.noPath) {
                m.noPath = 0;
                goals[i] = anyCell();
            }
            map->MoveTowardCell(u, goals[i], 0);
        }
        // Every unit stands in exactly the cells of its footprint, in its own slot, and no
        // other unit shares them.
        const Occupancy o = OccupancyOf(*map);
        // The expected sets are built from the units' locations and footprints, the actual ones
        // from the map. Move kind 2 shares the walkers' slot; only kind 3 goes into the flyers'.
        std::set<std::pair<WORD, const Unit*>> walkers;
        std::set<std::pair<WORD, const Unit*>> flyers;
        for (const Unit* u : crowd)
            for (const WORD c : FootprintAt(*u, u->location.Packed()))
                (u->GetMoveKind() == 3 ? flyers : walkers).emplace(c, u);
        ASSERT_EQ(o.walkers, walkers) << "sub-step " << sub;
        ASSERT_EQ(o.flyers, flyers) << "sub-step " << sub;

        // Each reservation belongs to a unit: where it stands, or the cells of its step.
        if (sub % 50 != 49)
            continue;
        // The whole grid is looked through only at every 50th sub-step, to keep the test quick.
        // For each cell, owned collects the bits that some unit can account for.
        std::vector<BYTE> owned(kGridCells, 0);
        for (const Unit* u : crowd) {
            const BYTE bit = UnitCellBit(u->GetMoveKind());
            // A unit may hold cells in three places: where it stands, where it is going, and where
            // its current step began. Cell 0 means none, which is unambiguous as (0, 0) lies
            // outside the playable rectangle.
            for (const WORD at : {u->location.Packed(), u->moveState.reservedNext,
                                  u->moveState.stepsPerCell ? u->moveState.stepStartCell : WORD{0}})
                if (at != 0)
                    for (const WORD c : FootprintAt(*u, at))
                        owned[c] |= bit;
        }
        // The check goes one way: a reserved bit without an owner is an error, as it would block
        // the cell for good. A cell that a unit could hold but doesn't is allowed.
        for (int c = 0; c < kGridCells; ++c)
            ASSERT_EQ(Reserved(*map, static_cast<WORD>(c)) & ~owned[static_cast<size_t>(c)], 0)
                << "cell " << (c & 0xFF) << ", " << (c >> 8) << " at sub-step " << sub;
    }
    int moved = 0;
    for (size_t i = 0; i < crowd.size(); ++i)
        moved += crowd[i]->location.Packed() != starts[i];
    // Guards against an empty success: units that never moved would pass the checks above as well.
    EXPECT_GT(moved, 150) << "the crowd went places";
}

namespace {

// An AI that finishes a step left from an earlier decision and, in the same sub-step, starts
// the next one toward its goal, as the unit task executor does after a round's decision.
class ChainingAi : public FakeAi {
public:
    // The second test is no else branch. The step may have ended in the line before, and then the
    // next one has to begin in the same call.
    void StepUnit(Unit& u) override {
        if (!u.location.IsCentred())
            map->StepUnit(u);
        if (u.location.IsCentred())
            map->MoveTowardCell(u, goal, 0);
        u.actionCode = kActionMove;
    }
    // Not owned; the test sets it before the unit acts.
    CWorldMap* map = nullptr;
    WORD goal = 0;
};

} // namespace

// Every step a unit begins is announced to the clients, also one begun in the sub-step that
// ended the last: a client that missed it would show the unit standing, cells behind.
TEST_F(Moving, EveryStepOfAWalkIsAnnouncedAlsoWhenTheNextStartsAsTheLastEnds) {
    Corridor(10, 19, 20);
    Build();
    ChainingAi chaining;
    chaining.map = map;
    chaining.goal = PackCell(15, 20);
    // The world now points to a local of this test, so the pointer is taken back below. That
    // happens before the ASSERT, which would leave the test at once on failure.
    world.SetAi(&chaining);
    const TableLine row;
    Unit& unit = Make(10, 20, 1);
    unit.staticRow = &row;
    unit.hitPoints = 10;
    int acts = 0;
    // The loop ends when the unit crosses into the goal cell, in the middle of the fifth step.
    // That step was announced when it began, so it is counted already.
    for (; acts < 500 && unit.location.Packed() != chaining.goal; ++acts)
        unit.Act();
    world.SetAi(nullptr);
    ASSERT_EQ(unit.location.Packed(), chaining.goal) << "after " << acts << " sub-steps";
    const auto walks =
        std::count(notifier.calls.begin(), notifier.calls.end(), "SendUnitCommand 1 107");
    // Five steps lead from 10 to 15, and four of them begin in the sub-step that ends the one
    // before. If only steps begun from standing were announced, the count would be 1.
    EXPECT_EQ(walks, 5) << "one walk a cell from 10 to 15";
}
