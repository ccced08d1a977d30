// The map's cell entries: the table, rewriting a cell from its entry, buildings, sacks, ground
// effects and cell specials.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/cellfixture.h"
#include "world/lists/sacklist.h"

using world_test::OnMap;

namespace {

// The three bytes the map keeps for a cell, read together so that one comparison covers them all.
// The expected values below are written in this order.
struct CellBytes {
    // Plain ground here costs 8. Effects multiply the cost, and it stops at 255.
    BYTE cost;
    // In the values below, 0x20 goes with an entry, 0x10 with a mark and 0x05 with a cell that is
    // closed.
    BYTE staticFlags;
    // Carries the same bits as the static flags, plus 0x40 for a walker and 0x80 for a flyer,
    // whether standing there or only reserving the cell.
    BYTE dynamicFlags;
    bool operator==(const CellBytes&) const = default;
};

CellBytes BytesOf(const CWorldMap& map, int x, int y) {
    const WORD c = PackCell(x, y);
    return {map.Cost(c), map.StaticFlags(c), map.DynamicFlags(c)};
}

// Tests compare this text so that a failure shows readable numbers. Flags print in decimal: 0x25
// appears as 37.
std::string Show(const CellBytes& b) {
    return "cost " + std::to_string(b.cost) + ", static " + std::to_string(b.staticFlags) +
           ", dynamic " + std::to_string(b.dynamicFlags);
}

} // namespace

TEST(CellEntryTable, EntriesAreWalkedBucketByBucketNewestFirst) {
    CCellEntryTable table;
    // Buckets are (cell / 16) mod 100: 0x0000, 0x0640 and 0x0C80 share bucket 0; 0x0010 is in
    // bucket 1, 0x064F in bucket 0 again.
    for (const WORD cell : {0x0010, 0x0000, 0x0640, 0x0C80, 0x064F})
        table.Insert(cell);
    table.Insert(0x0640).baseCost = 7; // found, not moved
    // Walks the table afresh at each call, so the same lambda shows the order before and after a
    // change.
    const auto order = [&] {
        std::vector<WORD> cells;
        table.ForEach([&](WORD cell, const MapCellEntry&) { cells.push_back(cell); });
        return cells;
    };
    // Within bucket 0 the last insertion, 0x064F, comes first and 0x0000 last. 0x0010 was inserted
    // before them all but follows, because bucket 1 is walked after bucket 0. Finding 0x0640 again
    // left its place alone.
    EXPECT_EQ(order(), (std::vector<WORD>{0x064F, 0x0C80, 0x0640, 0x0000, 0x0010}));
    EXPECT_EQ(table.Count(), 5);
    ASSERT_NE(table.Find(0x0640), nullptr);
    EXPECT_EQ(table.Find(0x0640)->baseCost, 7);

    EXPECT_TRUE(table.Remove(0x0C80));
    // Removing a cell that has no entry is harmless and reports false.
    EXPECT_FALSE(table.Remove(0x0C80));
    EXPECT_EQ(table.Find(0x0C80), nullptr);
    bool created = false;
    EXPECT_EQ(table.Insert(0x0C80, &created).baseCost, 0) << "a new entry is cleared";
    EXPECT_TRUE(created);
    // The cell removed and inserted again counts as new: it moves from second place to the head of
    // its bucket.
    EXPECT_EQ(order(), (std::vector<WORD>{0x0C80, 0x064F, 0x0640, 0x0000, 0x0010}));
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(order().empty());
}

TEST(CellEntryTable, LookAheadWalkMeetsEveryEntryAheadOfTheWalk) {
    // Tables of fewer entries than the look-ahead and of many, with nodes reused after
    // removals: ahead(e) comes for every entry, in the walk's order, kAhead entries before
    // f(e) (for all the first ones before the first f).
    constexpr int kAhead = CCellEntryTable::kAhead;
    // A fixed seed makes the same tables on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (const int inserts : {0, 1, kAhead, 2 * kAhead + 1, 600}) {
        CCellEntryTable table;
        for (int i = 0; i < inserts; ++i) {
            // Cells may repeat, so a table can hold fewer entries than the number of inserts. The
            // checks below use the walk's length for that reason.
            table.Insert(static_cast<WORD>(rng() % kGridCells));
            // After every fifth insert a random cell is removed, if it has an entry, so that later
            // inserts can meet freed nodes.
            if (i % 5 == 4)
                table.Remove(static_cast<WORD>(rng() % kGridCells));
        }
        // The plain walk is the reference: both callbacks of the look-ahead walk must meet the
        // same entries in the same order.
        std::vector<const MapCellEntry*> walk;
        table.ForEach([&](WORD, const MapCellEntry& e) { walk.push_back(&e); });
        ASSERT_EQ(walk.size(), static_cast<size_t>(table.Count()));

        std::vector<const MapCellEntry*> seen;
        std::vector<const MapCellEntry*> asked;
        std::vector<size_t> askedBefore;
        table.ForEachAhead(
            [&](WORD cell, const MapCellEntry& e) {
                EXPECT_EQ(table.Find(cell), &e);
                // Notes how many entries had been announced when this one was visited, which is
                // what the final loop checks.
                askedBefore.push_back(asked.size());
                seen.push_back(&e);
            },
            [&](const MapCellEntry& e) { asked.push_back(&e); });
        EXPECT_EQ(seen, walk) << inserts << " inserts";
        EXPECT_EQ(asked, walk) << inserts << " inserts";
        // Before entry 0 is visited, it and the kAhead entries after it have been announced,
        // kAhead + 1 in all; each later visit adds one more. Near the end there is nothing left to
        // announce, so the count stays at the table's size.
        for (size_t i = 0; i < askedBefore.size(); ++i)
            EXPECT_EQ(askedBefore[i], std::min(walk.size(), i + kAhead + 1)) << "entry " << i;
    }
}

// Fills a cell's entry by hand, without the map's placing methods, so that the result depends on
// RefreshCell alone. Cost and flags must follow from the terrain kept in the entry and from what
// the entry points to.
TEST_F(OnMap, RefreshCellRewritesTheCellFromItsEntry) {
    Unit& walker = MakeUnit(0, 0, 1);
    Unit& flyer = MakeUnit(0, 0, 2, 1, 3);
    // A 2 x 1 building over (20, 20) and (21, 20); only its left cell is closed.
    Building& building = MakeBuilding(20, 20, 2, 1, 0b11, 0b01);
    Building& onObstacle = MakeBuilding(OnMap::kObstacleX, OnMap::kObstacleX, 1, 1, 1, 0);
    SpellEffect& fire = MakeEffect(kSpellWallOfFire);
    SpellEffect& cloud = MakeEffect(kSpellPoisonCloud);
    SpellEffect& light = MakeEffect(kSpellLight);
    SpellEffect& earth = MakeEffect(kSpellWallOfEarth);
    // Open building cells take the cost of cracked ground instead of their terrain's. It is read
    // from the map's parameters, so the expected values follow if the parameter changes.
    const BYTE cracked = map->Parameters().cost[kTerrainCracked];

    struct Case {
        const char* what;
        int x, y;
        // A std::function is needed because most of the cases capture the objects made above.
        std::function<void(MapCellEntry&)> fill;
        CellBytes want;
    } cases[] = {
        {"nothing but the entry", 20, 30, [](MapCellEntry&) {}, {8, 0x20, 0x20}},
        {"a walker", 20, 30, [&](MapCellEntry& e) { e.walker = &walker; }, {8, 0x20, 0x60}},
        {"a flyer", 20, 30, [&](MapCellEntry& e) { e.flyer = &flyer; }, {8, 0x20, 0xA0}},
        {"both",
         20,
         30,
         [&](MapCellEntry& e) {
             // The bits add up: 0x20 for the entry, 0x40 for the walker and 0x80 for the flyer
             // give 0xE0. The static flags ignore units and stay 0x20.
             e.walker = &walker;
             e.flyer = &flyer;
         },
         {8, 0x20, 0xE0}},
        {"a closed building cell",
         20,
         20,
         [&](MapCellEntry& e) { e.building = &building; },
         {8, 0x25, 0x25}},
        {"an open building cell",
         21,
         20,
         [&](MapCellEntry& e) { e.building = &building; },
         {cracked, 0x20, 0x20}},
        {"an open building cell over an obstacle",
         OnMap::kObstacleX,
         OnMap::kObstacleX,
         [&](MapCellEntry& e) { e.building = &onObstacle; },
         {cracked, 0x20, 0x20}},
        {"an obstacle keeps its flags",
         OnMap::kObstacleX,
         OnMap::kObstacleX,
         [&](MapCellEntry& e) { e.walker = &walker; },
         {8, 0x25, 0x65}},
        {"an effect over sand",
         OnMap::kSandX,
         OnMap::kSandX,
         [&](MapCellEntry& e) { e.effects[0] = &fire; },
         {56, 0x20, 0x20}},
        {"two effects",
         20,
         30,
         [&](MapCellEntry& e) {
             // Two effects give 8 x 4 x 4 = 128. The entry's effectCount is not set here, so the
             // cost has to come from the filled slots.
             e.effects[0] = &fire;
             e.effects[2] = &cloud;
         },
         {128, 0x20, 0x20}},
        {"three effects stop at the highest cost",
         20,
         30,
         [&](MapCellEntry& e) {
             // A third factor of four would make 512, which does not fit a byte; the cost must
             // stop at 255 and not wrap round to 0.
             e.effects[0] = &fire;
             e.effects[2] = &cloud;
             e.effects[4] = &light;
         },
         {255, 0x20, 0x20}},
        {"a wall of earth closes the cell",
         20,
         30,
         [&](MapCellEntry& e) { e.effects[kWallEffectLayer] = &earth; },
         {32, 0x25, 0x25}},
        {"an open building cell with an effect",
         21,
         20,
         [&](MapCellEntry& e) {
             // The building's ground cost comes first and the effect multiplies it. The cast in
             // the expected value holds only while four times the cracked cost fits a byte.
             e.building = &building;
             e.effects[0] = &fire;
         },
         {static_cast<BYTE>(cracked * 4), 0x20, 0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WORD cell = PackCell(c.x, c.y);
        MapCellEntry& entry = map->GetOrCreateEntry(cell);
        c.fill(entry);
        map->RefreshCell(cell);
        EXPECT_EQ(Show(BytesOf(*map, c.x, c.y)), Show(c.want));
        // Back to the terrain for the next case.
        MapCellEntry cleared;
        // The entry holds the terrain's own cost and flags, which RefreshCell builds on, so these
        // two are carried over. The rest is emptied, or cases sharing a cell would pile up their
        // contents.
        cleared.baseCost = entry.baseCost;
        cleared.baseFlags = entry.baseFlags;
        entry = cleared;
        map->RefreshCell(cell);
    }
}

// The mark and the reservations are not held in the entry's unit fields, so a rewrite from the
// entry must carry them over from the cell's present flags.
TEST_F(OnMap, RefreshCellKeepsTheMarkAndTheReservations) {
    Unit& mover = MakeUnit(20, 30, 1);
    Unit& bird = MakeUnit(22, 30, 2, 1, 3);
    map->SetMark(20, 30);
    map->MarkReservation(mover, PackCell(20, 30));
    map->MarkReservation(bird, PackCell(20, 30));
    // No entry exists yet: the mark gives 0x10 in both bytes, and the two reservations add 0x40
    // and 0x80, making 0xD0.
    EXPECT_EQ(Show(BytesOf(*map, 20, 30)), Show({8, 0x10, 0xD0}));
    map->GetOrCreateEntry(PackCell(20, 30));
    map->RefreshCell(PackCell(20, 30));
    // The entry adds 0x20 to both bytes and nothing is lost, although its walker and flyer fields
    // are empty.
    EXPECT_EQ(Show(BytesOf(*map, 20, 30)), Show({8, 0x30, 0xF0}));
    map->RefreshAllCells();
    EXPECT_EQ(Show(BytesOf(*map, 20, 30)), Show({8, 0x30, 0xF0}));
    // Only the flyer's 0x80 goes, from 0xF0 to 0x70; the walker's reservation on the same cell
    // stays.
    map->ClearReservation(bird, PackCell(20, 30));
    EXPECT_EQ(Show(BytesOf(*map, 20, 30)), Show({8, 0x30, 0x70}));
    // Without an entry nothing changes.
    map->RefreshCell(PackCell(21, 30));
    EXPECT_EQ(Show(BytesOf(*map, 21, 30)), Show({8, 0, 0}));
}

TEST_F(OnMap, ASackMakesAnEntryAndTakingItAwayRestoresTheCell) {
    // The number serves as both x and y. Sand has a cost of its own, so restoring the cell can't
    // pass by assuming plain ground.
    for (const int at : {20, OnMap::kSandX}) {
        SCOPED_TRACE(at);
        const CellBytes before = BytesOf(*map, at, at);
        auto sack = std::make_unique<Sack>(world, CLocation(at, at, map));
        // Ownership passes to the world's list on the next line, so the plain pointer is kept for
        // the comparisons.
        Sack* raw = sack.get();
        ASSERT_EQ(world.Sacks().Add(std::move(sack)), nullptr);
        ASSERT_NE(map->FindEntry(PackCell(at, at)), nullptr);
        EXPECT_EQ(map->SackAtXY(at, at), raw);
        EXPECT_EQ(Show(BytesOf(*map, at, at)), Show({before.cost, 0x20, 0x20}));

        // A second sack is refused, and can't take the first one off.
        Sack& other = MakeSack(at, at);
        EXPECT_FALSE(map->PlaceSack(other));
        // Only the message of the refused removal is to be compared, so earlier lines are dropped.
        console.lines.clear();
        EXPECT_FALSE(map->RemoveSack(other));
        EXPECT_EQ(map->SackAtXY(at, at), raw);
        EXPECT_EQ(console.lines, std::vector<std::string>{
                                     "Cell (" + std::to_string(at) + ", " + std::to_string(at) +
                                     ") holds sack " + std::to_string(raw->Id()) + ", not " +
                                     std::to_string(other.Id()) + ": left as it is"});

        // Picking up hands the sack back to the caller and takes it off the map. As nothing else
        // is on the cell, its entry goes too. The sack lives on in picked, which keeps raw valid
        // for the last check.
        const std::unique_ptr<Sack> picked = world.Sacks().PickUp(raw);
        EXPECT_EQ(picked.get(), raw);
        EXPECT_EQ(map->FindEntry(PackCell(at, at)), nullptr);
        EXPECT_EQ(map->SackAtXY(at, at), nullptr);
        EXPECT_EQ(Show(BytesOf(*map, at, at)), Show(before));
        EXPECT_FALSE(map->RemoveSack(*raw));
    }
}

TEST_F(OnMap, EffectsMultiplyTheCostByFourUpToTheHighest) {
    const WORD cell = PackCell(20, 30);
    const int spells[] = {kSpellWallOfFire, kSpellFreezingCloud, kSpellPoisonCloud, kSpellLight,
                          kSpellDarkness};
    // The running cost from 8: 32, 128, then 512 held at 255, where it stays.
    const BYTE costs[] = {32, 128, 255, 255, 255};
    std::vector<SpellEffect*> added;
    for (size_t i = 0; i < std::size(spells); ++i) {
        SpellEffect& effect = MakeEffect(spells[i]);
        // The first three spells use layers 0 to 2 and the last two use 4 and 5. Layer 3 is
        // skipped, which is why that slot is found empty below.
        EXPECT_EQ(effect.MapLayer(), static_cast<int>(i < 3 ? i : i + 1));
        EXPECT_TRUE(map->AddEffect(effect, cell));
        added.push_back(&effect);
        EXPECT_EQ(map->Cost(cell), costs[i]) << i + 1 << " effects";
        EXPECT_EQ(map->FindEntry(cell)->effectCount, i + 1);
        EXPECT_EQ(map->EffectAt(effect, cell), &effect);
    }
    const auto slots = map->FirstEffectAt(cell);
    ASSERT_TRUE(slots.has_value());
    EXPECT_EQ((*slots)[2], added[2]);
    EXPECT_EQ((*slots)[3], nullptr);

    // Another effect of a layer replaces what the slot held; the old one can't clear it.
    SpellEffect& fire2 = MakeEffect(kSpellWallOfFire);
    EXPECT_TRUE(map->AddEffect(fire2, cell));
    // Replacing an effect in its slot leaves the count at five; counting it again would keep the
    // entry alive after the last removal.
    EXPECT_EQ(map->FindEntry(cell)->effectCount, 5);
    EXPECT_FALSE(map->RemoveEffect(*added[0], cell));
    EXPECT_EQ(map->EffectAt(fire2, cell), &fire2);
    // The removal loop must name the effect the slot holds now, as the replaced one would be
    // refused.
    added[0] = &fire2;

    // Removes from last to first; testing before the decrement lets the unsigned index reach 0
    // safely.
    for (size_t i = added.size(); i-- > 0;) {
        EXPECT_TRUE(map->RemoveEffect(*added[i], cell));
        // The cost has to be worked out anew from the terrain: going from three effects to two
        // leads from 255 to 128, which dividing by four would not give.
        EXPECT_EQ(map->Cost(cell), i == 0 ? 8 : costs[i - 1]) << i << " effects left";
    }
    EXPECT_EQ(map->FindEntry(cell), nullptr);
    EXPECT_FALSE(map->FirstEffectAt(cell).has_value());
    EXPECT_FALSE(map->RemoveEffect(fire2, cell));
}

TEST_F(OnMap, ABuildingTakesTheCellsOfItsMaskAndClosesThoseOfItsBlockingMask) {
    const BYTE cracked = map->Parameters().cost[kTerrainCracked];
    // Mask bits run along the rows from the top left: bits 0 and 1 are (20, 20) and (21, 20), bit
    // 2 is (20, 21) and bit 3 is (21, 21). 0b1011 leaves out (20, 21), and 0b0011 closes the upper
    // row only.
    Building& b = MakeBuilding(20, 20, 2, 2, 0b1011, 0b0011);
    ASSERT_TRUE(map->PlaceBuilding(b));
    const struct {
        int x, y;
        bool holds;
        CellBytes want;
    } cells[] = {
        {20, 20, true, {8, 0x25, 0x25}},
        {21, 20, true, {8, 0x25, 0x25}},
        {20, 21, false, {8, 0, 0}},
        {21, 21, true, {cracked, 0x20, 0x20}},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(map->BuildingAt(c.x, c.y), c.holds ? &b : nullptr);
        EXPECT_EQ(Show(BytesOf(*map, c.x, c.y)), Show(c.want));
    }

    // A building over one of those cells is refused and gives back the cells it took.
    Building& clash = MakeBuilding(19, 21, 3, 1, 0b111, 0);
    // The clash covers (19, 21) to (21, 21), and only the last is taken. A refusal must leave no
    // trace on the two free cells, neither a building nor an empty entry.
    EXPECT_FALSE(map->PlaceBuilding(clash));
    EXPECT_EQ(map->BuildingAt(19, 21), nullptr);
    EXPECT_EQ(map->BuildingAt(20, 21), nullptr);
    EXPECT_EQ(map->FindEntry(PackCell(19, 21)), nullptr);
    EXPECT_EQ(map->BuildingAt(21, 21), &b);
    // It can't take the other's cells off either.
    EXPECT_FALSE(map->RemoveBuilding(clash));
    EXPECT_EQ(map->BuildingAt(21, 21), &b);

    EXPECT_TRUE(map->RemoveBuilding(b));
    for (const auto& c : cells) {
        EXPECT_EQ(map->FindEntry(PackCell(c.x, c.y)), nullptr);
        EXPECT_EQ(Show(BytesOf(*map, c.x, c.y)), Show({8, 0, 0}));
    }
    // A building that holds no cells any more can't be removed twice.
    EXPECT_FALSE(map->RemoveBuilding(b));
}

TEST_F(OnMap, TheMarkOutlivesAnEntry) {
    map->SetMark(30, 30);
    Unit& unit = MakeUnit(30, 30, 1);
    ASSERT_TRUE(map->AddUnit(unit));
    // Entry 0x20 and mark 0x10 make 0x30, and the walker adds 0x40 in the dynamic byte only.
    EXPECT_EQ(Show(BytesOf(*map, 30, 30)), Show({8, 0x30, 0x70}));
    ASSERT_TRUE(map->RemoveUnit(unit));
    EXPECT_EQ(map->FindEntry(PackCell(30, 30)), nullptr);
    EXPECT_EQ(Show(BytesOf(*map, 30, 30)), Show({8, 0x10, 0x10}));
    EXPECT_TRUE(map->IsMarked(30, 30));

    // A mark cleared while the entry lives stays cleared when the entry goes.
    ASSERT_TRUE(map->AddUnit(unit));
    map->ClearMark(30, 30);
    // Removing the unit drops the entry and puts the cell's own flags back; a mark remembered from
    // before must not return with them.
    ASSERT_TRUE(map->RemoveUnit(unit));
    EXPECT_EQ(Show(BytesOf(*map, 30, 30)), Show({8, 0, 0}));
}

TEST_F(OnMap, ASpecialGoesOverTheOneBefore) {
    const WORD cell = PackCell(30, 30);
    const CellSpecialRecord trap{5, 2, 30, 31, 0, 0};
    const CellSpecialRecord teleport{kSpecialTeleport, 0, 30, 30, 40, 41};

    // True here means that the cell held no special before.
    EXPECT_TRUE(map->SetCellMagic(cell, trap));
    ASSERT_NE(map->FindEntry(cell), nullptr);
    EXPECT_EQ(map->FindEntry(cell)->SpecialKind(), 5);
    EXPECT_TRUE(map->FindEntry(cell)->IsTrap());
    EXPECT_EQ(Show(BytesOf(*map, 30, 30)), Show({8, 0x20, 0x20}));

    // False does not mean refused: the teleport is stored, as the next lines show. A caller who
    // needs to know what happened has to look at the entry.
    EXPECT_FALSE(map->SetCellMagic(cell, teleport)) << "it replaced a special";
    // Refers into the entry itself, so it is good only while the entry exists.
    const CellSpecial& now = map->FindEntry(cell)->special;
    EXPECT_EQ(now[0], kSpecialTeleport);
    EXPECT_EQ(now[4], 40);
    EXPECT_EQ(now[5], 41);
    EXPECT_FALSE(map->FindEntry(cell)->IsTrap());

    // A cell closed to walkers takes none.
    const WORD closed = PackCell(OnMap::kObstacleX, OnMap::kObstacleX);
    // Here false does mean refused, and no entry is made. The return value alone does not tell
    // this from a replacement.
    EXPECT_FALSE(map->SetCellMagic(closed, trap));
    EXPECT_EQ(map->FindEntry(closed), nullptr);
    // A special of kind 0 leaves no entry behind.
    EXPECT_TRUE(map->SetCellMagic(PackCell(31, 30), CellSpecialRecord{}));
    EXPECT_EQ(map->FindEntry(PackCell(31, 30)), nullptr);
    EXPECT_EQ(map->StaticFlags(PackCell(31, 30)), 0);
}
