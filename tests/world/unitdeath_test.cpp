// Falling, dying, the loot and money a unit leaves, and the decay of its corpse.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/arenafixture.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/objects/human.h"
#include "world/objects/item.h"
#include "world/objects/itemgen.h"
#include "world/objects/sack.h"

using world_test::Arena;
using world_test::DrawScript;

namespace {

// Follows a unit from its fall at negative hit points through death, the loot it drops and the
// decay of its corpse until it is deleted. Some tests let ActAll and TickAll drive the path, on
// which the unit moves from the live list to the corpse list; others call HandleDeath, Decay or
// RollLoot directly to check a single step. The round counter is set where decay matters, since a
// corpse loses hit points in even rounds and keeps them in odd ones. Calls to the notifier are
// recorded as text and compared with the expected ones.
int Count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// A goblin of red's (death delay 16; a sword and a shield; money: 50 percent, 5 + 0..20).
struct Goblin : Arena {
    Goblin()
        : unit(Add(std::make_unique<Unit>(world, CLocation(10, 10, map), "Goblin", red.get()),
                   *red)) {}
    // Refers to a unit held by the world's lists. Moving it to the corpses keeps its address, so
    // the reference stays good until the corpse is deleted.
    Unit& unit;
};

} // namespace

// With a delay of 16, the first Act makes the unit fall and leaves a countdown of 15, fifteen more
// bring it to 0, and only the next one, run through ActAll, turns it into a corpse and drops the
// loot.
TEST(Death, FallLieDieAndDropTheLoot) {
    Goblin f;
    ASSERT_TRUE(f.loaded);
    Unit& unit = f.unit;
    ASSERT_EQ(unit.GetDeathDelay(), 16);
    ASSERT_NE(unit.weapon, nullptr);
    ASSERT_NE(unit.shield, nullptr);
    const std::string id = std::to_string(unit.Id());
    const short defence = unit.defence.defence;
    unit.hitPoints = -12;
    // An order and an attack under way, so that the fall has something to cancel.
    unit.orderCode = 3;
    unit.actionCode = kActionAttack;
    // An even round, so that the decay in the later ActAll takes a hit point: -12 becomes -13,
    // which is past -10 and gives stage 2.
    f.world.roundCounter = 2;

    unit.Act();
    EXPECT_EQ(unit.decayStage, 1);
    EXPECT_EQ(unit.countdown, 15);
    EXPECT_EQ(unit.defence.defence, defence / 2);
    EXPECT_EQ(unit.orderCode, 0);
    EXPECT_EQ(unit.actionCode, kActionIdle);
    EXPECT_EQ(f.notifier.calls, std::vector<std::string>{"SendUnitUpdate " + id + " 0x409"});
    for (int i = 0; i < 15; ++i)
        unit.Act();
    EXPECT_EQ(unit.countdown, 0);
    EXPECT_EQ(unit.actionCode, kActionIdle) << "lies the whole delay";
    // A fallen unit still holds its cell; the cell is freed when it dies.
    EXPECT_EQ(f.map->UnitAt(PackCell(10, 10)), &unit);

    DrawScript picks;
    picks.Pick(10, 100).Pick(7, 20); // the money: 10 < 50, then 5 + 7
    // Installed only now because the money is drawn at death, not during the fall.
    f.world.Rng().SetSource(&picks);
    // Passing the corpse list lets ActAll hand the dead unit over and have it decay for the first
    // time in the same call.
    f.world.LiveUnits().ActAll(f.world.Corpses());
    EXPECT_TRUE(picks.Unused() == 0u);
    EXPECT_EQ(unit.actionCode, kActionDead);
    EXPECT_EQ(unit.orderCode, kActionDead);
    EXPECT_EQ(f.map->UnitAt(PackCell(10, 10)), nullptr);
    EXPECT_TRUE(unit.location.IsCentred());
    EXPECT_EQ(unit.weapon, nullptr);
    EXPECT_EQ(unit.shield, nullptr);
    EXPECT_TRUE(unit.bag->IsEmpty()) << "a new bag";
    const Sack* sack = f.world.Sacks().SackAt(unit.location);
    ASSERT_NE(sack, nullptr);
    EXPECT_EQ(sack->gold, 12);
    EXPECT_EQ(sack->contents->Count(), 2) << "the sword and the shield";
    EXPECT_EQ(unit.hitPoints, -13) << "the first decay, in an even round";
    EXPECT_EQ(unit.decayStage, 2);
    EXPECT_EQ(Count(f.notifier.calls, "SendUnitUpdate " + id + " 0x9"), 1);
    EXPECT_EQ(f.world.Corpses().Head(), &unit);
    EXPECT_FALSE(f.world.LiveUnits().Contains(&unit));
    EXPECT_FALSE(f.red->units.Contains(&unit));
}

// The draw must be below 50: 49 wins and gives 5 + 3 = 8, 50 gives nothing. Type 64 does not draw
// at all, so its script stays empty.
TEST(Death, MoneyOnlyForCreaturesThatWinTheirDraw) {
    struct Case {
        int typeCode;
        int draw; // Random(100); -1: none
        int gold; // -1: no sack
    } cases[] = {{67, 49, 5 + 3}, {67, 50, -1}, {64, -1, -1}};
    for (const Case& c : cases) {
        Goblin f;
        ASSERT_TRUE(f.loaded);
        f.unit.typeCode = static_cast<WORD>(c.typeCode);
        // Without the weapon and the shield only money can make a sack, so a missing sack means no
        // money.
        f.unit.weapon.reset();
        f.unit.shield.reset();
        DrawScript picks;
        if (c.draw >= 0)
            picks.Pick(c.draw, 100);
        if (c.gold >= 0)
            picks.Pick(3, 20);
        f.world.Rng().SetSource(&picks);
        f.unit.hitPoints = -10;
        f.unit.HandleDeath();
        EXPECT_TRUE(picks.Unused() == 0u) << c.typeCode << " " << c.draw;
        const Sack* sack = f.world.Sacks().SackAt(f.unit.location);
        EXPECT_EQ(sack ? sack->gold : -1, c.gold) << c.typeCode << " " << c.draw;
    }
}

// Either name can make an NPC: the template name, or the name of the unit's row in the humans
// table. The tavern's man is caught by his row NPC05_1 alone, while Wolfram with the row Hunter
// still drops.
TEST(Death, NothingIsDroppedForNpcsAndSidesWithoutReward) {
    struct Case {
        const char* name;
        const char* templateName;
        const char* humansRow; // the unit's row of the humans table, or none
        int noReward;
        bool multiplayer;
        bool drops;
    } cases[] = {
        {"a plain creature", "Goblin", nullptr, 0, false, true},
        {"an NPC", "NPC_Watchdog", nullptr, 0, false, false},
        {"a tavern's man under the name of his kind", "Grom's men", "NPC05_1", 0, false, false},
        {"a named human of another row", "Wolfram", "Hunter", 0, false, true},
        {"no reward in a multiplayer mission", "Goblin", nullptr, 1, true, false},
        {"no reward counts only in multiplayer", "Goblin", nullptr, 1, false, true},
    };
    for (const Case& c : cases) {
        Arena f;
        ASSERT_TRUE(f.loaded);
        Unit& unit = f.Make(10, 10, *f.red);
        unit.templateName = c.templateName;
        if (c.humansRow) {
            const auto& humans = f.world.Tables().humans;
            unit.staticRow = humans.At(humans.FindByName(c.humansRow));
            ASSERT_NE(unit.staticRow, nullptr) << c.humansRow;
        }
        // Gives the unit something to drop, so that zero sacks means the loot was held back.
        unit.bag->Add(std::make_unique<Item>(f.world, "Potion Small Healing"));
        f.red->noReward = c.noReward;
        f.world.multiplayerMission = c.multiplayer;
        unit.hitPoints = -10;
        unit.HandleDeath();
        EXPECT_EQ(f.world.Sacks().Count(), c.drops ? 1 : 0) << c.name;
        // The bag is emptied in both outcomes; loot that is not dropped is lost with the unit.
        EXPECT_TRUE(unit.bag->IsEmpty()) << c.name;
    }
}

// The side is marked as lost only for a human player outside multiplayer. In multiplayer the hero
// is reported as saved instead, and a computer's side gets neither call.
TEST(Death, AHeroEndsAtMinus50AndItsSideLoses) {
    struct Case {
        bool multiplayer;
        int computer;
        std::vector<std::string> calls; // besides the hero's update
    } cases[] = {
        {false, 0, {"SendEvent 180 0 0"}},
        {true, 0, {"SendHeroSaved 1"}},
        {false, 1, {}},
    };
    for (const Case& c : cases) {
        Arena f;
        auto& hero = f.Make(10, 10, *f.red);
        hero.typeCode = 33;
        f.red->hero = &hero;
        f.red->computerFlag = c.computer;
        f.world.multiplayerMission = c.multiplayer;
        f.world.roundCounter = 1;
        hero.hitPoints = -10;
        // Drops the calls recorded while the hero was set up, since the full list is compared
        // below.
        f.notifier.calls.clear();
        hero.HandleDeath();
        EXPECT_EQ(hero.hitPoints, -50);
        EXPECT_EQ(f.red->heroDeaths, 1);
        EXPECT_EQ(f.red->state, c.multiplayer || c.computer ? 0 : kPlayerLost);
        // The order counts: the hero's 0x80 update, then the call about the side, then the 0x9
        // update.
        std::vector<std::string> expected{"SendUnitUpdate " + std::to_string(hero.Id()) + " 0x80"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        expected.push_back("SendUnitUpdate " + std::to_string(hero.Id()) + " 0x9");
        EXPECT_EQ(f.notifier.calls, expected) << c.multiplayer << c.computer;
    }
}

// Two deaths of one human side follow each other, and the event for the loss must not be sent
// again once the state is kPlayerLost.
TEST(Death, ASideThatLostHearsItOnce) {
    Arena f;
    auto& first = f.Make(10, 10, *f.red);
    auto& second = f.Make(12, 10, *f.red);
    first.typeCode = 33;
    second.typeCode = 40;
    f.red->computerFlag = 0;
    f.notifier.calls.clear();
    for (Unit* u : {&first, &second}) {
        u->hitPoints = -10;
        u->HandleDeath();
    }
    EXPECT_EQ(f.red->state, kPlayerLost);
    EXPECT_EQ(std::count(f.notifier.calls.begin(), f.notifier.calls.end(), "SendEvent 180 0 0"), 1);
}

// The stage follows the hit points left after the loss: -11 gives 2, -21 gives 3 and -41 gives 4.
// An odd round still sets the stage, and it may skip some: -50 at stage 1 goes straight to 4 with
// a single update. At -42 the stage stays 4, so nothing is sent.
TEST(Decay, StagesFollowTheHitPoints) {
    struct Case {
        int hitPoints;
        int stage;
        int round;
        int hitPointsAfter;
        int stageAfter;
        bool update;
    } cases[] = {
        {-10, 1, 1, -10, 1, false}, // odd rounds keep the hit points
        {-10, 1, 2, -11, 2, true},  {-20, 2, 2, -21, 3, true}, {-40, 3, 2, -41, 4, true},
        {-41, 4, 2, -42, 4, false}, {-50, 1, 1, -50, 4, true},
    };
    for (const Case& c : cases) {
        Arena f;
        Unit& unit = f.Make(10, 10, *f.red);
        unit.hitPoints = static_cast<short>(c.hitPoints);
        unit.decayStage = static_cast<BYTE>(c.stage);
        f.world.roundCounter = static_cast<DWORD>(c.round);
        unit.Decay();
        EXPECT_EQ(unit.hitPoints, c.hitPointsAfter) << c.hitPoints;
        EXPECT_EQ(unit.decayStage, c.stageAfter) << c.hitPoints;
        EXPECT_EQ(f.notifier.calls.size(), c.update ? 1u : 0u) << c.hitPoints;
    }
}

TEST(Decay, TheLastStageFreesTheIdOnceWithOneFinalUpdate) {
    Arena f;
    Unit& corpse = f.Make(10, 10, *f.red);
    // Kept aside because the final stage sets the corpse's own id to 0, while the final update
    // still carries the old one.
    const WORD id = corpse.Id();
    corpse.hitPoints = -600;
    corpse.decayStage = 4;
    f.world.roundCounter = 2;
    corpse.Decay();
    EXPECT_EQ(corpse.decayStage, 5);
    EXPECT_TRUE(corpse.IsFinished());
    EXPECT_EQ(corpse.id, 0u);
    EXPECT_FALSE(f.world.ObjectIds().IsUsed(id));
    EXPECT_EQ(f.notifier.calls,
              std::vector<std::string>{"SendUnitUpdate " + std::to_string(id) + " 0x9"});

    // The id goes to the next object; the finished corpse never gives it back again.
    EXPECT_EQ(f.world.ObjectIds().Alloc(), id);
    // Rounds 0 to 3 cover even and odd ones. If the finished corpse released its id again, it
    // would take it from the object that now owns it.
    for (int round = 0; round < 4; ++round) {
        f.world.roundCounter = static_cast<DWORD>(round);
        corpse.Decay();
    }
    EXPECT_TRUE(f.world.ObjectIds().IsUsed(id));
    EXPECT_EQ(f.notifier.calls.size(), 1u);
}

TEST(Decay, FinishedCorpsesAreDeletedAndForgotten) {
    Arena f;
    Unit& attacker = f.Make(12, 12, *f.blue);
    Unit& victim = f.Make(10, 10, *f.red);
    victim.hitPoints = -10;
    victim.actionCode = kActionDead;
    victim.HandleDeath();
    // Set after HandleDeath, so the death itself cannot be what clears the target.
    attacker.target = &victim;
    f.world.LiveUnits().ActAll(f.world.Corpses());
    ASSERT_EQ(f.world.Corpses().Head(), &victim);
    victim.hitPoints = -600;
    f.world.roundCounter = 0;
    // An even round at -600 finishes the corpse, and the same tick deletes it. The victim
    // reference must not be used after this call.
    f.world.LiveUnits().TickAll(f.notifier, f.world.Corpses());
    EXPECT_TRUE(f.world.Corpses().IsEmpty());
    EXPECT_EQ(attacker.TargetUnit(), nullptr);
}

// This corpse starts at stage 5 with its id still held, so the step to the last stage, which would
// free the id and send an update, never happens. Deleting it has to release the id.
TEST(Decay, ACorpseEndedOtherwiseGivesBackItsIdAsItIsDeleted) {
    Arena f;
    auto corpse = std::make_unique<Unit>(f.world, CLocation(10, 10, f.map));
    corpse->id = f.world.ObjectIds().Alloc();
    // Read before the corpse is moved into the list, which leaves the local pointer null.
    const WORD id = corpse->Id();
    corpse->hitPoints = Unit::kFinishedHitPoints - 1;
    corpse->decayStage = 5;
    corpse->actionCode = kActionDead;
    f.world.Corpses().Add(std::move(corpse));
    f.world.Corpses().DecayAll();
    EXPECT_TRUE(f.world.Corpses().IsEmpty());
    EXPECT_FALSE(f.world.ObjectIds().IsUsed(id));
    EXPECT_TRUE(f.notifier.calls.empty()) << "no second final update";
}

TEST(Loot, TheKindsTwoChancesOfARandomItem) {
    Arena f;
    ASSERT_TRUE(f.loaded);
    Unit goblin(f.world, CLocation(10, 10, f.map), "Goblin");
    // The goblin's row with a sure first chance and no second.
    UnitLine row = *static_cast<const UnitLine*>(goblin.staticRow);
    world_test::SetValue(row, UnitColumn::Loot1Chance, 100);
    world_test::SetValue(row, UnitColumn::Loot2Chance, 0);
    goblin.staticRow = &row;
    // An empty bag makes the count below show the rolled loot alone.
    goblin.bag = std::make_unique<ItemList>();
    f.world.Rng().Seed(5);
    goblin.RollLoot();
    f.world.Rng().Seed(5);
    // Spends the draw RollLoot makes for the first chance, so that MakeRandomItem starts from the
    // same point of the sequence and must build the same item.
    f.world.Rng().Random(100);
    const std::unique_ptr<Item> expected = MakeRandomItem(
        f.world, row.Value(UnitColumn::Loot1MinPrice), row.Value(UnitColumn::Loot1MaxPrice));
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(goblin.bag->Count(), 1);
    EXPECT_EQ(goblin.bag->Head()->typeId, expected->typeId);
    EXPECT_EQ(goblin.bag->Head()->Price(), expected->Price());

    Unit plain(f.world, CLocation(10, 10, f.map));
    plain.RollLoot();
    EXPECT_TRUE(plain.bag->IsEmpty()) << "a unit of no kind has no chances";

    Human human(f.world, CLocation(10, 10, f.map), "Militia", {.noEquipment = true});
    human.value = 5000;
    f.world.Rng().Seed(7);
    // Called through the base type, so the test passes only if RollLoot is virtual and the human's
    // own version runs.
    Unit& asUnit = human;
    asUnit.RollLoot();
    EXPECT_EQ(human.bag->Count(), 1) << "a human rolls its own loot";
}
