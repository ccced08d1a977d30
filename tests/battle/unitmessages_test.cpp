// The host's unit messages on the client: updates from byte fixtures of every mask width, new
// units and their class, the hero, commands, life states, damage, removal and the hidden flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "net/msgtypes.h"
#include "tests/battle/unitfixture.h"
#include "tests/net/nettest.h"

namespace battle_test {
namespace {

using nettest::Bytes;

using UnitMessageTest = UnitClientTest;
using Lines = std::vector<std::string>;

TEST_F(UnitMessageTest, UpdatesOfEveryMaskWidthReachTheirFields) {
    Join();
    // Width 2 (111): hit points 30, owner 1, type 67 (goblin) of kind index 1.
    SendBytes({111, 5, 0, 0x41, 0x40, 30, 0, 1, 67, 1});
    Apply();
    CUnit* u = Unit(5);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetRuntimeClass().className, std::string("CUnit"));
    EXPECT_EQ(u->hitPoints, 30);
    EXPECT_EQ(u->owner, 1);
    EXPECT_EQ(u->kind, 67);
    EXPECT_EQ(u->variant, 1);

    struct Case {
        Bytes bytes;
        std::function<void(const CUnit&)> check;
    };
    const Case cases[] = {
        // Width 1 (110): mana 12, facing 6, position (20, 21).
        {{110, 5, 0, 0x32, 12, 0, 6, Lo(Centre(20)), Hi(Centre(20)), Lo(Centre(21)),
          Hi(Centre(21))},
         [](const CUnit& c) {
             EXPECT_EQ(c.mana, 12);
             EXPECT_EQ(c.direction, 6);
             EXPECT_EQ(c.posX, Centre(20));
             EXPECT_EQ(c.posY, Centre(21));
             EXPECT_EQ(c.drawX, Centre(20));
             EXPECT_EQ(c.drawY, Centre(21));
         }},
        // Width 2 (111): the combat values, damage, maxima and sight.
        {{111, 5, 0, 0x00, 0x3F, 40, 1, 3, 9, 25, 0, 7, 60, 0, 15, 0, 0x80, 0x05},
         [](const CUnit& c) {
             EXPECT_EQ(c.combatValueA, 296);
             EXPECT_EQ(c.damageMin, 3);
             EXPECT_EQ(c.damageRange, 9);
             EXPECT_EQ(c.combatValueC, 25);
             EXPECT_EQ(c.combatValueB, 7);
             EXPECT_EQ(c.maxHitPoints, 60);
             EXPECT_EQ(c.maxMana, 15);
             EXPECT_EQ(c.sight, 0x580);
         }},
        // Width 3 (112): load, protections 1 and 2, speed, the spells 1 and 2.
        {{112, 5, 0, 0x00, 0x80, 0x66, 33, 0, 11, 12, 14, 0x06, 0, 0, 0},
         [](const CUnit& c) {
             EXPECT_EQ(c.infoValueB, 33);
             EXPECT_EQ(c.protections[1], 11);
             EXPECT_EQ(c.protections[2], 12);
             EXPECT_EQ(c.infoValueA, 14);
             EXPECT_EQ(c.spellMask, 6u);
             // The own player's unit: the buttons of spells 1 and 2.
             EXPECT_EQ(c.spellButtons, 0x3);
         }},
        // Width 4 (108): skills 1 and 5, the statistics, the NPC bytes and a name of all 12
        // bytes.
        {{108, 5, 0,   0x00, 0x00, 0x00, 0xF1, 8,   9,   1,   2,   3,   4,   7,
          2,   3, 'G', 'o',  'r',  'b',  'a',  'g', '-', 'o', 'f', '-', 'o', 'x'},
         [](const CUnit& c) {
             EXPECT_EQ(c.skills[0], 8);
             EXPECT_EQ(c.skills[4], 9);
             EXPECT_EQ(c.body, 1);
             EXPECT_EQ(c.reaction, 2);
             EXPECT_EQ(c.mind, 3);
             EXPECT_EQ(c.spirit, 4);
             EXPECT_EQ(c.npcId, 7);
             EXPECT_EQ(c.extraByteB, 2);
             EXPECT_EQ(c.extraByteA, 3);
             EXPECT_EQ(c.Name(), "Gorbag-of-ox");
         }},
    };
    for (const Case& c : cases) {
        SendBytes(c.bytes);
        Apply();
        ASSERT_EQ(Unit(5), u);
        c.check(*u);
        EXPECT_EQ(u->dirty, 1);
    }
    // Fields a message does not carry stay.
    EXPECT_EQ(u->hitPoints, 30);
    EXPECT_EQ(u->mana, 12);
}

TEST_F(UnitMessageTest, ANewUnitNeedsHitPointsAndTypeAndTakesItsClassFromTheCatalogue) {
    Join();
    TraceMessages = 1;
    // Without hit points, without the type.
    SendBytes({111, 7, 0, 0x40, 0x40, 1, 67, 1});
    SendBytes({110, 8, 0, 0x41, 30, 0, 1});
    // Kind 32 is no unit type, nor is 90; unit id 0 is none.
    NewUnit(9, 1, 32, 0, 20);
    NewUnit(10, 1, 90, 0, 20);
    NewUnit(0, 1, 67, 1, 20);
    // An owner without an entry.
    NewUnit(11, 6, 67, 1, 20);
    Apply();
    EXPECT_EQ(view().Objects().Size(), 0u);
    EXPECT_EQ(LogLines(), (Lines{"Invalid new unit. id=7", "Invalid new unit. id=8",
                                 "Invalid unit type 32.", "Invalid unit type 90.",
                                 "Invalid index id=0", "Invalid owner. Unit(ext) id=11"}));

    // A flyer (kind 76, Z 24), a goblin and a human of kind 34 (a female fighter).
    NewUnit(20, 3, 76, 1, 20);
    NewUnit(21, 3, 67, 1, 21);
    NewUnit(22, 2, 34, 4, 22);
    Apply();
    EXPECT_EQ(Unit(20)->GetRuntimeClass().className, std::string("CAirUnit"));
    EXPECT_EQ(Unit(20)->height, CAirUnit::FlightHeight);
    EXPECT_EQ(Unit(21)->GetRuntimeClass().className, std::string("CUnit"));
    EXPECT_EQ(Unit(22)->GetRuntimeClass().className, std::string("CUnit"));
    EXPECT_EQ(Unit(22)->kind, 1);
    EXPECT_EQ(Unit(22)->variant, 4);
    EXPECT_EQ(Unit(22)->unitFlags, UnitFlagComposedHuman | UnitFlagPortraitStale | UnitFlagFemale);
    // Each new unit chose its sprites.
    EXPECT_EQ(slots, (SlotLog{"20 sprites", "21 sprites", "22 sprites"}));
    // Without tracing nothing is logged.
    TraceMessages = 0;
    NewUnit(12, 1, 90, 0, 20);
    Apply();
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(UnitMessageTest, TheHeroIsTheOwnPlayersFirstUnitSinceTheMapWasEmpty) {
    Join();
    NewUnit(30, 3, 67, 1, 20); // a computer side's unit comes first
    NewUnit(31, 1, 33, 1, 21);
    NewUnit(32, 1, 34, 1, 22);
    Apply();
    EXPECT_EQ(view().HeroUnit(), Unit(31));
    EXPECT_FALSE(Unit(30)->unitFlags & UnitFlagHero);
    EXPECT_TRUE(Unit(31)->unitFlags & UnitFlagHero);
    EXPECT_FALSE(Unit(32)->unitFlags & UnitFlagHero);

    // The hero's removal leaves no hero; no other unit takes its place until the map was
    // empty.
    CMsgObjectPlace die;
    die.type = MsgUnitDie;
    die.objectId = 31;
    Send(die);
    Apply();
    EXPECT_EQ(view().HeroUnit(), nullptr);
    NewUnit(33, 1, 33, 1, 23);
    Apply();
    EXPECT_EQ(view().HeroUnit(), nullptr);
    for (WORD id : {30, 32, 33}) {
        die.objectId = id;
        Send(die);
    }
    NewUnit(34, 1, 36, 1, 24);
    Apply();
    EXPECT_EQ(view().HeroUnit(), Unit(34));
}

TEST_F(UnitMessageTest, AValidUpdateAfterABadOneApplies) {
    Join();
    TraceMessages = 1;
    NewUnit(40, 1, 67, 1, 20);
    Apply();
    // A type the catalogue lacks drops that message alone.
    CMsgUnitUpdate bad;
    bad.Reset(40);
    bad.AddWord(UnitHitPoints, 1);
    bad.AddWord(UnitTypeLevel, 99);
    Send(bad);
    CMsgUnitUpdate good;
    good.Reset(40);
    good.AddWord(UnitHitPoints, 17);
    Send(good);
    Apply();
    EXPECT_EQ(Unit(40)->hitPoints, 17);
    EXPECT_EQ(Unit(40)->kind, 67);
    EXPECT_EQ(LogLines(), (Lines{"Invalid unit type 99."}));
}

TEST_F(UnitMessageTest, PositionsOffTheMapsInnerAreaAreRefused) {
    Join();
    TraceMessages = 1;
    NewUnit(50, 1, 67, 1, 30);
    NewUnit(51, 1, 67, 1, 6); // cell 6: too near the edge
    Apply();
    ASSERT_NE(Unit(50), nullptr);
    EXPECT_EQ(Unit(51), nullptr);
    // Cells 7 and 56 are the inner area's ends on a 64-cell map.
    for (const auto& [x, y, kept] : {std::tuple{7, 56, true}, std::tuple{57, 30, false},
                                     std::tuple{30, 60, false}, std::tuple{56, 7, true}}) {
        CMsgUnitUpdate m;
        m.Reset(50);
        m.AddWord(UnitHitPoints, 9);
        m.AddDword(UnitPosition, static_cast<DWORD>(Centre(x)) | DWORD(Centre(y)) << 16);
        Send(m);
        Apply();
        EXPECT_EQ(Unit(50)->posX == Centre(x) && Unit(50)->posY == Centre(y), kept) << x << y;
    }
    EXPECT_EQ(LogLines(),
              (Lines{"Invalid position 6, 6. Unit id=51", "Invalid position 57, 30. Unit id=50",
                     "Invalid position 30, 60. Unit id=50"}));
}

TEST_F(UnitMessageTest, AWalkReplacesAnyCommandAndAStrikeWaitsForTheUnitToBeIdle) {
    Join();
    NewUnit(60, 1, 67, 1, 20);
    Apply();
    CUnit& u = *Unit(60);
    Command(MsgUnitMove, 60, 6, 8);
    Apply();
    EXPECT_EQ(u.command, CommandWalk);
    EXPECT_EQ(u.ticksLeft, 8);
    EXPECT_EQ(u.commandDirection, 6);
    EXPECT_EQ(u.targetX, 256);
    EXPECT_EQ(u.targetY, 256);
    // A strike while walking is dropped; traced only under -trace.
    Command(MsgUnitAttack, 60, 2, 0);
    Apply();
    EXPECT_EQ(u.command, CommandWalk);
    EXPECT_TRUE(LogLines().empty());
    TraceMessages = 1;
    Command(MsgUnitAttack, 60, 2, 0);
    Apply();
    EXPECT_EQ(u.command, CommandWalk);
    EXPECT_EQ(LogLines(), (Lines{"Overriding 'Move' by 'Attack'. 8 segments lost."}));
    // A walk in an odd direction does not step; a turn replaces it, and a walk the turn.
    Command(MsgUnitMove, 60, 5, 4);
    Apply();
    EXPECT_EQ(u.targetX, 0);
    EXPECT_EQ(u.targetY, 0);
    u.direction = 3;
    Command(MsgUnitTurn, 60, 9, 3);
    Apply();
    EXPECT_EQ(u.command, CommandTurn);
    EXPECT_EQ(u.heading, 48);
    EXPECT_EQ(u.ticksLeft, 3);
    Command(MsgUnitMove, 60, 12, 5);
    Apply();
    EXPECT_EQ(u.command, CommandWalk);
    EXPECT_EQ(u.targetX, -256);
    EXPECT_EQ(LogLines(), (Lines{"Overriding 'Move' by 'Move'. 8 segments lost.",
                                 "Overriding 'Move' by 'Turn'. 4 segments lost."}));
    // Idle, the strike starts and runs its attack animation's length (kind 67: 2 + 2 + 2).
    u.ticksLeft = 0;
    Command(MsgUnitAttack, 60, 2, 0);
    Apply();
    EXPECT_EQ(u.command, CommandStrike);
    EXPECT_EQ(u.ticksLeft, GetUnitDesc(67)->attackSequenceLength);
    EXPECT_EQ(u.commandDirection, 2);
    // A shot after it is dropped; once idle it starts with its target.
    u.ticksLeft = 0;
    CMsgRangedAttack shot;
    shot.type = MsgUnitShoot;
    shot.unitId = 60;
    shot.facing = 10;
    shot.target = 77;
    Send(shot);
    Apply();
    EXPECT_EQ(u.command, CommandShoot);
    EXPECT_EQ(u.targetId, 77);
    EXPECT_EQ(u.commandDirection, 10);
    // Commands for units the client does not know.
    Command(MsgUnitTurn, 61, 1, 1);
    Apply();
    EXPECT_EQ(LogLines(), (Lines{"Invalid unit #61. Command Turn."}));
}

TEST_F(UnitMessageTest, LifeStatesFallLieAndGo) {
    Join();
    bool counted = false;
    int kills = 0;
    ClientCampaign().countKill = [&] {
        ++kills;
        counted = true;
    };
    NewUnit(70, 3, 67, 1, 20);
    NewUnit(71, 1, 67, 1, 21);
    Apply();
    view().OwnPlayer()->relations[3] = PlayerRelationHostile;
    slots.clear();
    // Kind 67 falls through its own entry: 3 dying phases.
    LifeState(70, 1);
    Apply();
    CUnit& foe = *Unit(70);
    EXPECT_EQ(foe.command, CommandPlace);
    EXPECT_EQ(foe.ticksLeft, 6);
    EXPECT_EQ(foe.targetX, foe.posX);
    EXPECT_EQ(slots, (SlotLog{"70 hit 3", "70 sprites"}));
    slots.clear();
    LifeState(70, 1);
    Apply();
    EXPECT_EQ(foe.ticksLeft, 4);
    EXPECT_EQ(foe.stepCounter, 2);
    EXPECT_EQ(slots, (SlotLog{"70 hit 2", "70 sprites"}));
    // Remains: a hostile unit counts a kill once; a selected one leaves the selection.
    foe.SetSelected(1);
    foe.groupNumber = 2;
    view().CountPlayerObjects();
    LifeState(70, 2);
    LifeState(70, 3);
    Apply();
    EXPECT_EQ(kills, 1);
    EXPECT_TRUE(counted);
    EXPECT_EQ(foe.selected, 0);
    EXPECT_EQ(foe.groupNumber, -1);
    EXPECT_EQ(view().SelectedCount(), 0);
    // Back alive: no command.
    LifeState(70, 0);
    Apply();
    EXPECT_EQ(foe.command, CommandNone);
    // The own unit's remains count nothing; state 5 deletes the unit, selected, without 1032.
    Unit(71)->SetSelected(1);
    view().CountPlayerObjects();
    ForgetSeen();
    LifeState(71, 5);
    Apply();
    EXPECT_EQ(Unit(71), nullptr);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(InfoWindow().Count(MsgViewChanged), 0);
    EXPECT_EQ(StructureInfo().Count(MsgViewChanged), 0);
    EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 1);
}

TEST_F(UnitMessageTest, DamageSoundsAndNumbersFollowTheLoss) {
    Join();
    NewUnit(80, 1, 67, 1, 20, 40);
    NewUnit(81, 3, 67, 1, 22, 40);
    Apply();
    Unit(80)->maxHitPoints = Unit(81)->maxHitPoints = 40;
    slots.clear();
    struct Case {
        WORD id;
        int hp;
        const char* sound; // null: none
        size_t numbers;
    };
    const Case cases[] = {
        {80, 40, "80 hit 0", 0}, // the same: severity 0, no number
        {80, 30, "80 hit 1", 1}, // at least half left
        {81, 19, "81 hit 2", 2}, // below half
        {81, -10, nullptr, 3},   // -10 and below: silent
    };
    for (const Case& c : cases) {
        Damage(c.id, c.hp);
        Apply();
        EXPECT_EQ(Unit(c.id)->hitPoints, c.hp);
        EXPECT_EQ(slots, c.sound ? SlotLog{c.sound} : SlotLog{}) << c.hp;
        EXPECT_EQ(view().damageNumbers.size(), c.numbers) << c.hp;
        slots.clear();
    }
    // The own unit's number drifts right, the foe's left.
    const auto& n = view().damageNumbers;
    EXPECT_EQ(n[0].value, 10);
    EXPECT_EQ(n[0].unitId, 80);
    EXPECT_EQ(n[0].driftLeft, 0);
    EXPECT_EQ(n[0].offsetX, 16);
    EXPECT_EQ(n[0].offsetY, -48);
    EXPECT_EQ(n[1].value, 21);
    EXPECT_EQ(n[1].driftLeft, 1);
    EXPECT_EQ(n[1].offsetX, -16);
    EXPECT_EQ(n[2].value, 29);
    // Two hits in one game tick add into one number.
    Damage(80, 25);
    Damage(80, 21);
    Apply();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[3].value, 9);
    EXPECT_EQ(n[3].text, "9");
    // Without flying hit points no number is made.
    view().ShowFlyingHP = 0;
    Damage(80, 5);
    Apply();
    EXPECT_EQ(view().damageNumbers.size(), 4u);
    // A number goes with its unit.
    CMsgObjectPlace die;
    die.type = MsgUnitDie;
    die.objectId = 81;
    Send(die);
    Apply();
    ASSERT_EQ(view().damageNumbers.size(), 2u);
    EXPECT_EQ(view().damageNumbers[0].unitId, 80);
    EXPECT_EQ(view().damageNumbers[1].unitId, 80);
}

TEST_F(UnitMessageTest, TheHostHidesAndShowsUnitsAndRemovesAnyObject) {
    Join();
    TraceMessages = 1;
    NewUnit(90, 2, 67, 1, 20);
    Apply();
    Event(MsgObjectRemove, 90, 1);
    Apply();
    EXPECT_TRUE(Unit(90)->unitFlags & UnitFlagHidden);
    Event(MsgObjectRemove, 90, 0);
    Event(MsgObjectRemove, 91, 1); // unknown: nothing
    Apply();
    EXPECT_FALSE(Unit(90)->unitFlags & UnitFlagHidden);
    CMsgObjectPlace die;
    die.type = MsgUnitDie;
    die.objectId = 91;
    Send(die);
    Apply();
    EXPECT_EQ(LogLines(), (Lines{"Invalid unit #91. Command Die."}));
}

} // namespace
} // namespace battle_test
