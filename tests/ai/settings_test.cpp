// The players' AI settings: the retreat and flee thresholds of their units by retreat class, and
// the formation mode of their group moves.
#include <gtest/gtest.h>

#include <memory>

#include "tests/ai/aifixture.h"
#include "world/objects/human.h"

using ai_test::AiWorld;

TEST(AiSettings, ThresholdsFollowTheRetreatClassOfEachUnitOfThePlayer) {
    AiWorld w;
    Unit& melee = w.Make("Wolf", 5, 5, *w.red);
    Unit& ranged = w.Make("Wolf", 7, 5, *w.red);
    Unit& caster = w.Make("Wolf", 9, 5, *w.red);
    Unit& odd = w.Make("Wolf", 11, 5, *w.red);
    Unit& theirs = w.Make("Wolf", 13, 5, *w.blue);
    ranged.ai->retreatClass = 1;
    caster.ai->retreatClass = 2;
    odd.ai->retreatClass = 7;
    odd.ai->retreatThreshold = 12;
    odd.ai->fleeThreshold = 6;

    // The wimpy request of value 2: 30, 60, 90 percent, and 0, 30, 30 to flee.
    w.ai->SetWimpyThresholds(30, 60, 90, w.red);
    // A class the table has no column for goes back to 0 and keeps its thresholds.
    EXPECT_EQ(odd.ai->retreatClass, 0);
    EXPECT_EQ(odd.ai->retreatThreshold, 12);
    EXPECT_EQ(odd.ai->fleeThreshold, 6);
    w.ai->SetSecondThresholds(0, 30, 30, w.red);
    EXPECT_EQ(melee.ai->retreatThreshold, melee.maxHitPoints * 30 / 100);
    EXPECT_EQ(ranged.ai->retreatThreshold, ranged.maxHitPoints * 60 / 100);
    EXPECT_EQ(ranged.ai->fleeThreshold, ranged.maxHitPoints * 30 / 100);
    EXPECT_EQ(caster.ai->retreatThreshold, caster.maxHitPoints * 90 / 100);
    EXPECT_EQ(melee.ai->fleeThreshold, 0);
    // Another player's units are not touched.
    EXPECT_EQ(theirs.ai->retreatThreshold, 0);

    // Without a player: every human player's units (red is one, blue is the computer's).
    w.ai->SetWimpyThresholds(0, 0, 0, nullptr);
    EXPECT_EQ(ranged.ai->retreatThreshold, 0);
    w.ai->SetWimpyThresholds(50, 50, 50, nullptr);
    EXPECT_EQ(melee.ai->retreatThreshold, melee.maxHitPoints / 2);
    EXPECT_EQ(theirs.ai->retreatThreshold, 0);
}

TEST(AiSettings, TheFormationModeIsThePlayers) {
    AiWorld w;
    w.ai->SetFormation(*w.red, 1);
    ASSERT_NE(w.red->ai, nullptr);
    EXPECT_EQ(w.red->ai->formationMode, 1);
    w.ai->SetFormation(*w.red, 0);
    EXPECT_EQ(w.red->ai->formationMode, 0);
}

TEST(AiSettings, AHumanoidsRetreatClassFollowsWhatItIsMadeOf) {
    AiWorld w;
    ASSERT_TRUE(w.loaded);
    UnitGroup& g = w.NewGroup(*w.red);
    const auto human = [&](const char* kind, int x) -> Unit& {
        Unit& u = *g.AddUnit(std::make_unique<Human>(w.world, CLocation(x, 5, w.map), kind,
                                                     HumanMaking{}, w.red));
        w.red->units.Add(u);
        w.world.LiveUnits().AddWithNewId(u);
        return u;
    };
    // Made while the AI runs: each gets its class at once.
    Unit& mage = human("Mage", 5);
    Unit& archer = human("Archer", 7);
    Unit& swordsman = human("Swordsman", 9);
    ASSERT_NE(mage.spellbook, nullptr);
    ASSERT_GT(archer.reach, 1);
    ASSERT_LE(swordsman.reach, 1);
    struct Case {
        const Unit& unit;
        int retreatClass, retreat, flee;
    };
    const Case cases[] = {
        {mage, 2, mage.maxHitPoints, mage.maxHitPoints / 4},
        {archer, 1, archer.maxHitPoints / 2, 0},
        {swordsman, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.templateName);
        EXPECT_EQ(c.unit.ai->retreatClass, c.retreatClass);
        EXPECT_EQ(c.unit.ai->retreatThreshold, c.retreat);
        EXPECT_EQ(c.unit.ai->fleeThreshold, c.flee);
    }
    // A flying archer counts as a fighter.
    archer.moveKind = 3;
    w.ai->SetRetreatClass(archer);
    EXPECT_EQ(archer.ai->retreatClass, 0);
    EXPECT_EQ(archer.ai->retreatThreshold, 0);
    // Other units keep the thresholds of their kind's row.
    Unit& wolf = w.Make("Wolf", 11, 5, *w.red);
    wolf.ai->retreatThreshold = 9;
    wolf.ai->fleeThreshold = 4;
    wolf.ai->retreatClass = 1;
    w.ai->SetRetreatClass(wolf);
    EXPECT_EQ(wolf.ai->retreatClass, 1);
    EXPECT_EQ(wolf.ai->retreatThreshold, 9);
    EXPECT_EQ(wolf.ai->fleeThreshold, 4);

    // The wimpy request of value 2 then gives the archer 60% to retreat and 30% to flee.
    Unit& bowman = human("Archer", 13);
    w.ai->SetWimpyThresholds(30, 60, 90, w.red);
    w.ai->SetSecondThresholds(0, 30, 30, w.red);
    EXPECT_EQ(bowman.ai->retreatThreshold, bowman.maxHitPoints * 60 / 100);
    EXPECT_EQ(bowman.ai->fleeThreshold, bowman.maxHitPoints * 30 / 100);
    EXPECT_EQ(mage.ai->retreatThreshold, mage.maxHitPoints * 90 / 100);
}
