// The mission scripts on a real world: every check type measuring the world, every instant
// type changing it (and what it tells the players), the group orders, and the trigger pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/debugswitches.h"
#include "tests/ai/aifixture.h"
#include "world/lists/buildinglist.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/map/cellentry.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"
#include "world/objects/outpost.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"

using ai_test::AiWorld;

namespace {

constexpr WORD kKey = 3610;

// Red's orc (the hero) at (20, 20) carrying a key, blue's two wolves at (25, 22) and (30, 30)
// in one group, a blue building, on a 40 x 40 map. Script tracing and turn tracing are on
// when a test sets them.
struct ScriptScene : AiWorld {
    // The tests count on these places and numbers: distances, group sizes and building counts in
    // the expectations are worked out from them, so moving or adding a unit here changes many
    // results below.
    ScriptScene() {
        hero = &Make("Orc", 20, 20, *red);
        blueGroup = &NewGroup(*blue);
        wolf = &Make("Wolf", 25, 22, *blue, blueGroup);
        farWolf = &Make("Wolf", 30, 30, *blue, blueGroup);
        auto item = std::make_unique<Item>(world);
        item->typeId = kKey;
        hero->Bag().Add(std::move(item));
        auto b = std::make_unique<Building>(world, CLocation(5, 5, map));
        b->owner = blue;
        b->hitPoints = 40;
        // The plain pointer is taken before the move on the next lines, because the world's list
        // owns the building from then on and b is empty.
        building = b.get();
        world.Buildings().AddWithNewId(std::move(b));
        // The controller is given the address of the scene's switches, so a test can turn tracing
        // on later just by writing to switches.words.
        ai->SetDebugSwitches(&switches);
        // Calls recorded while the scene was being built are dropped, so that a test sees what its
        // own steps sent.
        notifier.calls.clear();
    }

    // Params shorter than the check's array leave the rest at their defaults, and the references
    // stay empty until the test fills them in. The copy has no bound of its own, so the list must
    // fit the array.
    ScriptCheck Check(int type, std::vector<int> params = {}) const {
        ScriptCheck c;
        c.resultVariable = 10;
        c.type = type;
        std::copy(params.begin(), params.end(), c.params.begin());
        return c;
    }
    // Runs the one check with variable 10 at -7 before; returns variable 10.
    int RunCheck(const ScriptCheck& c) {
        // The whole table is replaced, so nothing from an earlier case runs again. The -7 is a
        // mark: a check that stores no result leaves it in place, which tells "wrote nothing"
        // apart from a stored 0.
        ai->Rules().checks = {c};
        ai->SetScriptVariable(10, -7);
        ai->RunChecks();
        return ai->ScriptVariable(10);
    }
    // Instant 3 of the table, run alone.
    void RunInstant(const ScriptInstant& instant) {
        *ai->Rules().InstantSlot(3) = instant;
        // The instant is run directly, without a trigger, so no condition or fired flag can hold
        // it back. Its slot number is the one that appears in trace text, as in "Instant 3".
        ai->ExecuteInstant(3);
    }
    bool Sent(const std::string& call) const {
        // The whole text must match, and a call counts wherever it stands in the log. A test that
        // wants to show that something was not sent, or was sent again, therefore clears the log
        // first.
        return std::find(notifier.calls.begin(), notifier.calls.end(), call) !=
               notifier.calls.end();
    }
    bool HostDid(const std::string& call) const {
        return std::find(host.calls.begin(), host.calls.end(), call) != host.calls.end();
    }

    DebugSwitchBlock switches;
    Unit* hero = nullptr;
    Unit* wolf = nullptr;
    Unit* farWolf = nullptr;
    UnitGroup* blueGroup = nullptr;
    Building* building = nullptr;
};

// As with Check, params not given keep their defaults. Units, groups, players and item codes are
// not params: they go into refs, which the caller sets afterwards.
ScriptInstant Instant(int type, std::vector<int> params = {}) {
    ScriptInstant i;
    i.type = type;
    std::copy(params.begin(), params.end(), i.params.begin());
    return i;
}

} // namespace

TEST(ScriptChecks, EveryTypeMeasuresTheWorld) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    // Each case builds its check from the live scene, because the references need the units and
    // groups that exist by then. An expected -1 stands for the hero's current hit points, and -7
    // means the check stored nothing.
    struct Case {
        const char* name;
        std::function<ScriptCheck(ScriptScene&)> make;
        int expected;
    };
    // Worked from the scene: for type 6, (20, 20) to (25, 22) is five columns and two rows and
    // gives 5. For type 15, the wolf at (25, 22) is four rows from (25, 26) and nearer than the
    // one at (30, 30), so the answer is 4. For type 2, the hero's column 20 lies within 18 to 22
    // but not within 21 to 22. Types 15 and 16 give 255 when there is nothing to measure, so that
    // "none" reads as far away and not as 0.
    const Case cases[] = {
        {"1 group size", [](ScriptScene& s) { auto c = s.Check(1); c.refs.group = s.blueGroup; return c; }, 2},
        {"1 no group", [](ScriptScene& s) { return s.Check(1); }, 0},
        {"2 inside", [](ScriptScene& s) { auto c = s.Check(2, {18, 18, 22, 22}); c.refs.unit = s.hero; return c; }, 1},
        {"2 outside", [](ScriptScene& s) { auto c = s.Check(2, {21, 18, 22, 22}); c.refs.unit = s.hero; return c; }, 0},
        {"3 near", [](ScriptScene& s) { auto c = s.Check(3, {24, 17, 5}); c.refs.unit = s.hero; return c; }, 1},
        {"3 far", [](ScriptScene& s) { auto c = s.Check(3, {26, 17, 5}); c.refs.unit = s.hero; return c; }, 0},
        {"4 health", [](ScriptScene& s) { auto c = s.Check(4, {6}); c.refs.unit = s.hero; return c; }, -1},
        {"4 other attribute", [](ScriptScene& s) { auto c = s.Check(4, {7}); c.refs.unit = s.hero; return c; }, -7},
        {"5 alive", [](ScriptScene& s) { auto c = s.Check(5); c.refs.unit = s.hero; return c; }, 1},
        {"5 no unit reads dead", [](ScriptScene& s) { return s.Check(5); }, 0},
        {"6 distance", [](ScriptScene& s) { auto c = s.Check(6); c.refs.unit = s.hero; c.refs.secondUnit = s.wolf; return c; }, 5},
        {"7 to cell", [](ScriptScene& s) { auto c = s.Check(7, {20, 33}); c.refs.unit = s.hero; return c; }, 13},
        {"8 player's units", [](ScriptScene& s) { auto c = s.Check(8); c.refs.player = s.blue; return c; }, 2},
        {"9 not hunting", [](ScriptScene& s) { auto c = s.Check(9); c.refs.unit = s.hero; return c; }, 0},
        {"10 relation", [](ScriptScene& s) { auto c = s.Check(10); c.refs.player = s.red; c.refs.secondPlayer = s.blue; return c; }, 1},
        {"11 nothing", [](ScriptScene& s) { return s.Check(11); }, -7},
        {"12 carries", [](ScriptScene& s) { auto c = s.Check(12); c.refs.unit = s.hero; c.refs.itemCode = kKey; return c; }, 1},
        {"12 does not carry", [](ScriptScene& s) { auto c = s.Check(12); c.refs.unit = s.wolf; c.refs.itemCode = kKey; return c; }, 0},
        {"13 nothing", [](ScriptScene& s) { return s.Check(13); }, -7},
        {"14 no sack", [](ScriptScene& s) { return s.Check(14, {12, 12}); }, 0},
        {"14 off the map", [](ScriptScene& s) { return s.Check(14, {500, -3}); }, 0},
        {"15 nearest unit", [](ScriptScene& s) { auto c = s.Check(15, {25, 26}); c.refs.player = s.blue; return c; }, 4},
        {"15 no player", [](ScriptScene& s) { return s.Check(15, {25, 26}); }, 255},
        {"16 carries", [](ScriptScene& s) { auto c = s.Check(16, {20, 23}); c.refs.unit = s.hero; c.refs.itemCode = kKey; return c; }, 3},
        {"16 does not carry", [](ScriptScene& s) { auto c = s.Check(16, {20, 23}); c.refs.unit = s.hero; c.refs.itemCode = 1; return c; }, 255},
        {"17 as 12", [](ScriptScene& s) { auto c = s.Check(17); c.refs.unit = s.hero; c.refs.itemCode = kKey; return c; }, 1},
        {"18 alive", [](ScriptScene& s) { auto c = s.Check(18); c.refs.unit = s.hero; return c; }, -7},
        {"19 copy", [](ScriptScene& s) { s.ai->SetScriptVariable(4, 44); return s.Check(19, {4}); }, 44},
        {"19 out of range", [](ScriptScene& s) { return s.Check(19, {100}); }, -7},
        {"20 buildings", [](ScriptScene& s) { auto c = s.Check(20); c.refs.player = s.blue; return c; }, 1},
        {"21 building", [](ScriptScene& s) { auto c = s.Check(21); c.refs.building = s.building; return c; }, 40},
        {"22 empty cell", [](ScriptScene& s) { return s.Check(22, {3, 3, 10, 10}); }, 0},
        {"22 off the map", [](ScriptScene& s) { return s.Check(22, {-1, 900, 10, 10}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check is made before RunCheck so that a case can prepare the world first: "19 copy"
        // puts 44 into variable 4 here, and the check then copies it to variable 10.
        const ScriptCheck check = c.make(s);
        const int expected = c.expected == -1 ? s.hero->hitPoints : c.expected;
        EXPECT_EQ(s.RunCheck(check), expected);
    }
    // Type 18 ran once on a living unit above, and that must not count as a failed mission.
    EXPECT_EQ(s.ai->Tallies().failed, 0);
}

TEST(ScriptChecks, DeadUnitsSacksAndTeleports) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    // Type 6: a dead first unit gives 255 with the second alive; type 18 counts every pass.
    s.wolf->orderCode = kAiDead;
    ScriptCheck far = s.Check(6);
    far.refs.unit = s.wolf;
    far.refs.secondUnit = s.hero;
    EXPECT_EQ(s.RunCheck(far), 255);
    // The same check is run twice to show that type 18 keeps no memory of having counted: two
    // passes with a dead unit give a tally of 2.
    ScriptCheck failed = s.Check(18);
    failed.refs.unit = s.wolf;
    s.RunCheck(failed);
    s.RunCheck(failed);
    EXPECT_EQ(s.ai->Tallies().failed, 2);

    // Type 14 sees a sack.
    ASSERT_EQ(s.world.Sacks().Add(std::make_unique<Sack>(s.world, CLocation(12, 12, s.map))),
              nullptr);
    EXPECT_EQ(s.RunCheck(s.Check(14, {12, 12})), 1);

    // Type 22 teleports the occupant; a target off the map leaves it where it stands.
    EXPECT_EQ(s.RunCheck(s.Check(22, {20, 20, 8, 9})), 1);
    // The first two params are the cell looked at and the last two the target, so the unit found
    // on (20, 20) goes to (8, 9).
    EXPECT_EQ(s.hero->location.X(), 8);
    EXPECT_EQ(s.hero->location.Y(), 9);
    // The result tells whether the first cell was occupied, not whether the move worked: column
    // 300 is off the map, yet the check still gives 1.
    EXPECT_EQ(s.RunCheck(s.Check(22, {8, 9, 300, 9})), 1);
    EXPECT_EQ(s.hero->location.X(), 8);
}

TEST(ScriptChecks, ResultsOutsideTheTableAreSkippedAndLaterChecksSeeEarlierOnes) {
    ScriptScene s;
    // Variables run from 0 to 99, so 100 has no place. This check comes first on purpose: if
    // skipping it ended the pass, the two after it would store nothing.
    ScriptCheck outside = s.Check(1);
    outside.resultVariable = 100;
    ScriptCheck first = s.Check(5);
    first.refs.unit = s.hero;
    first.resultVariable = 3;
    // Checks run in table order and store at once, so this copy sees the 1 that the check before
    // it has just put into variable 3. Were it placed ahead of that check, it would copy the old
    // value.
    ScriptCheck copy = s.Check(19, {3});
    copy.resultVariable = 4;
    s.ai->Rules().checks = {outside, first, copy};
    s.ai->RunChecks();
    EXPECT_EQ(s.ai->ScriptVariable(3), 1);
    EXPECT_EQ(s.ai->ScriptVariable(4), 1);
}

TEST(ScriptTriggers, ConditionsSelfDestructAndSharedNumbers) {
    ScriptScene s;
    ScriptRules& rules = s.ai->Rules();
    // Instant 1 counts in variable 90, instant 2 counts variable 50.
    *rules.InstantSlot(1) = Instant(1);
    *rules.InstantSlot(2) = Instant(8, {50});
    // With no conditions there is nothing that can fail, so the trigger fires, and without
    // self-destruct it does so again on the next pass.
    ScriptTrigger always;
    always.number = 1;
    always.instants = {1};
    ScriptTrigger once;
    once.number = 2;
    once.selfDestruct = 1;
    once.instants = {2};
    ScriptTrigger never;
    never.number = 3;
    // Variable 0 is compared with itself, so an operator that tests for equality would hold. The
    // trigger stays quiet because the code 7 is unknown, and an unknown code counts as false.
    never.conditions = {{0, 0, 7}};
    never.instants = {1};
    rules.triggers = {always, once, never};
    // This word turns on script tracing, which the SendText expectations below depend on.
    s.switches.words[1] = 1;
    for (int i = 0; i < 3; ++i)
        s.ai->RunScripts();
    EXPECT_EQ(s.ai->ScriptVariable(90), 3) << "no conditions: fires every pass";
    EXPECT_EQ(s.ai->ScriptVariable(50), 1) << "self-destruct: fires once";
    EXPECT_EQ(s.ai->ScriptVariable(93), 3);
    // The flag is looked up by the trigger's own number, not by its place in the table.
    EXPECT_EQ(s.ai->FiredFlag(2), 1) << "stays fired";
    EXPECT_EQ(s.ai->FiredFlag(3), 0) << "operator 7 never holds";
    // Three passes must leave exactly one line of trace: once the flag is set, the trigger is
    // skipped before it is traced.
    EXPECT_EQ(std::count(s.notifier.calls.begin(), s.notifier.calls.end(),
                         "SendText Script: Trigger 2 ( 0 ifs, 1 instants ).\n"),
              1);
    EXPECT_FALSE(s.Sent("SendText Script: Trigger 1 ( 0 ifs, 1 instants ).\n"))
        << "only self-destructing triggers are traced";
}

TEST(ScriptTriggers, TwoTriggersShareOneFlagAndComparisonsUseVariables) {
    ScriptScene s;
    ScriptRules& rules = s.ai->Rules();
    *rules.InstantSlot(0) = Instant(8, {60});
    ScriptTrigger a;
    a.number = 7;
    a.selfDestruct = 1;
    a.conditions = {{1, 2, 4}};
    a.instants = {0};
    ScriptTrigger b = a; // same number: once a has fired, b is skipped
    rules.triggers = {a, b};
    s.ai->SetScriptVariable(1, 3);
    s.ai->SetScriptVariable(2, 4);
    // Variable 1 holds 3 and variable 2 holds 4, so this pass fails. It must not set the fired
    // flag either, or the passes below could not fire.
    s.ai->RunTriggers();
    EXPECT_EQ(s.ai->ScriptVariable(60), 0) << "3 >= 4 does not hold";
    s.ai->SetScriptVariable(2, 3);
    // Now 3 >= 3 holds. The first trigger fires and sets flag 7, so its twin is skipped within the
    // same pass, and both are skipped in the next one. Without the shared flag, variable 60 would
    // end at 4 and not 1.
    s.ai->RunTriggers();
    s.ai->RunTriggers();
    EXPECT_EQ(s.ai->ScriptVariable(60), 1);

    // Comparison operators.
    const struct {
        // The operator codes are 0 equal, 1 not equal, 2 greater, 3 less, 4 greater or equal and 5
        // less or equal. The last two rows use codes outside that range, which are false even for
        // equal numbers.
        int a, b, op;
        bool holds;
    } ops[] = {{1, 1, 0, true}, {1, 2, 1, true}, {2, 1, 2, true}, {1, 2, 3, true},
               {2, 2, 4, true}, {3, 2, 5, false}, {1, 1, 6, false}, {1, 1, -1, false}};
    for (const auto& o : ops)
        EXPECT_EQ(ScriptCompare(o.a, o.b, o.op), o.holds) << o.a << " op " << o.op << " " << o.b;
}

TEST(ScriptInstants, EveryTypeChangesTheWorld) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    // The ids are kept because the notifier and the host record their calls as text with the
    // unit's id in it. The instants below share one world and build on each other, so their order
    // matters: the key, for example, passes from the hero to the wolf before it is deleted.
    const WORD heroId = s.hero->Id();
    const WORD wolfId = s.wolf->Id();

    s.RunInstant(Instant(1));
    EXPECT_EQ(s.ai->ScriptVariable(90), 1);
    s.RunInstant(Instant(2, {17}));
    EXPECT_TRUE(s.Sent("SendEvent182 17 0"));
    s.RunInstant(Instant(3, {12, 99}));
    EXPECT_EQ(s.ai->ScriptVariable(12), 99);
    s.RunInstant(Instant(3, {100, 99})); // out of range: ignored
    s.RunInstant(Instant(4));
    // Run twice because an instant has no guard of its own against repeating: each run adds one.
    // Firing once is the business of the trigger's self-destruct flag.
    s.RunInstant(Instant(4));
    EXPECT_EQ(s.ai->Tallies().complete, 2);
    s.RunInstant(Instant(5));
    EXPECT_EQ(s.ai->Tallies().failed, 1);

    ScriptInstant formation = Instant(7, {0});
    formation.refs.player = s.blue;
    s.RunInstant(formation);
    ASSERT_TRUE(s.blue->ai);
    EXPECT_EQ(s.blue->ai->formationMode, 0);

    // Type 8 adds one to the variable named by its param. Type 3 left 99 in variable 12 above, so
    // it becomes 100.
    s.RunInstant(Instant(8, {12}));
    EXPECT_EQ(s.ai->ScriptVariable(12), 100);
    // A negative variable number is passed to show that the instant returns without harm to the
    // steps after it.
    s.RunInstant(Instant(8, {-5}));

    // 10: allied, and red (a client's side) is sent its row.
    s.notifier.calls.clear();
    // The params are the player whose row changes, the player it is about, and the new relation.
    // Each direction is set by itself, which is why (1, 2) and (2, 1) take two instants.
    s.RunInstant(Instant(10, {1, 2, 2}));
    EXPECT_EQ(s.ai->Relation(1, 2), 2);
    EXPECT_TRUE(s.Sent("SendDiplomacy 1"));
    s.notifier.calls.clear();
    s.RunInstant(Instant(10, {2, 1, 0}));
    EXPECT_EQ(s.ai->Relation(2, 1), 0);
    EXPECT_FALSE(s.Sent("SendDiplomacy 2")) << "a computer's side is not sent its row";
    s.RunInstant(Instant(10, {60, 2, 2})); // outside the table: ignored

    // 11: the key goes from the hero to the wolf; with no destination it stays.
    ScriptInstant give = Instant(11);
    give.refs.unit = s.hero;
    give.refs.itemCode = kKey;
    s.RunInstant(give);
    EXPECT_NE(s.hero->Bag().FindByType(kKey), nullptr) << "no destination: the item stays";
    give.refs.secondUnit = s.wolf;
    // Cleared so that both item lists must come from this run. Two bags change when an item is
    // handed over, so a list is sent for the giver and for the receiver.
    s.notifier.calls.clear();
    s.RunInstant(give);
    EXPECT_EQ(s.hero->Bag().FindByType(kKey), nullptr);
    EXPECT_NE(s.wolf->Bag().FindByType(kKey), nullptr);
    EXPECT_TRUE(s.Sent("SendItemList " + std::to_string(heroId)));
    EXPECT_TRUE(s.Sent("SendItemList " + std::to_string(wolfId)));

    // 13 deletes it.
    ScriptInstant take = Instant(13);
    take.refs.unit = s.wolf;
    take.refs.itemCode = kKey;
    s.RunInstant(take);
    EXPECT_EQ(s.wolf->Bag().FindByType(kKey), nullptr);

    // 14 and 15 send the unit's equipment to its owner; 9 does nothing.
    for (int type : {14, 15}) {
        ScriptInstant equipment = Instant(type);
        equipment.refs.unit = s.hero;
        s.notifier.calls.clear();
        s.RunInstant(equipment);
        EXPECT_TRUE(s.Sent("SendUnitEquipment " + std::to_string(heroId))) << type;
    }
    s.notifier.calls.clear();
    s.RunInstant(Instant(9));
    EXPECT_TRUE(s.notifier.calls.empty());

    // 19 and 22: the host changes the owners.
    ScriptInstant owner = Instant(19);
    owner.refs.unit = s.wolf;
    owner.refs.player = s.red;
    s.RunInstant(owner);
    // The change is asked of the host, so the test looks for the host's recorded call, made up of
    // the unit's id and the new owner's number.
    EXPECT_TRUE(s.HostDid("ChangeTokenOwner " + std::to_string(wolfId) + " 1"));
    ScriptInstant groupOwner = Instant(22);
    groupOwner.refs.group = s.blueGroup;
    groupOwner.refs.player = s.red;
    s.RunInstant(groupOwner);
    // The far wolf is the one to look for: the host's log was not cleared, and it already holds
    // the call for the other wolf from type 19.
    EXPECT_TRUE(s.HostDid("ChangeTokenOwner " + std::to_string(s.farWolf->Id()) + " 1"));

    // 26 and 34.
    ScriptInstant damage = Instant(26, {7});
    // The param is the new value and not an amount to take off: the building goes from 40 to 7,
    // not to 33.
    damage.refs.building = s.building;
    s.RunInstant(damage);
    EXPECT_EQ(s.building->hitPoints, 7);
    // The first param picks the attribute and the second is the value to write. Here 6 is hit
    // points, as in check type 4, and 15 is defence.
    ScriptInstant health = Instant(34, {6, 11});
    health.refs.unit = s.hero;
    s.RunInstant(health);
    EXPECT_EQ(s.hero->hitPoints, 11);
    // Saved beforehand, so that the run with attribute 7 can be shown to leave defence alone as
    // well as hit points.
    const short defence = s.hero->defence.defence;
    s.RunInstant([&] { auto i = Instant(34, {7, 50}); i.refs.unit = s.hero; return i; }());
    EXPECT_EQ(s.hero->hitPoints, 11) << "attribute 7 changes nothing";
    EXPECT_EQ(s.hero->defence.defence, defence);
    s.RunInstant([&] { auto i = Instant(34, {15, 50}); i.refs.unit = s.hero; return i; }());
    EXPECT_EQ(s.hero->defence.defence, 50);
}

TEST(ScriptInstants, TeleportLeaveAndReturn) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    // 27 on a computer's unit: teleported and holding where it stands.
    ScriptInstant teleport = Instant(27, {10, 11});
    teleport.refs.unit = s.wolf;
    // The group is marching when the instant comes, so the hold found afterwards must have
    // replaced the move order.
    s.ai->OrderMove(*s.blueGroup, 35, 35);
    s.RunInstant(teleport);
    EXPECT_EQ(s.wolf->location.X(), 10);
    EXPECT_EQ(s.wolf->orderCode, kAiHold);
    // The place to hold is taken after the teleport. Had it been taken before, the home cell would
    // be the one the wolf just left.
    EXPECT_EQ(s.wolf->ai->homeCell, s.wolf->location.Packed());
    // On a client's unit: only teleported; off the map: nothing.
    teleport.refs.unit = s.hero;
    // The order is set to a known value, so that the check below shows the instant left a client's
    // unit under its own order.
    s.hero->orderCode = kAiStand;
    s.RunInstant(teleport = [&] { auto i = Instant(27, {14, 15}); i.refs.unit = s.hero; return i; }());
    EXPECT_EQ(s.hero->location.X(), 14);
    EXPECT_EQ(s.hero->orderCode, kAiStand);
    s.RunInstant([&] { auto i = Instant(27, {-4, 15}); i.refs.unit = s.hero; return i; }());
    EXPECT_EQ(s.hero->location.X(), 14);

    // 32 and 33: the group leaves and returns.
    ScriptInstant leave = Instant(32);
    leave.refs.group = s.blueGroup;
    s.RunInstant(leave);
    // A unit off the map still has its location, so the same expression names its cell before and
    // after the return.
    EXPECT_EQ(s.map->CellUnits(s.farWolf->location.Packed()), nullptr);
    ScriptInstant back = Instant(33);
    back.refs.group = s.blueGroup;
    s.RunInstant(back);
    EXPECT_EQ(s.map->CellUnits(s.farWolf->location.Packed()), s.farWolf);

    // 25: a special on a cell on the map; both of its cells name it, so a teleport leads back
    // to its own cell. A cell off the map gets nothing.
    s.RunInstant(Instant(25, {26, 3, 8, 30}));
    const MapCellEntry* entry = s.map->FindEntry(PackCell(8, 30));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->special, (CellSpecial{26, 3, 8, 30, 8, 30, 0, 0}));
    // Column 265 does not fit in a byte: cut to its low byte it would be 9, so a missing range
    // check would put the special on (9, 30). The next line looks at exactly that cell.
    s.RunInstant(Instant(25, {26, 3, 265, 30}));
    EXPECT_EQ(s.map->FindEntry(PackCell(265 & 0xFF, 30)), nullptr) << "not the cell's low byte";
}

// 17, 18 and 33 put back only units that left the map: a unit standing on the map stays on
// its one cell, a dead one on none, and nobody hears of them.
TEST(ScriptInstants, UnitsThatDidNotLeaveTheMapAreNotPutBack) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    // The whole 40 x 40 map is searched, not just the unit's own cell, so a unit entered a second
    // time somewhere else shows up as an extra cell in the list.
    const auto cellsOf = [&s](const Unit* u) {
        std::vector<WORD> cells;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (s.map->UnitAt(PackCell(x, y)) == u)
                    cells.push_back(PackCell(x, y));
        return cells;
    };
    const WORD wolfCell = s.wolf->location.Packed();
    const WORD farCell = s.farWolf->location.Packed();
    ScriptInstant back = Instant(17);
    back.refs.unit = s.wolf;
    ScriptInstant swap = Instant(18);
    swap.refs.unit = s.hero;
    swap.refs.secondUnit = s.wolf;
    ScriptInstant groupBack = Instant(33);
    groupBack.refs.group = s.blueGroup;
    // The sequence repeats the returns on purpose, before and after the swap, since a unit wrongly
    // added might show up only on a later round. Swap comes once the wolf has been through three
    // returns and still has to leave it where it stands.
    for (const ScriptInstant& i : {back, groupBack, back, swap, groupBack}) {
        SCOPED_TRACE(i.type);
        s.notifier.calls.clear();
        s.RunInstant(i);
        EXPECT_EQ(cellsOf(s.wolf), std::vector<WORD>{wolfCell});
        EXPECT_EQ(cellsOf(s.farWolf), std::vector<WORD>{farCell});
        EXPECT_FALSE(s.Sent("SendTokenToAll " + std::to_string(s.wolf->Id())));
    }
    // The two halves of a swap are independent: the hero leaves even though the wolf, being on the
    // map already, is not brought in.
    EXPECT_EQ(cellsOf(s.hero), std::vector<WORD>{}) << "18 still takes the unit off";

    // A dead wolf, its cells given back when it died, is put back on none.
    s.farWolf->hitPoints = -10;
    s.farWolf->actionCode = kActionDead;
    s.farWolf->HandleDeath();
    // The step lets the world take the dead unit out of its live list. The ASSERT after it makes
    // sure of this, as the rest of the test would prove nothing with a wolf still alive.
    s.Act();
    ASSERT_FALSE(s.world.LiveUnits().Contains(s.farWolf));
    ScriptInstant dead = Instant(17);
    dead.refs.unit = s.farWolf;
    for (int round = 0; round < 3; ++round)
        s.RunInstant(dead);
    EXPECT_EQ(cellsOf(s.farWolf), std::vector<WORD>{});
    EXPECT_FALSE(s.world.LiveUnits().Contains(s.farWolf));
}

// 27 on a computer's unit between two cells whose teleport is refused: it holds at the cell its
// step leads into.
TEST(ScriptInstants, AUnitBetweenCellsHoldsAtTheCellItsStepLeadsInto) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    s.ai->OrderMove(*s.blueGroup, 35, 22);
    for (int i = 0; i < 200 && (s.wolf->location.IsCentred() ||
                                s.wolf->location.Packed() == s.wolf->moveState.nextCell);
         ++i)
        s.SubStep();
    // The loop above also ends after 200 substeps, so these two ASSERTs make sure it stopped for
    // the right reason: the wolf is off centre and has not yet reached its next cell.
    ASSERT_FALSE(s.wolf->location.IsCentred());
    // Read before the instant runs, because the hold may change the movement state that the
    // expected value comes from.
    const WORD next = s.wolf->moveState.nextCell;
    ASSERT_NE(s.wolf->location.Packed(), next);
    // The hero stands on (20, 20), so the teleport is refused and the wolf stays between its
    // cells. The hold is given all the same.
    ScriptInstant teleport = Instant(27, {20, 20}); // the hero's cell
    teleport.refs.unit = s.wolf;
    s.RunInstant(teleport);
    EXPECT_EQ(s.wolf->orderCode, kAiHold);
    EXPECT_EQ(s.wolf->ai->homeCell, next);
}

TEST(ScriptInstants, BadInstantsOnlyUnderTurnTracing) {
    ScriptScene s;
    // Growing the table fills the new slots with default instants, whose type is 0 and which do
    // nothing.
    s.ai->Rules().instants.resize(6); // slot 5 never filled: type 0
    s.ai->ExecuteInstant(5);
    s.ai->ExecuteInstant(99); // outside the table: nothing
    EXPECT_FALSE(s.Sent("SendText Script: Bad instant 0.\n"));
    // Word 0 is turn tracing, which lets the complaint about a bad instant through. Word 1, set
    // further down, adds the line that names the slot and the type.
    s.switches.words[0] = 1;
    s.ai->ExecuteInstant(5);
    EXPECT_TRUE(s.Sent("SendText Script: Bad instant 0.\n"));
    s.switches.words[1] = 1;
    // Type 34 is the highest one used in these tests, and 35 is reported as bad. With both
    // switches on, one run gives both lines.
    s.RunInstant(Instant(35));
    EXPECT_TRUE(s.Sent("SendText Script: Instant 3 ( type: 35 ).\n"));
    EXPECT_TRUE(s.Sent("SendText Script: Bad instant 35.\n"));
}

TEST(ScriptInstants, GroupOrders) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    // For instant type 6 the first param is the group order and the others belong to that order.
    // The lambda returns the group's mode afterwards, or -1 if the group has no ai, so one line
    // can give an order and check it.
    auto order = [&](std::vector<int> params, Unit* target = nullptr) {
        ScriptInstant i = Instant(6, std::move(params));
        i.refs.group = s.blueGroup;
        i.refs.unit = target;
        s.RunInstant(i);
        return s.blueGroup->ai ? s.blueGroup->ai->groupMode : -1;
    };
    EXPECT_EQ(order({1, 4}), kGroupKeepTogether);
    EXPECT_EQ(s.wolf->orderCode, kAiHold);
    EXPECT_EQ(order({2, 12, 13}), kGroupAdvance);
    // The two params after the order number are a cell, kept packed in the group's ai.
    EXPECT_EQ(s.blueGroup->ai->groupTargetCell, PackCell(12, 13));
    EXPECT_EQ(order({3}), kGroupHoldAndFight);
    EXPECT_EQ(s.wolf->orderCode, kAiStand);
    EXPECT_EQ(order({4, 10, 10}), kGroupMarch);
    EXPECT_EQ(s.wolf->orderCode, kAiMove);
    EXPECT_EQ(order({5, 10, 10}), kGroupMarchAndEngage);
    // Orders aimed at a unit take it from refs, not from the params. Here the result is read from
    // the wolf's own order, and the returned group mode is ignored.
    order({10}, s.hero);
    EXPECT_EQ(s.wolf->orderCode, kAiAttack);
    order({11, 0}, s.hero);
    EXPECT_EQ(s.wolf->orderCode, kAiGuard);
    order({14, 12, 12});
    EXPECT_EQ(s.wolf->orderCode, kAiPatrol);
    order({15, 0}, s.hero);
    EXPECT_EQ(s.wolf->orderCode, kAiEscort);
    // The escorted unit itself, when in the group, stands.
    order({15, 2}, s.wolf);
    EXPECT_EQ(s.wolf->orderCode, kAiStand);
    // The far wolf does escort, so a member that is itself the target is the exception and the
    // rest of the group still obeys.
    EXPECT_EQ(s.farWolf->orderCode, kAiEscort);
    EXPECT_EQ(s.farWolf->ai->protectedUnit.Get(), s.wolf);
    EXPECT_EQ(order({17}), kGroupWander);
    // Order 17 is given no cell: the group wanders around the place of its first unit.
    EXPECT_EQ(s.blueGroup->ai->groupTargetCell, s.wolf->location.Packed());
    // The order that wandering left is saved, since the point of order 7 is that nothing changes,
    // whatever the order was.
    const int before = s.wolf->orderCode;
    order({7});
    EXPECT_EQ(s.wolf->orderCode, before) << "order 7 does nothing";
    // A group that is gone: nothing.
    ScriptInstant none = Instant(6, {4, 10, 10});
    s.RunInstant(none);
}

TEST(ScriptRefs, RemovedObjectsReadAsNone) {
    ScriptScene s;
    ScriptCheck alive = s.Check(5);
    alive.refs.unit = s.farWolf;
    ScriptCheck size = s.Check(1);
    size.refs.group = s.blueGroup;
    size.resultVariable = 11;
    s.ai->Rules().checks = {alive, size};
    // Variable 10 starts at 1, the value for a living unit, so the 0 expected below can come only
    // from the check having run and stored it.
    s.ai->SetScriptVariable(10, 1);
    // Deleting the group takes its wolves with it, while the checks still refer to both. Such a
    // reference then reads as empty, and the checks take the same path as when none was given. The
    // scene's plain pointers to the wolves must not be used after this line.
    s.blue->groups.DeleteIf([&](const UnitGroup& g) { return &g == s.blueGroup; });
    s.ai->RunChecks();
    EXPECT_EQ(s.ai->ScriptVariable(10), 0) << "a unit that is gone reads as dead";
    EXPECT_EQ(s.ai->ScriptVariable(11), 0) << "a group that is gone reads as empty";
}

TEST(ScriptInstants, MapMoneyItemsAndOutposts) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    // 16 and 17: the unit leaves the map and returns to its cell.
    ScriptInstant leave = Instant(16);
    leave.refs.unit = s.wolf;
    s.RunInstant(leave);
    EXPECT_EQ(s.map->CellUnits(s.wolf->location.Packed()), nullptr);
    ScriptInstant back = Instant(17);
    back.refs.unit = s.wolf;
    s.RunInstant(back);
    EXPECT_EQ(s.map->CellUnits(s.wolf->location.Packed()), s.wolf);

    // 23: money.
    const auto before = s.blue->money;
    ScriptInstant pay = Instant(23, {75});
    pay.refs.player = s.blue;
    s.RunInstant(pay);
    EXPECT_EQ(s.blue->money, before + 75);

    // 28: the wolf takes everything the hero carries.
    ScriptInstant all = Instant(28);
    all.refs.unit = s.hero;
    all.refs.secondUnit = s.wolf;
    s.RunInstant(all);
    EXPECT_EQ(s.hero->Bag().FindByType(kKey), nullptr);
    EXPECT_NE(s.wolf->Bag().FindByType(kKey), nullptr);

    // 31: the countdown of the outposts numbered p1.
    auto made = std::make_unique<Outpost>(s.world, CLocation(12, 12, s.map), s.blue);
    // Type 31 finds outposts by this number and not by id or place. With 4 here, the instant {4,
    // 9} sets the countdown to 9, while {5, 1} matches nothing and leaves it at 9.
    made->number = 4;
    Outpost* outpost = made.get();
    s.world.Buildings().AddWithNewId(std::move(made));
    s.RunInstant(Instant(31, {4, 9}));
    EXPECT_EQ(outpost->countdown, 9);
    s.RunInstant(Instant(31, {5, 1}));
    EXPECT_EQ(outpost->countdown, 9);
}

TEST(ScriptInstants, ItemsMadeDroppedAndUnitsSwapped) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    // The cap is looked up by name so that the test gets an item code the loaded data really has.
    // This copy serves just for its code, and the instant makes its own item.
    const std::unique_ptr<Item> cap = FindItem(s.world, "Leather Cap");
    ASSERT_NE(cap, nullptr);

    // 12: the item of the code goes into the unit's bag and its owner hears of it; a code that
    // makes nothing still sends the list; without a unit nothing is made.
    ScriptInstant make = Instant(12);
    make.refs.unit = s.wolf;
    make.refs.itemCode = cap->typeId;
    s.RunInstant(make);
    const Item* made = s.wolf->Bag().FindByType(cap->typeId);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->typeId, cap->typeId);
    EXPECT_TRUE(s.Sent("SendItemList " + std::to_string(s.wolf->Id())));
    // The count is kept so that the run with code 0 can be shown to add nothing, even though the
    // list is sent again.
    const int items = s.wolf->Bag().Count();
    make.refs.itemCode = 0;
    s.notifier.calls.clear();
    s.RunInstant(make);
    EXPECT_EQ(s.wolf->Bag().Count(), items);
    EXPECT_TRUE(s.Sent("SendItemList " + std::to_string(s.wolf->Id())));
    make.refs.unit = nullptr;
    make.refs.itemCode = cap->typeId;
    s.notifier.calls.clear();
    s.RunInstant(make);
    EXPECT_TRUE(s.notifier.calls.empty());

    // 20: the hero's bag becomes a sack on its cell, and the hero a new empty bag.
    const WORD heroCell = s.hero->location.Packed();
    ScriptInstant drop = Instant(20);
    drop.refs.unit = s.hero;
    s.RunInstant(drop);
    // The old bag went into the sack, so the hero must have been given another one. That is
    // checked first, as the next line reads through it.
    ASSERT_NE(s.hero->bag, nullptr);
    EXPECT_EQ(s.hero->Bag().Count(), 0);
    Sack* sack = s.map->SackAtCell(heroCell);
    ASSERT_NE(sack, nullptr);
    EXPECT_NE(sack->contents->FindByType(kKey), nullptr);

    // 18: the hero leaves the map and the wolf that was off it comes in near the hero's cell.
    s.farWolf->LeaveMap();
    ScriptInstant swap = Instant(18);
    swap.refs.unit = s.hero;
    swap.refs.secondUnit = s.farWolf;
    s.RunInstant(swap);
    EXPECT_EQ(s.map->CellUnits(heroCell), nullptr) << "the hero is off the map";
    EXPECT_EQ(s.map->CellUnits(s.farWolf->location.Packed()), s.farWolf);
    // The hero's old cell was found empty above, so the wolf came in beside it. The test allows up
    // to 3 cells and does not fix which one is chosen.
    EXPECT_LE(CellDistance(s.farWolf->location.X(), s.farWolf->location.Y(), 20, 20), 3);
}

TEST(ScriptInstants, CastersFromNowhereAndTheEffectsTheyLeave) {
    ScriptScene s;
    ASSERT_TRUE(s.loaded);
    constexpr int kSpell = 1;
    // 21: a caster on (10, 10) casting at (12, 13), with skill 99 when none is given; a cell
    // off the map makes none.
    s.RunInstant(Instant(21, {10, 10, 12, 13, kSpell, 0}));
    ASSERT_EQ(s.world.HiddenCasters().Count(), 1);
    const Unit* atPlace = s.world.HiddenCasters().Head();
    EXPECT_EQ(atPlace->location.X(), 10);
    EXPECT_EQ(atPlace->actionCode, kActionCastAtCell);
    EXPECT_EQ(atPlace->targetX, 12);
    EXPECT_EQ(atPlace->targetY, 13);
    ASSERT_NE(atPlace->spellInUse.Get(), nullptr);
    // The skill is stored under the spell's school, so the index is taken from the spell and
    // checked against both ends before it is used.
    const int school = atPlace->spellInUse.Get()->School();
    ASSERT_GT(school, 0);
    ASSERT_LT(school, kSkillCount);
    EXPECT_EQ(atPlace->damage.skills[static_cast<size_t>(school)], 99);
    // One run has a bad target row, 300, and the next a bad caster column, -1. Both cells must be
    // on the map, so the count stays at 1.
    s.RunInstant(Instant(21, {10, 10, 12, 300, kSpell, 0}));
    s.RunInstant(Instant(21, {-1, 10, 12, 13, kSpell, 0}));
    EXPECT_EQ(s.world.HiddenCasters().Count(), 1);

    // 24: a caster on (8, 9) casting at the wolf.
    ScriptInstant atUnit = Instant(24, {8, 9, kSpell, 30});
    atUnit.refs.unit = s.wolf;
    s.RunInstant(atUnit);
    ASSERT_EQ(s.world.HiddenCasters().Count(), 2);
    // The list is counted from 0 and new casters go to its end, so 1 is the one just made.
    const Unit* onUnit = s.world.HiddenCasters().At(1);
    EXPECT_EQ(onUnit->actionCode, kActionCastAtUnit);
    EXPECT_EQ(onUnit->target.Get(), s.wolf);
    atUnit.refs.unit = nullptr;
    s.RunInstant(atUnit);
    EXPECT_EQ(s.world.HiddenCasters().Count(), 2) << "no unit: no caster";

    // 29: the lasting area of spell 7 on (15, 15) gets the time left; another spell's stays.
    AreaEffect fire(s.world, CLocation(15, 15, s.map), 1);
    fire.kind = 7;
    fire.lifetime = 50;
    ASSERT_TRUE(s.map->AddEffectAtXY(fire, 15, 15));
    // The third param is the spell and has to match the effect's kind. With 8 against 7 the
    // lifetime stays 50, and with 7 it becomes 3.
    s.RunInstant(Instant(29, {15, 15, 8, 3}));
    EXPECT_EQ(fire.lifetime, 50);
    s.RunInstant(Instant(29, {15, 15, 7, 3}));
    EXPECT_EQ(fire.lifetime, 3);
    s.RunInstant(Instant(29, {15, 300, 7, 9})); // off the map: nothing
    EXPECT_EQ(fire.lifetime, 3);
    s.map->RemoveEffectAtXY(fire, 15, 15);

    // 30: the hero's effects of spell 9 get the duration word; the amount and the other
    // spell's effect stay.
    auto effect = [&](BYTE spell) {
        auto e = std::make_unique<Effect>(s.world);
        e->kind = spell;
        e->durationKind = kEffectTimed;
        // One value packs two words, here an amount of 5 and a duration of 100. Type 30 must
        // rewrite the second word and keep the first: spell 9 ends with 40 and 5.
        e->effectValue = PackWords(5, 100);
        return s.hero->effects.Add(std::move(e));
    };
    // Two effects are on the hero at once, so the test can tell a change to the effects of one
    // spell from a change to everything the unit has.
    Effect* nine = effect(9);
    Effect* ten = effect(10);
    ScriptInstant duration = Instant(30, {9, 40});
    duration.refs.unit = s.hero;
    s.RunInstant(duration);
    EXPECT_EQ(nine->Duration(), 40);
    EXPECT_EQ(nine->Amount(), 5);
    EXPECT_EQ(ten->Duration(), 100);
}
