// A unit's upkeep: regeneration and bleeding, its load, entering and leaving the map, sacks,
// and the items it casts from.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/arenafixture.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/item.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"

using world_test::Arena;
using world_test::DrawScript;

// Drives a unit's upkeep on a small arena and checks the unit, the map and the calls the recording
// notifier was given. Tick covers regeneration and bleeding, Act carries out the order in
// actionCode, and LeaveMap, ReturnToMap and EnterMap move the unit between the map with its live
// list and the off-map state. Cases that depend on chance feed the world's generator from a
// DrawScript, which fails the test when more is drawn than was written. The casting tests follow
// who owns the item in use when a cast ends, is cancelled or is broken off by a fall.
TEST(UnitTick, RegenerationCarriesItsRemainder) {
    // Hit points are reckoned in hundredths, with the part below one whole point kept in the
    // remainder. A gain of 80 on 10 points gives 1080, so 10 and 80 left; the next gain gives
    // 1160, so 11 and 60. Rest triples the gain to 240 (1240: 12 and 40), and a bonus of 50
    // percent makes it 120 (1120: 11 and 20).
    struct Case {
        const char* name;
        int hitPoints;
        int remainder;
        int maximum;
        int bonus;
        int idle; // sub-steps since the last action
        int round;
        int after;
        int remainderAfter;
    } cases[] = {
        {"10 of 40: 1000 + 0 + 8000 / 100", 10, 0, 40, 0, 0, 0, 10, 80},
        {"four rounds later: 1000 + 80 + 80", 10, 80, 40, 0, 0, 4, 11, 60},
        {"80 idle sub-steps are not yet rest", 10, 0, 40, 0, 80, 0, 10, 80},
        {"81 idle sub-steps rest: three times as fast", 10, 0, 40, 0, 81, 0, 12, 40},
        {"only every fourth round", 10, 0, 40, 0, 0, 3, 10, 0},
        {"a bonus of 50 percent", 10, 0, 40, 50, 0, 0, 11, 20},
        {"never above the maximum", 39, 99, 40, 0, 0, 0, 40, 79},
        {"large bonuses do not overflow", 1, 0, 30000, 32767, 81, 0, 30000, 0},
    };
    for (const Case& c : cases) {
        Arena f;
        Unit& unit = f.Make(10, 10, *f.red);
        unit.hitPoints = static_cast<short>(c.hitPoints);
        unit.hitPointRemainder = static_cast<BYTE>(c.remainder);
        unit.maxHitPoints = static_cast<short>(c.maximum);
        unit.hitPointPeriod = 100;
        unit.modifiers.hitPointRegeneration = static_cast<short>(c.bonus);
        f.world.roundCounter = static_cast<DWORD>(c.round);
        f.world.subStepCounter = 1000;
        // Idle time is the distance from this stamp to the sub-step counter, so 1000 - 81 = 919 is
        // the latest stamp that counts as rest.
        unit.actionEndStamp = static_cast<DWORD>(1000 - c.idle);
        unit.Tick();
        EXPECT_EQ(unit.hitPoints, c.after) << c.name;
        // For the huge maximum just the capped hit points matter, so the remainder is left out.
        if (c.maximum < 30000) {
            EXPECT_EQ(unit.hitPointRemainder, c.remainderAfter) << c.name;
        }
    }
}

TEST(UnitTick, ManaEveryRoundAndNothingForTheFallen) {
    // Mana grows in rounds where hit points do not, and the update with flag 0x2 is sent even when
    // the gain went wholly into the remainder. Bleeding sends 0x1. At exactly 0 hit points the
    // unit neither regenerates nor bleeds, and a fallen one gains no mana.
    struct Case {
        const char* name;
        int hitPoints;
        int round;
        int hitPointsAfter;
        int manaAfter;
        std::vector<std::string> calls;
    } cases[] = {
        // 0 x 100 + (40 x 100) / 50 = 80: mana 0, remainder 80.
        {"mana in any round", 20, 1, 20, 0, {"SendUnitUpdate 1 0x2"}},
        {"at 0 hit points nothing", 0, 4, 0, 0, {}},
        {"a fallen unit bleeds every fourth round", -3, 4, -4, 0, {"SendUnitUpdate 1 0x1"}},
        {"and not in the others", -3, 5, -3, 0, {}},
    };
    for (const Case& c : cases) {
        Arena f;
        Unit& unit = f.Make(10, 10, *f.red);
        unit.hitPoints = static_cast<short>(c.hitPoints);
        unit.maxHitPoints = 20;
        unit.mana = 0;
        unit.maxMana = 40;
        unit.manaPeriod = 50;
        f.world.roundCounter = static_cast<DWORD>(c.round);
        unit.Tick();
        EXPECT_EQ(unit.hitPoints, c.hitPointsAfter) << c.name;
        EXPECT_EQ(unit.mana, c.manaAfter) << c.name;
        EXPECT_EQ(f.notifier.calls, c.calls) << c.name;
    }
    Arena f;
    Unit& unit = f.Make(10, 10, *f.red);
    unit.mana = 0;
    unit.maxMana = 30000;
    unit.manaPeriod = 1;
    unit.modifiers.manaRegeneration = 32767;
    // The gain before the bonus is 30000 x 100 / 1 = 3000000 hundredths; multiplied by 32767 that
    // is about 98 billion, more than 32 bits can hold.
    f.world.subStepCounter = 100;
    unit.Tick();
    EXPECT_EQ(unit.mana, 30000) << "large mana bonuses do not overflow";
}

// Load is half the bag's weight plus the equipped weight: 63998 / 2 + 500 = 32499. From a bag of
// 64000 on it is a flat 32000 and the equipped weight is left out, so the load drops at that
// point.
TEST(UnitLoad, AHeavyBagWeighsExactly32000) {
    struct Case {
        int bag;
        int equipped;
        int load;
    } cases[] = {{64000, 500, 32000}, {70000, 0, 32000}, {63998, 500, 32499}, {10, 5, 10}};
    for (const Case& c : cases) {
        Arena f;
        Unit& unit = f.Make(10, 10, *f.red);
        unit.bag->totalWeight = c.bag;
        unit.equippedWeight = static_cast<short>(c.equipped);
        // Adding nothing still works out the load afresh from the weights set above.
        unit.AddCarriedWeight(0);
        EXPECT_EQ(unit.load, c.load) << c.bag;
    }
}

// In the third case r1 = 2 and r2 = 0, so the cell is 10 - 1 + 0 = 9 across and 10 - 1 + 2 = 11
// down. In the fourth, four pairs of 1, 1 hit the taken cell 10, 10; the search in turn then
// starts at 9, 9, also taken, and goes down the column to 9, 10.
TEST(PlaceNear, TriesRandomCellsOfTheSquareThenEachInTurn) {
    struct Case {
        const char* name;
        int spread;
        std::vector<std::vector<int>> taken; // cells other units stand on
        std::vector<int> draws;              // r1, r2 pairs of Random(spread)
        bool placed;
        int x;
        int y;
    } cases[] = {
        {"spread 0 takes the cell", 0, {}, {}, true, 10, 10},
        {"spread 0 tries nothing else", 0, {{10, 10}}, {}, false, 10, 10},
        {"a random cell: (x - 1 + r2, y - 1 + r1)", 3, {{10, 10}}, {2, 0}, true, 9, 11},
        {"random cells first, then the square column by column",
         2,
         {{10, 10}, {9, 9}},
         {1, 1, 1, 1, 1, 1, 1, 1},
         true,
         9,
         10},
    };
    for (const Case& c : cases) {
        Arena f;
        for (const std::vector<int>& cell : c.taken)
            f.Make(cell[0], cell[1], *f.blue);
        Unit& unit = f.Make(0, 0, *f.red, false);
        DrawScript picks;
        for (int d : c.draws)
            picks.Pick(d, c.spread);
        f.world.Rng().SetSource(&picks);
        EXPECT_EQ(unit.PlaceNear(10, 10, c.spread), c.placed) << c.name;
        // Together with the script's failure on a surplus draw this fixes the exact number of
        // draws, so spread 0 must draw nothing.
        EXPECT_TRUE(picks.Unused() == 0u) << c.name;
        if (c.placed) {
            EXPECT_EQ(unit.location.Packed(), PackCell(c.x, c.y)) << c.name;
            EXPECT_EQ(f.map->UnitAt(PackCell(c.x, c.y)), &unit) << c.name;
        }
    }
}

TEST(MapPresence, LeavingAndReturning) {
    Arena f;
    Unit& unit = f.Make(10, 10, *f.red);
    const std::string id = std::to_string(unit.Id());
    unit.LeaveMap();
    // The second call must change nothing and tell nobody, which the comparison of the whole call
    // list below shows.
    unit.LeaveMap();
    EXPECT_EQ(f.map->UnitAt(PackCell(10, 10)), nullptr);
    EXPECT_TRUE(unit.flags & kUnitOffMap);
    EXPECT_FALSE(f.world.LiveUnits().Contains(&unit));
    EXPECT_EQ(f.notifier.calls, (std::vector<std::string>{"SendEvent 116 " + id + " 1",
                                                          "SendEvent 116 " + id + " 0"}))
        << "once";

    // Its cell is taken meanwhile: it returns into the square of spread 3 (Random(3) gives
    // 0..3, so up to two cells right or down).
    Unit& other = f.Make(10, 10, *f.blue);
    f.notifier.calls.clear();
    ASSERT_TRUE(unit.ReturnToMap());
    EXPECT_LE(unit.location.Distance(other.location), 2);
    EXPECT_EQ(f.map->UnitAt(unit.location.Packed()), &unit);
    EXPECT_FALSE(unit.flags & kUnitOffMap);
    EXPECT_TRUE(f.world.LiveUnits().Contains(&unit));
    EXPECT_EQ(f.notifier.calls,
              (std::vector<std::string>{"SendTokenToAll " + id, "SendUnitUpdate " + id + " 0x20",
                                        "SendEvent 116 " + id + " 0"}));

    unit.LeaveMap();
    // Spread 0 leaves no other cell to try. The failed entry keeps the unit off the map, so the
    // next call can still put it down elsewhere.
    EXPECT_FALSE(unit.EnterMap(10, 10, 0)) << "the cell is taken";
    EXPECT_EQ(f.console.lines, std::vector<std::string>{"Unit can't enter map - no free place"});
    EXPECT_TRUE(unit.flags & kUnitOffMap);
    EXPECT_TRUE(unit.EnterMap(20, 20, 0));
    EXPECT_EQ(f.map->UnitAt(PackCell(20, 20)), &unit);
}

// Only a unit that left the map is put back: one standing on its cell, or dead (its cells
// given back when it died), is left as it is, on no cell but its own and told to nobody.
TEST(MapPresence, AUnitThatDidNotLeaveTheMapIsNotPutBack) {
    const struct {
        const char* name;
        bool dead;
        std::function<bool(Unit&)> put;
    } cases[] = {
        {"returned on its cell", false, [](Unit& u) { return u.ReturnToMap(); }},
        {"entered at its cell", false, [](Unit& u) { return u.EnterMap(10, 10, 3); }},
        {"entered elsewhere", false, [](Unit& u) { return u.EnterMap(20, 20, 0); }},
        {"dead, returned", true, [](Unit& u) { return u.ReturnToMap(); }},
        {"dead, entered", true, [](Unit& u) { return u.EnterMap(20, 20, 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arena f;
        Unit& unit = f.Make(10, 10, *f.red);
        if (c.dead) {
            // The unit dies in two steps: HandleDeath deals with the death, and the pass over the
            // live list then moves the unit to the corpses. The assertion makes sure the case
            // really starts from a corpse.
            unit.hitPoints = -10;
            unit.actionCode = kActionDead;
            unit.HandleDeath();
            f.world.LiveUnits().ActAll(f.world.Corpses());
            ASSERT_EQ(f.world.Corpses().Head(), &unit);
        }
        // Counted after the death above, so that the comparison below sees just what the refused
        // call did.
        const int live = f.world.LiveUnits().Count();
        f.notifier.calls.clear();
        EXPECT_FALSE(c.put(unit));
        // Searching the whole grid also finds a unit that was entered on a second cell while still
        // standing on its first.
        std::vector<WORD> cells;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (f.map->UnitAt(PackCell(x, y)) == &unit)
                    cells.push_back(PackCell(x, y));
        EXPECT_EQ(cells, c.dead ? std::vector<WORD>{} : std::vector<WORD>{PackCell(10, 10)});
        EXPECT_EQ(f.world.LiveUnits().Contains(&unit), !c.dead);
        EXPECT_EQ(f.world.LiveUnits().Count(), live);
        EXPECT_FALSE(unit.flags & kUnitOffMap);
        EXPECT_TRUE(f.notifier.calls.empty());
    }
}

TEST(PickUpSack, TheMoneyAndTheItemsGoToTheUnit) {
    Arena f;
    ASSERT_TRUE(f.loaded);
    Unit& unit = f.Make(10, 10, *f.red);
    auto items = std::make_unique<ItemList>();
    items->Add(std::make_unique<Item>(f.world, "Potion Small Healing"));
    items->Add(std::make_unique<Item>(f.world, "Scroll Fire"));
    Sack* sack = f.world.Sacks().DropAt(unit.location, items, 30);
    ASSERT_NE(sack, nullptr);
    // The id is read now because picking up destroys the sack, and the checks below still need it.
    const WORD sackId = sack->Id();
    f.red->money = 5;
    unit.actionCode = kActionPickUp;
    unit.Act();

    EXPECT_EQ(f.world.Sacks().Count(), 0);
    EXPECT_EQ(f.map->SackAtXY(10, 10), nullptr);
    EXPECT_FALSE(f.world.ObjectIds().IsUsed(sackId));
    // The money goes to the unit's player, 5 + 30 = 35, while the items go into the unit's own
    // bag.
    EXPECT_EQ(f.red->money, 35);
    ASSERT_EQ(unit.bag->Count(), 2);
    EXPECT_EQ(unit.bag->Head()->changed, 1);
    EXPECT_EQ(unit.load, unit.bag->totalWeight / 2);
    const std::string id = std::to_string(unit.Id());
    // Just the last two calls are compared: the sack's removal is told before the unit's update.
    const std::vector<std::string> tail(f.notifier.calls.end() - 2, f.notifier.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SendUnitDeath " + std::to_string(sackId),
                                              "SendUnitUpdate " + id + " 0xA08000"}));
    unit.Act();
    EXPECT_EQ(unit.bag->Count(), 2) << "no sack: nothing";
}

namespace {

// A unit reading a scroll that casts fire arrows.
struct Reader : Arena {
    // Arena is a base class and so is complete before Make is called for the reference. The raw
    // pointers are taken before the moves, since the locals are null afterwards.
    Reader() : unit(Make(10, 10, *red)) {
        auto scroll = std::make_unique<Item>(world, "Scroll Fire");
        scroll->AddEffectsFromText("castSpell=Fire_Arrow:20");
        auto spell = std::make_unique<Spell>(world, kSpellFireArrow);
        this->scroll = scroll.get();
        this->spell = spell.get();
        EXPECT_EQ(unit.UseScroll(std::move(scroll), std::move(spell)), nullptr);
    }
    Unit& unit;
    // Does not own the scroll, which belongs to the unit from UseScroll on. Once the scroll is
    // used up the pointer must not be followed.
    Item* scroll = nullptr;
    Spell* spell = nullptr;
};

} // namespace

// Act finds the reader at 0 hit points in the middle of preparing, so the cast is dropped before
// the scroll is spent. The same scroll object returns to the bag, and the references to item and
// spell are cleared.
TEST(CastItems, AFallingReaderPutsItsScrollBack) {
    Reader f;
    ASSERT_TRUE(f.loaded);
    ASSERT_TRUE(f.scroll->IsScroll());
    f.unit.actionCode = kActionCastAtUnit;
    f.unit.actionPhase = kPhasePreparing;
    f.unit.ready = 0;
    f.unit.hitPoints = 0;
    f.unit.Act();
    EXPECT_EQ(f.unit.decayStage, 1);
    EXPECT_EQ(f.unit.ScrollInUse(), nullptr);
    EXPECT_EQ(f.unit.itemInUse.Get(), nullptr);
    EXPECT_EQ(f.unit.spellInUse.Get(), nullptr);
    EXPECT_EQ(f.unit.bag->Head(), f.scroll);
}

TEST(CastItems, CancellingUsesUpTheScrollOfACastUnderWay) {
    for (const bool underWay : {true, false}) {
        Reader f;
        ASSERT_TRUE(f.loaded);
        f.unit.actionCode = kActionCastAtCell;
        // With an order to cast, ready 0 means that the cast has begun and cancelling costs the
        // scroll. With ready 1 it has not begun, and the scroll goes back to the bag.
        f.unit.ready = underWay ? 0 : 1;
        f.unit.CancelCast();
        EXPECT_EQ(f.unit.ScrollInUse(), nullptr);
        EXPECT_EQ(f.unit.bag->Count(), underWay ? 0 : 1) << underWay;
        EXPECT_EQ(f.unit.actionCode, kActionIdle);
        EXPECT_EQ(f.unit.ready, 1);
    }
}

TEST(CastItems, ACastFromAScrollEndsWithIt) {
    Reader f;
    ASSERT_TRUE(f.loaded);
    DrawScript picks;
    f.world.Rng().SetSource(&picks);
    f.unit.preparationTime = 1;
    f.unit.actionCode = kActionCastAtCell;
    f.unit.Act();
    EXPECT_EQ(f.unit.actionPhase, kPhasePreparing);
    // Scripted only now: the script is still empty during the first Act, so a draw while
    // preparation starts would fail the test.
    picks.Pick(0, 3);
    f.unit.Act();
    EXPECT_EQ(f.unit.actionPhase, kPhaseRecovering);
    EXPECT_EQ(f.unit.ScrollInUse(), nullptr) << "read once";
    EXPECT_EQ(f.unit.itemInUse.Get(), nullptr);
    EXPECT_EQ(f.unit.spellInUse.Get(), nullptr);
    EXPECT_TRUE(f.unit.bag->IsEmpty());
}

// Unlike a scroll, a weapon in use stays equipped when its caster falls. Maximum mana and a
// spellbook make the unit a mana caster here, which is why its attack order turns into a cast of
// the staff's spell.
TEST(CastItems, AFallingCasterKeepsItsWeaponInItsHand) {
    Arena f;
    ASSERT_TRUE(f.loaded);
    Unit& unit = f.Make(10, 10, *f.red);
    Unit& target = f.Make(11, 10, *f.blue);
    unit.maxMana = 10;
    unit.AddSpellbook();
    ASSERT_TRUE(unit.IsManaCaster());
    unit.PutOnToBag(std::make_unique<Weapon>(f.world, "Wood Staff {castSpell=Fire_Arrow:20}"));
    auto* staff = dynamic_cast<Weapon*>(unit.weapon.get());
    ASSERT_NE(staff, nullptr);
    ASSERT_NE(staff->spell, nullptr);
    auto potion = std::make_unique<Item>(f.world, "Potion Small Healing");
    Item* inBag = unit.bag->Add(std::move(potion));

    unit.target = &target;
    unit.actionCode = kActionAttack;
    unit.Act();
    EXPECT_EQ(unit.actionCode, kActionCastAtUnit) << "a mana caster casts its weapon's spell";
    EXPECT_EQ(unit.itemInUse.Get(), staff);
    EXPECT_EQ(unit.spellInUse.Get(), staff->spell.get());

    unit.hitPoints = 0;
    unit.Act();
    EXPECT_EQ(unit.decayStage, 1);
    EXPECT_EQ(unit.weapon.get(), staff) << "the weapon stays in its hand";
    // The one item is the potion; a staff put back like a scroll would make two.
    EXPECT_EQ(unit.bag->Count(), 1);

    // Another named item in use is neither moved nor deleted either.
    unit.itemInUse = inBag;
    // The potion is in use and in the bag at once, so putting it back would enter it twice and
    // using it up would empty the bag.
    unit.CheckCastItem();
    EXPECT_EQ(unit.bag->Head(), inBag);
    EXPECT_EQ(unit.bag->Count(), 1);
}
