// Units on the map's cells: placing and removing them, traps, teleports and reservations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/world/cellfixture.h"

using world_test::OnMap;

namespace {

// The units standing on (walker) or over (flyer) the cells of the square from (x, y).
std::vector<const Unit*> Occupants(const CWorldMap& map, int x, int y, int side, bool flyers) {
    // Filled row by row, with nullptr for an empty slot: for side 2 the order is (x, y), (x+1, y),
    // (x, y+1), (x+1, y+1). Expected lists have to follow that order.
    std::vector<const Unit*> found;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const WORD c = PackCell(x + i, y + j);
            found.push_back(flyers ? map.UpperUnitAt(c) : map.UnitAt(c));
        }
    return found;
}

} // namespace

TEST_F(OnMap, AUnitTakesEveryCellOfItsFootprint) {
    Unit& big = MakeUnit(20, 20, 7, 2);
    // 256 fine steps make one cell, so this is cell (20, 20) with offsets 128 and 100. The two
    // offsets differ so that a swap of x and y would show in moveState.entered.
    big.location.SetFine(20 * 256 + 128, 20 * 256 + 100);
    ASSERT_TRUE(map->AddUnit(big));
    EXPECT_EQ(Occupants(*map, 20, 20, 2, false), std::vector<const Unit*>(4, &big));
    EXPECT_EQ(map->CellUnits(PackCell(21, 21)), &big);
    EXPECT_EQ(map->UpperUnitAt(PackCell(21, 21)), nullptr);
    EXPECT_EQ(map->DynamicFlags(PackCell(21, 21)), kCellHasEntry | kCellWalkerHere);
    // The walker bit belongs to the dynamic flags alone; the static flags show just that the cell
    // has an entry.
    EXPECT_EQ(map->StaticFlags(PackCell(21, 21)), kCellHasEntry);
    EXPECT_EQ(big.moveState.entered, (std::array<BYTE, 4>{20, 20, 128, 100}));
    EXPECT_FALSE(map->FootprintFreeBoth(big)) << "it blocks itself";

    // A flyer of kind 3 goes over it, in a slot of its own.
    Unit& bird = MakeUnit(21, 21, 8, 1, 3);
    ASSERT_TRUE(map->AddUnit(bird));
    EXPECT_EQ(map->UpperUnitAt(PackCell(21, 21)), &bird);
    // Walker and flyer bits add up on a shared cell: entry 0x20, walker 0x40 and flyer 0x80 give
    // 0xE0.
    EXPECT_EQ(map->DynamicFlags(PackCell(21, 21)), 0xE0);

    // Moves the unit inside its cell only, so removal still finds the same four cells, while
    // moveState.left must take the new offsets 200 and 128 rather than those noted on entering.
    big.location.SetFine(20 * 256 + 200, 20 * 256 + 128);
    ASSERT_TRUE(map->RemoveUnit(big));
    EXPECT_EQ(big.moveState.left, (std::array<BYTE, 4>{20, 20, 200, 128}));
    EXPECT_EQ(Occupants(*map, 20, 20, 2, false), std::vector<const Unit*>(4, nullptr));
    EXPECT_EQ(map->UpperUnitAt(PackCell(21, 21)), &bird);
    // The walker bit 0x40 has gone from 0xE0, and the bird keeps the entry and its own bit. Cell
    // (20, 20) has nothing left on it, so its entry goes altogether.
    EXPECT_EQ(map->DynamicFlags(PackCell(21, 21)), 0xA0);
    EXPECT_EQ(map->FindEntry(PackCell(20, 20)), nullptr);
    EXPECT_FALSE(map->RemoveUnit(big)) << "it is no longer there";

    // A unit without a way of moving takes no cell.
    Unit& still = MakeUnit(30, 30, 9, 1, 0);
    // Kind 0 is refused before anything is stored, so not even an empty entry is left behind.
    EXPECT_FALSE(map->AddUnitToCell(still, 30, 30));
    EXPECT_EQ(map->FindEntry(PackCell(30, 30)), nullptr);
}

TEST_F(OnMap, RemovingOneUnitNeverClearsAnother) {
    const struct {
        const char* what;
        int kindA, kindB;
    } cases[] = {{"two walkers", 1, 1},
                 {"a walker of kind 2 and one of kind 1", 2, 1},
                 {"two flyers", 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case counts the console lines exactly, so those of the case before must go first.
        console.lines.clear();
        Unit& a = MakeUnit(20, 20, 1, 1, c.kindA);
        Unit& b = MakeUnit(20, 20, 2, 1, c.kindB);
        const bool flyers = c.kindB == 3;
        // Unit b takes the slot first. Unit a has the same position but never gets onto the map,
        // so removing it goes by position to a cell that holds someone else.
        ASSERT_TRUE(map->AddUnit(b));
        EXPECT_FALSE(map->AddUnit(a)) << "the slot is taken";
        const BYTE flags = map->DynamicFlags(PackCell(20, 20));

        // The single-cell removal and the whole-unit removal must both compare the occupant with
        // the unit they were given. Each refusal writes one console line, hence the two lines
        // expected below.
        EXPECT_FALSE(map->RemoveUnitFromCell(a, 20, 20));
        EXPECT_FALSE(map->RemoveUnit(a));
        EXPECT_EQ(Occupants(*map, 20, 20, 1, flyers), std::vector<const Unit*>{&b});
        EXPECT_EQ(map->DynamicFlags(PackCell(20, 20)), flags);
        ASSERT_EQ(console.lines.size(), 2u);
        EXPECT_EQ(console.lines[0], "Cell (20, 20) holds unit 2, not 1: left as it is");

        // The rightful occupant can still leave after the refused removals, and as the last thing
        // on the cell it takes the entry with it.
        ASSERT_TRUE(map->RemoveUnit(b));
        EXPECT_EQ(map->FindEntry(PackCell(20, 20)), nullptr);
    }
}

TEST_F(OnMap, APlacementThatCantBeCompletedGivesBackItsCells) {
    // The blocker stands on the last of the four cells that the 2 x 2 unit at (20, 20) needs, so
    // three cells are free and the fourth is not.
    Unit& blocker = MakeUnit(21, 21, 1);
    ASSERT_TRUE(map->AddUnit(blocker));
    Unit& big = MakeUnit(20, 20, 2, 2);
    EXPECT_FALSE(map->AddUnit(big));
    EXPECT_EQ(Occupants(*map, 20, 20, 2, false),
              (std::vector<const Unit*>{nullptr, nullptr, nullptr, &blocker}));
    // An empty slot is not enough: the three free cells must also end up without an entry or any
    // flag, as if the placement had not been tried.
    for (const WORD c : {PackCell(20, 20), PackCell(21, 20), PackCell(20, 21)}) {
        EXPECT_EQ(map->FindEntry(c), nullptr);
        EXPECT_EQ(map->DynamicFlags(c), 0);
    }
    EXPECT_TRUE(console.lines.empty()) << "nothing was out of place";

    // A unit partly on the map comes off all the cells it holds.
    Unit& other = MakeUnit(30, 30, 3, 2);
    // Only two diagonal cells of the footprint 30..31 are taken. RemoveUnitCells answers false
    // because the other two don't hold the unit, but it must go on past them and clear those that
    // do.
    ASSERT_TRUE(map->AddUnitToCell(other, 31, 31));
    ASSERT_TRUE(map->AddUnitToCell(other, 30, 30));
    EXPECT_FALSE(map->RemoveUnitCells(other));
    EXPECT_EQ(map->FindEntry(PackCell(30, 30)), nullptr);
    EXPECT_EQ(map->FindEntry(PackCell(31, 31)), nullptr);
}

TEST_F(OnMap, ATrapFiresForEveryWalkerThatEntersButNeverForFlyers) {
    const WORD cell = PackCell(25, 25);
    // The first four numbers come back in the host call: 12 and 13 first, then the id of the unit
    // that entered, then 5 and 3.
    ASSERT_TRUE(map->SetCellMagic(cell, CellSpecialRecord{5, 3, 12, 13, 0, 0}));
    Unit& first = MakeUnit(25, 25, 1);
    Unit& second = MakeUnit(25, 25, 2, 1, 2);
    Unit& bird = MakeUnit(25, 25, 3, 1, 3);
    EXPECT_TRUE(map->AddUnit(first));
    // The trap fires for the second walker although it gets no place, so the host call doesn't
    // depend on the slot being free.
    EXPECT_FALSE(map->AddUnit(second)) << "the slot is taken";
    EXPECT_TRUE(map->AddUnit(bird));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"CreateOrderEffect13 12 13 1 5 3",
                                                    "CreateOrderEffect13 12 13 2 5 3"}));
    // The trap stays after its walkers have gone.
    ASSERT_TRUE(map->RemoveUnit(first));
    ASSERT_TRUE(map->RemoveUnit(bird));
    // The entry outlives its last unit here because the trap is still on the cell; a bare cell
    // would have lost it.
    ASSERT_NE(map->FindEntry(cell), nullptr);

    // A teleport is no trap.
    host.calls.clear();
    ASSERT_FALSE(map->SetCellMagic(cell, CellSpecialRecord{kSpecialTeleport, 0, 0, 0, 30, 30}));
    EXPECT_TRUE(map->AddUnit(first));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(OnMap, ATeleportNeedsTheWholeFootprintInsideTheMapAndFree) {
    // The playable rectangle of the 64 x 64 map is 8..55 both ways.
    const struct {
        const char* what;
        // The target is the upper left cell of the footprint. A 2 x 2 unit at (54, 54) covers
        // 54..55 and just fits, while at y = 55 it would reach row 56. At (21, 20) it would share
        // (21, 20) and (21, 21) with its present cells, and that counts as blocked.
        int size, toX, toY;
        bool moves;
    } cases[] = {
        {"to an open cell", 1, 30, 35, true},
        {"a 2 x 2 unit to the last cells", 2, 54, 54, true},
        {"past the right edge", 1, 56, 30, false},
        {"past the bottom, 2 x 2", 2, 30, 55, false},
        {"into the border", 1, 7, 30, false},
        {"beyond the loaded map", 1, 100, 100, false},
        {"onto an obstacle", 1, OnMap::kObstacleX, OnMap::kObstacleX, false},
        {"onto another unit", 1, 33, 33, false},
        {"next to itself, overlapping its own cells", 2, 21, 20, false},
    };
    Unit& stander = MakeUnit(33, 33, 50);
    ASSERT_TRUE(map->AddUnit(stander));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notifier.calls.clear();
        ai.calls.clear();
        Unit& unit = MakeUnit(20, 20, 7, c.size);
        ASSERT_TRUE(map->AddUnit(unit));
        // The question is asked while the unit still stands at its start, and must give the same
        // answer as the teleport itself.
        EXPECT_EQ(map->CanTeleportTo(unit, c.toX, c.toY), c.moves);
        EXPECT_EQ(map->TeleportUnit(unit, c.toX, c.toY), c.moves);
        // A refused teleport must leave the unit where it was, so the checks below look at (20,
        // 20) in that case.
        const int x = c.moves ? c.toX : 20;
        const int y = c.moves ? c.toY : 20;
        EXPECT_EQ(unit.location.Packed(), PackCell(x, y));
        EXPECT_TRUE(unit.location.IsCentred());
        EXPECT_EQ(Occupants(*map, x, y, c.size, false),
                  std::vector<const Unit*>(static_cast<size_t>(c.size * c.size), &unit));
        EXPECT_EQ(map->UnitAt(PackCell(20, 20)), c.moves ? nullptr : &unit);
        // A move sends one update and sets the unit idle once; a refusal must do neither.
        EXPECT_EQ(notifier.calls, c.moves ? std::vector<std::string>{"SendUnitUpdate 7 0xFFFFFFFF"}
                                          : std::vector<std::string>{});
        EXPECT_EQ(ai.calls, c.moves ? std::vector<std::string>{"SetIdleAtPosition 7"}
                                    : std::vector<std::string>{});
        // Clears the way for the next case, which starts a new unit with the same id on the same
        // cell.
        ASSERT_TRUE(map->RemoveUnit(unit));
    }
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(OnMap, EveryChangeOfAnEntryKeepsTheReservationsOnItsCell) {
    Unit& mover = MakeUnit(20, 20, 1);
    Unit& bird = MakeUnit(22, 20, 2, 1, 3);
    const WORD next = PackCell(21, 20);
    // Neither the mover nor the bird is put on the map, so their bits on this cell, 0x40 and 0x80,
    // come from the reservations alone.
    map->MarkReservation(mover, next);
    map->MarkReservation(bird, next);
    Sack& sack = MakeSack(21, 20);
    SpellEffect& fire = MakeEffect(kSpellWallOfFire);
    Unit& passer = MakeUnit(21, 20, 3);
    // The steps run in order on one cell, and each needs the state left by those before it. The
    // walker is let in although the mover has reserved the cell, and when it leaves, the walker
    // bit must stay for the mover. Removing the sack takes away the entry, so 0xE0 drops to 0xC0.
    const struct {
        const char* what;
        std::function<bool()> change;
        BYTE dynamicAfter;
    } changes[] = {
        {"a sack comes", [&] { return map->PlaceSack(sack); }, 0xE0},
        {"an effect comes", [&] { return map->AddEffect(fire, next); }, 0xE0},
        {"a walker comes", [&] { return map->AddUnit(passer); }, 0xE0},
        {"the walker goes", [&] { return map->RemoveUnit(passer); }, 0xE0},
        {"the effect goes", [&] { return map->RemoveEffect(fire, next); }, 0xE0},
        {"the sack goes, and the entry", [&] { return map->RemoveSack(sack); }, 0xC0},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.change());
        EXPECT_EQ(map->DynamicFlags(next), c.dynamicAfter);
        EXPECT_EQ(map->ReservedBy(next, kCellWalkerHere), &mover);
        EXPECT_EQ(map->ReservedBy(next, kCellFlyerHere), &bird);
    }
    // Both reservations were still found after the last step, so they can't be kept in the entry
    // itself.
    EXPECT_EQ(map->FindEntry(next), nullptr);
    map->ClearReservation(mover, next);
    map->ClearReservation(bird, next);
    EXPECT_EQ(map->DynamicFlags(next), 0);
}

// Marking, unmarking or giving back a cell another unit has reserved leaves the reservation
// that unit's; one whose unit no longer exists goes with the next rewrite of its cell.
TEST_F(OnMap, AReservationIsGivenBackOnlyByItsOwnUnit) {
    Unit& holder = MakeUnit(20, 20, 1);
    Unit& other = MakeUnit(22, 20, 2);
    const WORD next = PackCell(21, 20);
    map->MarkReservation(holder, next);
    const struct {
        const char* what;
        std::function<void()> act;
    } others[] = {
        {"marks it", [&] { map->MarkReservation(other, next); }},
        {"gives it back", [&] { map->ClearReservation(other, next); }},
        {"clears its path there",
         [&] {
             // ClearPath works from where the unit is, so the other unit is set on the reserved
             // cell for the call and put back afterwards.
             other.location.SetCell(21, 20);
             map->ClearPath(other);
             other.location.SetCell(22, 20);
         }},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.what);
        o.act();
        EXPECT_EQ(map->ReservedBy(next, kCellWalkerHere), &holder);
        EXPECT_EQ(map->DynamicFlags(next), kCellWalkerHere);
    }
    // A lift for the other's search clears the bit; the rewrite brings it back.
    map->UnmarkReservation(other, next);
    // The bit and the owner are kept apart: lifting the bit leaves the holder on record, and
    // RefreshCell can restore the bit from that.
    EXPECT_EQ(map->DynamicFlags(next), 0);
    EXPECT_EQ(map->ReservedBy(next, kCellWalkerHere), &holder);
    map->GetOrCreateEntry(next);
    map->RefreshCell(next);
    EXPECT_EQ(map->DynamicFlags(next), kCellHasEntry | kCellWalkerHere);

    // The holder is gone.
    units.erase(std::find_if(units.begin(), units.end(),
                             [&](const auto& u) { return u.get() == &holder; }));
    // The holder reference must not be used from here on, since its unit has left the fixture's
    // list. The lookup already gives nullptr, and the refresh then drops the walker bit.
    EXPECT_EQ(map->ReservedBy(next, kCellWalkerHere), nullptr);
    map->RefreshCell(next);
    EXPECT_EQ(map->DynamicFlags(next), kCellHasEntry);
}

TEST_F(OnMap, AUnitLeavingTheMapTakesItsReservationsAlong) {
    Unit& unit = MakeUnit(20, 20, 1, 2);
    ASSERT_TRUE(map->AddUnit(unit));
    // Its own cells (as a dynamic search leaves them), its next cell and the cell it came from.
    map->MarkReservation(unit, PackCell(20, 20));
    // Set by hand, as no movement code runs here. With a 2 x 2 footprint the mark at (21, 22)
    // covers 21..22 by 22..23, and the one at (18, 20) covers 18..19 by 20..21.
    unit.moveState.reservedNext = PackCell(21, 22);
    map->MarkReservation(unit, PackCell(21, 22));
    map->MarkReservation(unit, PackCell(18, 20));
    unit.moveState.destination = PackCell(40, 20);
    // A neighbour's reservation next to it stays.
    Unit& neighbour = MakeUnit(24, 20, 2);
    map->MarkReservation(neighbour, PackCell(23, 20));

    ASSERT_TRUE(map->RemoveUnit(unit));
    // The square 16..25 takes in all the marked cells with a margin, so a leftover bit shows up,
    // as does a wrongly cleared one at the neighbour's (23, 20).
    for (int y = 16; y < 26; ++y)
        for (int x = 16; x < 26; ++x) {
            const BYTE want = x == 23 && y == 20 ? kCellWalkerHere : 0;
            EXPECT_EQ(map->DynamicFlags(PackCell(x, y)), want) << x << "," << y;
        }
    // Zero stands for no cell in these fields, so a unit placed again later carries no old path
    // with it.
    EXPECT_EQ(unit.moveState.reservedCell, 0);
    EXPECT_EQ(unit.moveState.reservedNext, 0);
    EXPECT_EQ(unit.moveState.destination, 0);
}

TEST_F(OnMap, ClearingAReservationSparesTheCellsTheUnitStandsOn) {
    Unit& unit = MakeUnit(20, 20, 1, 2);
    // The mark covers 19..20 by 20..21 and so overlaps the unit's own left column. Clearing frees
    // column 19 but keeps column 20, where the unit's location puts it.
    map->MarkReservation(unit, PackCell(19, 20));
    map->ClearReservation(unit, PackCell(19, 20));
    EXPECT_EQ(map->DynamicFlags(PackCell(19, 20)), 0);
    EXPECT_EQ(map->DynamicFlags(PackCell(19, 21)), 0);
    EXPECT_EQ(map->DynamicFlags(PackCell(20, 20)), kCellWalkerHere);
    EXPECT_EQ(map->DynamicFlags(PackCell(20, 21)), kCellWalkerHere);
}
