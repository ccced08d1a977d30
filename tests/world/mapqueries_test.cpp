// What the map answers about its cells: the units round a cell, the sacks a unit sees, the units
// near a cell and the AI's awareness grid.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/world/cellfixture.h"
#include "world/lists/tokenmap.h"

using world_test::IdsOf;
using world_test::OnMap;
using world_test::Side;

namespace {

std::vector<std::string> CellsOf(const std::vector<WORD>& cells) {
    std::vector<std::string> out;
    for (const WORD c : cells)
        out.push_back(std::to_string(c & 0xFF) + "," + std::to_string(c >> 8));
    return out;
}

} // namespace

TEST_F(OnMap, UnitsInSquareGoesRoundTheRingsInItsOrder) {
    // A walker on each cell of the first ring, its id naming its place: 10 x (dx + 2) + dy + 2.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            PlaceUnit(30 + dx, 30 + dy, static_cast<WORD>(10 * (dx + 2) + dy + 2));
    PlaceUnit(31, 31, 99, 1, 3); // a flyer is not listed
    const WORD centre = PackCell(30, 30);
    // The centre, then (-1, +1), (-1, -1), (0, +1), (0, -1), (+1, 0), (-1, 0), (+1, +1),
    // (+1, -1).
    EXPECT_EQ(IdsOf(map->UnitsInSquare(centre, 1)),
              (std::vector<WORD>{22, 13, 11, 23, 21, 32, 12, 33, 31}));
    EXPECT_EQ(IdsOf(map->UnitsInSquare(centre, 0)), std::vector<WORD>{22});

    // A 2 x 2 unit is listed once for each of its cells; empty cells add nothing.
    PlaceUnit(33, 29, 50, 2);
    EXPECT_EQ(IdsOf(map->UnitsInSquare(centre, 4)),
              (std::vector<WORD>{22, 13, 11, 23, 21, 32, 12, 33, 31, 50, 50, 50, 50}));
    // Rings don't wrap round the grid's edge to the far end of the row.
    PlaceUnit(253, 30, 77);
    EXPECT_TRUE(IdsOf(map->UnitsInSquare(PackCell(2, 30), 5)).empty());
    EXPECT_EQ(IdsOf(map->UnitsInSquare(PackCell(250, 30), 5)), std::vector<WORD>{77});
}

TEST_F(OnMap, CollectVisibleListsTheSackCellsAUnitSees) {
    Unit& looker = PlaceUnit(30, 30, 1); // scan range 5
    // Its own cell, ring 1, ring 2, one at ring 2 under another walker, ring 5 and ring 6.
    const std::vector<std::pair<int, int>> sackCells{{30, 30}, {29, 29}, {31, 30}, {32, 32},
                                                     {30, 28}, {35, 30}, {36, 30}};
    for (const auto& [x, y] : sackCells)
        ASSERT_TRUE(map->PlaceSack(MakeSack(x, y)));
    PlaceUnit(30, 28, 2);

    // Found in the order own cell, (-1, -1), (+1, 0), (+2, +2), (+5, 0); listed the other way.
    EXPECT_EQ(CellsOf(map->CollectVisible(looker, false)),
              (std::vector<std::string>{"35,30", "32,32", "31,30", "29,29", "30,30"}));
    EXPECT_EQ(CellsOf(map->CollectVisible(looker, true)), std::vector<std::string>{"30,30"});

    // Without a sack on its own cell the first group with one ends the search: the group of
    // (0, +1), (0, -1), (+1, 0), (-1, 0) on ring 1.
    ASSERT_TRUE(map->RemoveSack(*map->SackAtXY(30, 30)));
    ASSERT_TRUE(map->RemoveSack(*map->SackAtXY(29, 29)));
    ASSERT_TRUE(map->PlaceSack(MakeSack(29, 30)));
    EXPECT_EQ(CellsOf(map->CollectVisible(looker, true)),
              (std::vector<std::string>{"29,30", "31,30"}));

    // A unit that sees no further than its cell.
    looker.vision = 0;
    EXPECT_TRUE(map->CollectVisible(looker, false).empty());
}

TEST_F(OnMap, CollectUnitsNearTakesTheLiveUnitsInTheirOrder) {
    PlaceUnit(33, 30, 1);
    PlaceUnit(30, 30, 2);
    PlaceUnit(28, 32, 3);
    PlaceUnit(30, 27, 4, 1, 3);
    TokenMap near;
    near.Add(MakeUnit(50, 50, 9)); // emptied first
    map->CollectUnitsNear(PackCell(30, 30), 2, near);
    EXPECT_EQ(IdsOf(near), (std::vector<WORD>{2, 3}));
    map->CollectUnitsNear(PackCell(30, 30), 3, near);
    EXPECT_EQ(IdsOf(near), (std::vector<WORD>{1, 2, 3, 4}));
}

TEST_F(OnMap, TheAwarenessGridAlertsComputerUnitsNearThePlayers) {
    Side player(world, 16, 0, {1, 2});
    Side computer(world, 1, 1, {3, 4});
    Side guards(world, 2, 1, {5});
    Unit ownerless(world, CLocation(40, 40, map));
    world.LiveUnits().Add(ownerless);
    guards.group->ai->alwaysActive = 1;
    computer.group->ai->activityCount = 9;

    const auto put = [&](Unit& u, int x, int y) { u.location.Set(x, y, map); };
    put(*player.units[0], 40, 40);   // block (5, 5)
    put(*player.units[1], 0, 0);     // block (0, 0): the square reaches past the grid
    put(*computer.units[0], 56, 40); // block (7, 5): counted
    put(*computer.units[1], 24, 24); // block (3, 3): a corner of the square, not counted
    put(*guards.units[0], 200, 200);

    map->Refresh();
    const CAwarenessGrid& grid = map->Awareness();
    const struct {
        int x, y;
        DWORD count;
    } blocks[] = {{5, 5, 1}, {3, 3, 0}, {7, 7, 0}, {3, 4, 1},   {7, 5, 1},  {8, 5, 0},
                  {0, 0, 1}, {2, 2, 0}, {2, 1, 1}, {25, 25, 0}, {-1, 0, 0}, {32, 0, 0}};
    for (const auto& b : blocks)
        EXPECT_EQ(grid.BlockCount(b.x, b.y), b.count) << b.x << "," << b.y;
    EXPECT_EQ(computer.group->ai->activityCount, 1);
    EXPECT_EQ(guards.group->ai->activityCount, 1);
    EXPECT_EQ(grid.alerted, 2u);
    EXPECT_EQ(grid.alwaysAlerted, 1u);
    EXPECT_EQ(grid.notAlerted, 4u) << "six units, two alerted";

    // Once the player's unit has gone, only the guards are alert.
    put(*player.units[0], 200, 40);
    map->Refresh();
    EXPECT_EQ(computer.group->ai->activityCount, 0);
    EXPECT_EQ(grid.BlockCount(5, 5), 0u);
    EXPECT_EQ(grid.alerted, 1u);
}
