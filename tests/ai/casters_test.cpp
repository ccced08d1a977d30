// Spells the computer chooses: building casters and the units they pick, the spell choice of a
// computer's caster in combat and at rest, and the extra targets of a spell of several.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ai/aifixture.h"
#include "tests/world/worldfakes.h"
#include "world/objects/spell.h"
#include "world/world.h"

using ai_test::AiWorld;
using ai_test::DrawFor;

namespace {

// A unit of the kind with only the spells given in its book, mana to spare.
Unit& Caster(AiWorld& f, const char* kind, int x, int y, Player& side, std::vector<int> spells,
             UnitGroup* group = nullptr) {
    Unit& u = f.Make(kind, x, y, side, group);
    u.spellbook = std::make_unique<Spellbook>(f.world);
    for (int id : spells)
        u.spellbook->SetSpell(id, std::make_unique<Spell>(f.world, id));
    u.flags |= kUnitHasSpellbook | kUnitManaCaster;
    u.maxMana = u.mana = 200;
    u.ai->spells = {};
    return u;
}

std::vector<Unit*> Listed(TokenMap& list) {
    std::vector<Unit*> out;
    TokenListIter it;
    for (Unit* u = it.First(list); u; u = it.Next())
        out.push_back(u);
    return out;
}

void MakeInvisible(Unit& u) {
    u.activeEffectKinds |= 1u << kSpellInvisibility;
}

} // namespace

TEST(SpellTargets, ACasterPicksAtRandomAmongTheVisibleUnitsItsSpellIsFor) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& first = f.Make("Orc", 20, 20, *f.red);
    Unit& hidden = f.Make("Orc", 21, 20, *f.red);
    MakeInvisible(hidden);
    Unit& second = f.Make("Orc", 23, 23, *f.red);
    f.Make("Orc", 24, 20, *f.red); // 4 away: out of range
    Unit& own = f.Make("Wolf", 19, 19, *f.blue);
    const WORD cell = PackCell(20, 20);

    struct Case {
        bool friendly;
        int draw;
        Unit* expected;
    };
    const Case cases[] = {
        {false, DrawFor(0, 2), &first},  {false, DrawFor(1, 2), &second},
        {false, 32767, &second},         {true, 0, &own},
        {true, 32767, &own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        world_test::FixedDraw draw(c.draw);
        f.world.Rng().SetSource(&draw);
        EXPECT_EQ(f.ai->PickSpellTarget(cell, 3, f.blue, c.friendly), c.expected);
        f.world.Rng().SetSource(nullptr);
    }
    // No enemy within range: none, and nothing drawn.
    world_test::DrawScript none;
    f.world.Rng().SetSource(&none);
    EXPECT_EQ(f.ai->PickSpellTarget(PackCell(5, 35), 3, f.blue, false), nullptr);
    f.world.Rng().SetSource(nullptr);
    // An invisible unit is never picked, whatever the spell.
    MakeInvisible(own);
    world_test::FixedDraw draw(0);
    f.world.Rng().SetSource(&draw);
    EXPECT_EQ(f.ai->PickSpellTarget(cell, 3, f.blue, true), nullptr);
    f.world.Rng().SetSource(nullptr);
}

TEST(SpellTargets, ABuildingCasterCastsOnlyWhenAUnitForItsSpellIsInRange) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    f.world.Casters().Add(std::make_unique<VirtualCaster>(f.world, CLocation(5, 5, f.map), f.blue,
                                                          3, kSpellFireArrow, 40, 30, 30));
    f.Make("Wolf", 31, 30, *f.blue); // its own side's
    f.ai->Turn(f.world.Players());
    EXPECT_TRUE(f.world.HiddenCasters().IsEmpty()) << "no enemy in range: nothing cast";

    Unit& orc = f.Make("Orc", 32, 31, *f.red);
    f.ai->Turn(f.world.Players());
    ASSERT_EQ(f.world.HiddenCasters().Count(), 1);
    const Unit& hidden = *f.world.HiddenCasters().Head();
    EXPECT_EQ(hidden.location.Packed(), PackCell(30, 30));
    EXPECT_EQ(hidden.target.Get(), &orc);
}

TEST(CombatSpells, AComputersCasterCastsARandomHarmfulSpellItCanPayFor) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& shaman = Caster(f, "Shaman", 10, 10, *f.blue,
                          {kSpellFireArrow, kSpellHeal, kSpellLightning, kSpellFireBall});
    Unit& wolf = f.Make("Wolf", 14, 10, *f.red);
    shaman.mind = 30;
    Spell& lightning = *shaman.spellbook->At(kSpellLightning);
    // Fire ball costs too much now: fire arrow and lightning are left, in number order.
    shaman.mana = std::max<int>(shaman.spellbook->At(kSpellFireArrow)->manaCost,
                                lightning.manaCost);
    ASSERT_GT(shaman.spellbook->At(kSpellFireBall)->manaCost, shaman.mana);
    world_test::FixedDraw second(DrawFor(1, 2));
    f.world.Rng().SetSource(&second);
    EXPECT_EQ(f.ai->ChooseCombatSpell(shaman, wolf), 1);
    f.world.Rng().SetSource(nullptr);
    EXPECT_EQ(shaman.ai->task, kTaskCastOnUnit);
    EXPECT_EQ(shaman.ai->castSpell.Get(), &lightning);
    EXPECT_EQ(shaman.ai->castTarget.Get(), &wolf);
    EXPECT_EQ(shaman.ai->chosenCast, 1);

    // A clever caster attacks instead 30 times in 100: the attack hunts and asks no spell.
    shaman.mind = 60;
    shaman.ai->task = kTaskNone;
    world_test::FixedDraw low(DrawFor(29, 100));
    f.world.Rng().SetSource(&low);
    EXPECT_EQ(f.ai->ChooseCombatSpell(shaman, wolf), 0);
    f.world.Rng().SetSource(nullptr);
    EXPECT_EQ(shaman.ai->task, kTaskHunt);
    EXPECT_EQ(shaman.ai->taskTarget.Get(), &wolf);
    world_test::FixedDraw high(DrawFor(30, 100));
    f.world.Rng().SetSource(&high);
    EXPECT_EQ(f.ai->ChooseCombatSpell(shaman, wolf), 1);
    f.world.Rng().SetSource(nullptr);

    // Nothing affordable: none.
    shaman.mana = 0;
    shaman.mind = 30;
    EXPECT_EQ(f.ai->ChooseCombatSpell(shaman, wolf), 0);
}

TEST(SupportSpells, ACasterAtRestHealsOrHelpsItsOwnSide) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& shaman = Caster(f, "Shaman", 10, 10, *f.blue, {kSpellHeal, kSpellShield, kSpellBless});
    Unit& orc = f.Make("Orc", 11, 10, *f.blue);
    Unit& redOrc = f.Make("Orc", 12, 10, *f.red);
    CandidateList both{&orc, &redOrc};
    const auto choose = [&](int draw, CandidateList list) {
        world_test::FixedDraw d(draw);
        f.world.Rng().SetSource(&d);
        const int cast = f.ai->ChooseSupportSpell(shaman, list);
        f.world.Rng().SetSource(nullptr);
        return cast;
    };

    // Hurt itself: heals itself first.
    shaman.hitPoints = shaman.maxHitPoints - 1;
    EXPECT_EQ(choose(0, both), 1);
    EXPECT_EQ(shaman.ai->castTarget.Get(), &shaman);
    shaman.hitPoints = shaman.maxHitPoints;

    // A hurt unit of its own side is healed; one of another side is left alone.
    orc.hitPoints = orc.maxHitPoints - 5;
    EXPECT_EQ(choose(DrawFor(0, 2), both), 1);
    EXPECT_EQ(shaman.ai->castTarget.Get(), &orc);
    EXPECT_EQ(shaman.ai->castSpell.Get(), shaman.spellbook->At(kSpellHeal));
    EXPECT_EQ(choose(DrawFor(1, 2), both), 0);
    orc.hitPoints = orc.maxHitPoints;

    // Nobody hurt and mana not full: nothing.
    shaman.mana = shaman.maxMana - 1;
    EXPECT_EQ(choose(0, both), 0);
    // Full mana: a helpful spell other than heal, unless the friend has it already.
    shaman.mana = shaman.maxMana;
    EXPECT_EQ(choose(DrawFor(0, 2), {&orc}), 1);
    EXPECT_EQ(shaman.ai->castSpell.Get(), shaman.spellbook->At(kSpellShield));
    EXPECT_EQ(choose(DrawFor(1, 2), {&orc}), 1);
    EXPECT_EQ(shaman.ai->castSpell.Get(), shaman.spellbook->At(kSpellBless));
    orc.activeEffectKinds |= 1u << kSpellBless;
    shaman.ai->task = kTaskWatch;
    EXPECT_EQ(choose(DrawFor(1, 2), {&orc}), 0);
    EXPECT_EQ(shaman.ai->task, kTaskWatch);
    EXPECT_EQ(choose(0, {}), 0) << "no candidate";
}

TEST(ChainTargets, TheVictimFirstThenTheNearestOfTheGroupsTargets) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& caster = Caster(f, "Shaman", 10, 10, *f.blue, {kSpellPrismaticSpray}, &g);
    caster.moveState.facing = 64; // east
    Unit& victim = f.Make("Orc", 13, 10, *f.red);
    Unit& other = f.Make("Orc", 12, 12, *f.red);
    TokenMap list;

    f.ai->ChainTargets(&caster, victim, list, 1);
    EXPECT_EQ(Listed(list), std::vector<Unit*>{&victim}) << "k = 1: the victim alone";
    EXPECT_EQ(victim.ai->alerted, 1);
    EXPECT_EQ(victim.ai->attackerCell, PackCell(10, 10));

    f.ai->ChainTargets(&caster, victim, list, 3);
    EXPECT_EQ(Listed(list), (std::vector<Unit*>{&victim, &other}))
        << "k = 3 and one other candidate";

    // Fallen units are rated 256 times worse: never picked while a standing one is seen.
    Unit& fallen = f.Make("Orc", 11, 10, *f.red);
    fallen.hitPoints = 0;
    f.ai->ChainTargets(&caster, victim, list, 3);
    EXPECT_EQ(Listed(list), (std::vector<Unit*>{&victim, &other}));

    // Nearer first: a unit closer than the other comes before it.
    Unit& nearer = f.Make("Orc", 11, 11, *f.red);
    f.ai->ChainTargets(&caster, victim, list, 3);
    EXPECT_EQ(Listed(list), (std::vector<Unit*>{&victim, &nearer, &other}));

    // A spell from nowhere (no caster, no group) hits the victim alone.
    f.ai->ChainTargets(nullptr, victim, list, 5);
    EXPECT_EQ(Listed(list), std::vector<Unit*>{&victim});
}

TEST(ChainTargets, ManyCandidatesAndALargeCountAreHeldToTheTables) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& caster = Caster(f, "Shaman", 20, 20, *f.blue, {kSpellPrismaticSpray}, &g);
    Unit& victim = f.Make("Orc", 21, 20, *f.red);
    // 120 enemies round the caster, all in sight.
    int made = 0;
    for (int y = 14; y <= 26 && made < 120; ++y) {
        for (int x = 14; x <= 26 && made < 120; ++x) {
            if ((x == 20 && y == 20) || (x == 21 && y == 20))
                continue;
            f.Make("Wolf", x, y, *f.red);
            ++made;
        }
    }
    TokenMap list;
    f.ai->ChainTargets(&caster, victim, list, 50);
    EXPECT_EQ(list.Count(), CAiController::kMostChainPicks);
    EXPECT_EQ(list.Head(), &victim);
    f.ai->ChainTargets(&caster, victim, list, 0);
    EXPECT_EQ(Listed(list), std::vector<Unit*>{&victim});
}
