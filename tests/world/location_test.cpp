/*
 * Checks the location value, which packs a map cell into one word, x in the low byte and y in the
 * high, and keeps a fine position of 256 units a cell beside it. The tests go from setters and
 * packing to the change counters, clamping at the map's border, distances and directions. Most
 * locations here have no map, since cell arithmetic needs none; the clamping test and the one on a
 * deleted map build a synthetic one. The counters outlive a single test, so they are compared by
 * difference and not by value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/world/mapfixture.h"
#include "world/map/location.h"

using world_test::MapSource;

TEST(Location, ConstructorsAndSettersKeepThePackedCell) {
    const CLocation plain;
    EXPECT_EQ(plain.X(), 0);
    EXPECT_EQ(plain.Packed(), 0);
    EXPECT_TRUE(plain.IsCentred());
    EXPECT_EQ(plain.Map(), nullptr);

    // The packed word is 0x1234: y 0x12 in the high byte, x 0x34 in the low one.
    const CLocation packed(PackCell(0x34, 0x12), nullptr);
    EXPECT_EQ(packed.X(), 0x34);
    EXPECT_EQ(packed.Y(), 0x12);

    CLocation fine(3, 4, nullptr);
    // The cell is the fine position divided by 256: 2567 gives x 10 with 7 left over. That rest is
    // not the centre's 128, so the location is off centre until SetCell puts it back there.
    fine.SetFine(10 * 256 + 7, 20 * 256 + 250);
    EXPECT_EQ(fine.X(), 10);
    EXPECT_EQ(fine.Y(), 20);
    EXPECT_EQ(fine.Packed(), 20 * 256 + 10);
    EXPECT_EQ(fine.FineX(), 10 * 256 + 7);
    EXPECT_EQ(fine.FineY(), 20 * 256 + 250);
    EXPECT_FALSE(fine.IsCentred());
    fine.SetCell(5, 6);
    EXPECT_EQ(fine.Packed(), 6 * 256 + 5);
    EXPECT_TRUE(fine.IsCentred());
    EXPECT_TRUE(fine == CLocation(5, 6, nullptr));
}

TEST(Location, EveryChangeOfACellIsCountedWithTheLocationThatMadeIt) {
    // Each step: what it does, and whether it changes the cell.
    CLocation at(5, 5, nullptr);
    CLocation other(9, 9, nullptr);
    struct Case {
        const char* what;
        std::function<void()> step;
        bool changes;
    };
    // The steps build on each other and must stay in this order: "the same cell" needs the (6, 5)
    // set just before it, and the last assignment needs the (9, 9) that came from other.
    const Case cases[] = {
        {"made anew", [] { CLocation made(7, 7, nullptr); }, false},
        {"copied", [&] { const CLocation copy = other; }, false},
        {"another cell", [&] { at.SetCell(6, 5); }, true},
        {"the same cell", [&] { at.SetCell(6, 5); }, false},
        {"within the cell", [&] { at.SetFine(6 * 256 + 10, 5 * 256 + 200); }, false},
        {"a fine step over the edge", [&] { at.SetFine(7 * 256 + 1, 5 * 256 + 200); }, true},
        {"packed", [&] { at.SetPacked(PackCell(1, 2), nullptr); }, true},
        {"set", [&] { at.Set(1, 3, nullptr); }, true},
        {"clamped", [&] { at.SetClamped(2, 3); }, true},
        {"another's cell given", [&] { at = other; }, true},
        {"the same cell given", [&] { at = CLocation(9, 9, nullptr); }, false},
    };
    for (const Case& c : cases) {
        const std::uint64_t all = CLocation::CellChanges();
        const std::uint64_t mine = CLocation::ThreadCellChanges();
        c.step();
        EXPECT_EQ(CLocation::CellChanges() - all, c.changes ? 1u : 0u) << c.what;
        EXPECT_EQ(CLocation::ThreadCellChanges() - mine, c.changes ? 1u : 0u) << c.what;
        // Changes are numbered from 0, so the count taken before a step is the number of the
        // change that the step makes.
        if (c.changes) {
            EXPECT_EQ(CLocation::ChangedLocation(mine), &at) << c.what;
        }
    }
    // The thread keeps the last changes' locations only, and none to come.
    const std::uint64_t first = CLocation::ThreadCellChanges();
    // x alternates between 0 and 1, so each call really changes the cell. A repeated cell would
    // not count, and the window would not fill.
    for (std::uint64_t i = 0; i < CLocation::kRecentChanges; ++i)
        other.SetCell(static_cast<int>(i % 2), 0);
    EXPECT_EQ(CLocation::ChangedLocation(first), &other);
    // One change more than the window holds: the change numbered first drops out, and first + 1
    // becomes the oldest still known.
    at.SetCell(20, 20);
    EXPECT_EQ(CLocation::ChangedLocation(first), nullptr) << "out of the window";
    EXPECT_EQ(CLocation::ChangedLocation(first + 1), &other);
    EXPECT_EQ(CLocation::ChangedLocation(CLocation::ThreadCellChanges() - 1), &at);
    EXPECT_EQ(CLocation::ChangedLocation(CLocation::ThreadCellChanges()), nullptr);
}

TEST(Location, ClampingHoldsCellsInsideTheBorder) {
    const auto map = MapSource(64, 64).Build();
    struct Case {
        int x, y;
        int cx, cy;
        bool inside;
    } cases[] = {
        {3, 200, 8, 55, false}, {8, 55, 8, 55, true},    {56, 7, 55, 8, false},
        {30, 30, 30, 30, true}, {-5, 300, 8, 55, false},
    };
    // On a 64 x 64 map the cells 8 to 55 are allowed on both axes, so (3, 200) becomes (8, 55).
    // The result tells whether the cell was inside as given.
    for (const Case& c : cases) {
        CLocation at(20, 20, map.get());
        // Starting off centre shows that the clamped cell is set with a centred fine position.
        at.SetFine(20 * 256 + 3, 20 * 256 + 3);
        EXPECT_EQ(at.SetClamped(c.x, c.y), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(at.X(), c.cx) << c.x << "," << c.y;
        EXPECT_EQ(at.Y(), c.cy) << c.x << "," << c.y;
        EXPECT_TRUE(at.IsCentred());
        EXPECT_EQ(at.Map(), map.get());
    }
}

TEST(Location, DistancesAndAngles) {
    // The cell distance is the larger of the two axis differences, as diagonal steps count one:
    // here 3 and 2 give 3.
    EXPECT_EQ(CellDistance(10, 10, 13, 8), 3);
    EXPECT_EQ(PackedDistance(PackCell(10, 10), PackCell(4, 17)), 7);
    const CLocation a(10, 10, nullptr);
    const CLocation b(13, 14, nullptr);
    EXPECT_EQ(a.Distance(b), 4);
    EXPECT_DOUBLE_EQ(a.EuclidCells(b), 5.0);
    EXPECT_DOUBLE_EQ(a.EuclidFine(b), 5.0 * 256);

    // Directions run round a circle of 256, and the shorter way counts: from 250 to 10 is 16 over
    // the wrap, from 0 to 129 is 127 backwards.
    struct Angle {
        BYTE a, b;
        int delta;
    } deltas[] = {{250, 10, 16}, {0, 128, 128}, {10, 250, 16}, {64, 64, 0}, {0, 129, 127}};
    for (const Angle& d : deltas)
        EXPECT_EQ(DirectionDelta(d.a, d.b), d.delta) << int(d.a) << "," << int(d.b);
    // A sector is 16 wide and centred on its direction, so sector 0 reaches from 248 over the wrap
    // to 7: 247 + 8 = 255 still gives 15, 248 + 8 wraps to 0.
    struct Sector {
        BYTE facing;
        int sector;
    } sectors[] = {{0, 0}, {7, 0}, {8, 1}, {64, 4}, {247, 15}, {248, 0}, {255, 0}};
    for (const Sector& s : sectors)
        EXPECT_EQ(Direction16(s.facing), s.sector) << int(s.facing);
}

TEST(Location, SectorsOfADifferenceTurnAtSlopesOfAHalfAndTwo) {
    // Each quadrant starts at its axis: dX > 0 and dY <= 0 is north-east (0..3), dX >= 0 and
    // dY > 0 south-east (4..7), dX < 0 and dY >= 0 south-west, dX <= 0 and dY < 0 north-west.
    const struct {
        int dX, dY;
        int sector;
    } cases[] = {
        {0, 0, 0},     {1, -10, 0},   {10, -10, 1},   {10, -6, 2},   {10, -5, 2},   {10, -4, 3},
        {10, 0, 3},    {10, 4, 4},    {10, 5, 5},     {10, 10, 5},   {5, 10, 6},    {4, 10, 7},
        {0, 10, 7},    {-1, 10, 8},   {-10, 10, 9},   {-10, 5, 10},  {-10, 4, 11},  {-10, 0, 11},
        {-10, -4, 12}, {-10, -5, 13}, {-10, -10, 13}, {-5, -10, 14}, {-4, -10, 15}, {0, -10, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectionSector(c.dX, c.dY), c.sector) << c.dX << "," << c.dY;
}

TEST(Location, AReferenceToADeletedMapReadsNull) {
    auto map = MapSource(32, 32).Build();
    const CLocation at(10, 10, map.get());
    // The location outlives its map here, so it must notice the deletion and not keep a dangling
    // pointer.
    map.reset();
    EXPECT_EQ(at.Map(), nullptr);
}
