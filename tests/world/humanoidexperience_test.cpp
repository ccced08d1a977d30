// Experience: what kills, blows and casts earn a humanoid, the skills that rise with it and
// what the clients are told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "world/objects/equipment.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"

using world_test::FakeAi;
using world_test::SampleWorld;

namespace {

// Checks how experience turns into skill: a gain is scaled, cut to a limit, added to the counter
// of one skill and to the hero's total, and may lift that skill by a level. Hero and Creature
// build the two sides of a fight. The tests then call AddExperience, directly or through the award
// methods, and compare the values before and after. World, AI stub and players are shared, so
// relation and multiplayer flag are set before the call that is measured. The last tests cover
// money for kills, training and the rebuilding of a dead hero.
class Experience : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin";
        mine.id = 1;
        theirs.id = 2;
        f.world.SetAi(&ai);
    }
    // Members are destroyed in reverse order, so ai goes before f; detaching it here keeps the
    // world from holding a pointer to a dead AI.
    void TearDown() override { f.world.SetAi(nullptr); }

    // A hero of this side, mind 30 (experience x 1.25), with the skill at the level and its
    // counter at the level's threshold.
    std::unique_ptr<Humanoid> Hero(int skill, int level, bool manaCaster = false) {
        // The skill is written before SyncExperience, which derives the counter from it (level 10
        // gives 1593). mine.hero gets a plain pointer while the caller owns the hero, so the hero
        // must outlive any use of it.
        auto h = std::make_unique<Humanoid>(f.world, CLocation(), &mine);
        h->typeCode = 33;
        h->SetOwnStatistics(30, 30, 30, 30);
        // With mana and a spellbook the hero gains in the school named by the call; without them
        // the class of the weapon decides.
        if (manaCaster) {
            h->maxMana = 1;
            h->AddSpellbook();
        }
        h->damage.skills[static_cast<size_t>(skill)] = static_cast<short>(level);
        h->SyncExperience();
        h->Recalc();
        mine.hero = h.get();
        return h;
    }

    // A creature of the other side worth value.
    std::unique_ptr<Unit> Creature(int value, Player* owner) {
        // The 40 hit points matter for blows, which pay by the damage's share of the maximum: 20
        // damage counts as half the creature.
        auto u = std::make_unique<Unit>(f.world, CLocation(), owner);
        u->value = value;
        u->maxHitPoints = u->hitPoints = 40;
        return u;
    }

    SampleWorld f;
    FakeAi ai;
    Player mine{f.world};
    Player theirs{f.world};
};

} // namespace

// A level rises when the counter passes the threshold of the level held, not of the next one: 1500
// + 50 = 1550 stays below 1593, while 1500 + 100 = 1600 lifts level 10 to 11.
TEST_F(Experience, AFighterGainsInTheClassOfItsWeapon) {
    struct Case {
        const char* weapon; // null: bare hands
        int skill, level, counter, amount;
        bool multiplayer;
        int gain;
        bool rises;
    } cases[] = {
        // No weapon: no gain, yet the update (40 x 1.25 = 50).
        {nullptr, 0, 10, 1500, 40, false, 0, false},
        // Below the threshold of level 10 (1593), and past it.
        {"Iron Short Sword", 0, 10, 1500, 40, false, 50, false},
        {"Iron Short Sword", 0, 10, 1500, 80, false, 100, true},
        // At most the step from 10 to 11 (259); a fifth of it in multiplayer missions.
        {"Iron Axe", 0, 10, 1593, 1000, false, 259, true},
        {"Iron Axe", 0, 10, 1500, 1000, true, 51, false},
        // A skill argument is no fighter's class; nothing past 100; nothing of nothing.
        {"Iron Short Sword", kSkillBlade, 10, 1500, 40, false, 0, false},
        {"Iron Short Sword", 0, 100, 20000000, 40, false, 0, false},
        {"Iron Short Sword", 0, 10, 1500, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.weapon ? c.weapon : "bare hands") << ", level "
                                        << c.level << ", counter " << c.counter << ", amount "
                                        << c.amount << (c.multiplayer ? ", multiplayer" : ""));
        const int k = c.weapon && std::string(c.weapon).find("Axe") != std::string::npos
                          ? kSkillAxe
                          : kSkillBlade;
        auto hero = Hero(k, c.level);
        if (c.weapon)
            hero->PutOn(std::make_unique<Weapon>(f.world, c.weapon));
        // Replaces the counter that Hero synced. The total isn't adjusted to match, so it is
        // compared by its difference.
        hero->skillExperience[static_cast<size_t>(k)] = c.counter;
        const int experience = hero->experience;
        f.world.multiplayerMission = c.multiplayer;
        f.notifier.calls.clear();
        hero->AddExperience(c.amount, nullptr, c.skill);
        EXPECT_EQ(hero->skillExperience[static_cast<size_t>(k)], c.counter + c.gain);
        // The total moves by what reached the skill after scaling and cut: for the axe at 1593,
        // 1000 x 1.25 = 1250 is cut to 259, and both grow by 259.
        EXPECT_EQ(hero->experience, experience + c.gain);
        const short level = static_cast<short>(c.level + (c.rises ? 1 : 0));
        EXPECT_EQ(hero->damage.skills[static_cast<size_t>(k)], level);
        EXPECT_EQ(hero->baseDamage.skills[static_cast<size_t>(k)], level);
        // A rise tells the hero's player which skill rose, and every client what changed.
        const std::vector<std::string> calls =
            c.rises         ? std::vector<std::string>{"SendSystemText 2 " + std::to_string(k),
                                                       "SendUnitUpdate 0 0x1F001304"}
            : c.amount != 0 ? std::vector<std::string>{"SendUnitUpdate 0 0x4"}
                            : std::vector<std::string>{};
        // An amount other than 0 sends an update even when nothing is gained, as with bare hands
        // or at level 100; an amount of 0 sends nothing.
        EXPECT_EQ(f.notifier.calls, calls);
    }
}

TEST_F(Experience, AManaCasterGainsInTheSchoolItIsGiven) {
    // The counter starts at the threshold of level 20, so the first gain already passes it and the
    // school rises to 21.
    auto hero = Hero(kElementWater, 20, true);
    hero->AddExperience(40, nullptr, kElementWater);
    EXPECT_EQ(hero->skillExperience[kElementWater], SkillExperience(20) + 50);
    EXPECT_EQ(hero->damage.skills[kElementWater], 21);
    // Read after the gain above, so the loop shows that 0, 6 and -1 add nothing. They name no
    // school, and the range has to be checked before the value indexes the skill arrays.
    const int experience = hero->experience;
    for (int skill : {0, 6, -1}) {
        hero->AddExperience(40, nullptr, skill);
        EXPECT_EQ(hero->experience, experience) << skill;
    }
}

// Bonuses of equipment are kept out of the skill that rises, and come back after it.
TEST_F(Experience, TheRiseCountsTheBaseSkillAndKeepsTheBonus) {
    // kElementFire and kSkillBlade share one slot of the skill array, so the sword trains the
    // skill set here.
    auto hero = Hero(kElementFire, 10);
    hero->PutOn(std::make_unique<Weapon>(f.world, "Iron Short Sword {skillblade=5}"));
    ASSERT_EQ(hero->damage.skills[kElementFire], 15);
    // 1 x 1.25 is cut to 1, and 1594 passes the threshold of base level 10. Measured against the
    // boosted 15, the skill wouldn't rise.
    hero->AddExperience(1, nullptr, 0);
    EXPECT_EQ(hero->baseDamage.skills[kElementFire], 11);
    EXPECT_EQ(hero->damage.skills[kElementFire], 16);
    // The counter is now 1595, short of the 1854 of base level 11, so base and bonus both stay.
    hero->AddExperience(1, nullptr, 0);
    EXPECT_EQ(hero->baseDamage.skills[kElementFire], 11);
    EXPECT_EQ(hero->damage.skills[kElementFire], 16);
}

TEST_F(Experience, OnlyHumanKindsGainAndNothingComesFromAllies) {
    // The id of 60 lies beyond the relation table, so the alliance set for this case must have no
    // effect.
    Player stranger(f.world);
    stranger.id = 60;
    struct Case {
        const char* what;
        WORD typeCode;
        Player* victimOwner;
        BYTE relation;
        bool victimDead;
        bool gains;
    } cases[] = {
        {"an enemy", 33, &theirs, 0, false, true},
        {"no human kind", 3, &theirs, 0, false, false},
        {"the own side", 33, &mine, 0, false, false},
        {"an ally", 33, &theirs, kRelationAllied, false, false},
        {"an enemy of the allied side", 33, &theirs, kRelationEnemy, false, true},
        {"a dead ally", 33, &theirs, kRelationAllied, true, true},
        {"a side beyond the relation table", 33, &stranger, kRelationAllied, false, true},
        {"a victim of no side", 33, nullptr, kRelationAllied, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hero = Hero(kElementFire, 10);
        hero->typeCode = c.typeCode;
        hero->PutOn(std::make_unique<Weapon>(f.world, "Iron Short Sword"));
        auto victim = Creature(100, c.victimOwner);
        // Negative hit points mark the victim as dead, which lifts the bar against gains from
        // allies.
        if (c.victimDead)
            victim->hitPoints = -10;
        ai.relation = c.relation;
        const int experience = hero->experience;
        hero->AddExperience(40, victim.get(), 0);
        EXPECT_EQ(hero->experience != experience, c.gains);
    }
}

TEST_F(Experience, AwardsForKillsBlowsAndCasts) {
    // computerFlag 0 makes this a client's side: a blow at its unit pays nothing, though that case
    // runs outside multiplayer missions.
    Player client(f.world);
    client.id = 3;
    client.computerFlag = 0;
    Player spared(f.world);
    spared.id = 4;
    spared.noReward = 1;
    struct Case {
        const char* what;
        bool manaCaster, multiplayer;
        int gain; // in the blade skill, or fire for the caster
        void (*award)(Humanoid&, Unit&);
        // Null stands for theirs here, not for no side; a victim without an owner is tested after
        // the loop.
        Player* victimOwner;
    } cases[] = {
        // Half the worth of 100, x 1.25.
        {"a kill", false, false, 62, [](Humanoid& h, Unit& v) { h.AwardSpellExperience(v, 0); },
         nullptr},
        {"a kill by fire_ball", true, false, 62,
         [](Humanoid& h, Unit& v) { h.AwardSpellExperience(v, 2); }, nullptr},
        {"a kill by a spell id of no row", true, false, 0,
         [](Humanoid& h, Unit& v) { h.AwardSpellExperience(v, 200); }, nullptr},
        {"a kill of a side without reward", false, true, 0,
         [](Humanoid& h, Unit& v) { h.AwardSpellExperience(v, 0); }, &spared},
        {"a kill of a side without reward outside multiplayer", false, false, 62,
         [](Humanoid& h, Unit& v) { h.AwardSpellExperience(v, 0); }, &spared},
        // 100 x 0.5 x 20 / 40 + 1 = 26, x 1.25; a maximum of 0 counts as 1.
        {"a blow", false, false, 32, [](Humanoid& h, Unit& v) { h.AwardDamage(&v, 20, 0); },
         nullptr},
        {"a blow at a client's unit", false, false, 0,
         [](Humanoid& h, Unit& v) { h.AwardDamage(&v, 20, 0); }, &client},
        {"a blow at a unit without hit points", false, false, 63,
         [](Humanoid& h, Unit& v) {
             // With 1 as the maximum, 1 damage gives 100 x 0.5 x 1 / 1 + 1 = 51, and 51 x 1.25 =
             // 63.75 is cut to 63.
             v.maxHitPoints = 0;
             h.AwardDamage(&v, 1, 0);
         },
         nullptr},
        // fire_ball's 12 x 0.5 + 0.5 = 6, x 1.25.
        {"a cast", true, false, 7, [](Humanoid& h, Unit& v) { h.AwardCast(&v, 2); }, nullptr},
        {"a fighter's cast", false, false, 0, [](Humanoid& h, Unit& v) { h.AwardCast(&v, 2); },
         nullptr},
        {"a cast of spell 0", true, false, 0, [](Humanoid& h, Unit& v) { h.AwardCast(&v, 0); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.world.multiplayerMission = c.multiplayer;
        auto hero = Hero(kElementFire, 20, c.manaCaster);
        // A fighter with bare hands gains nothing, so without the sword the cases that expect 0
        // would prove nothing.
        if (!c.manaCaster)
            hero->PutOn(std::make_unique<Weapon>(f.world, "Iron Short Sword"));
        auto victim = Creature(100, c.victimOwner ? c.victimOwner : &theirs);
        // One slot is blade for the fighter and fire for the caster, so one counter serves all
        // cases. Fractions are dropped: 50 x 1.25 = 62.5 gives 62.
        const int counter = hero->skillExperience[kElementFire];
        c.award(*hero, *victim);
        EXPECT_EQ(hero->skillExperience[kElementFire] - counter, c.gain);
    }
    // A victim of no side gives nothing.
    f.world.multiplayerMission = false;
    // The award methods turn away a victim without an owner, whereas AddExperience called directly
    // accepts one.
    auto hero = Hero(kElementFire, 20);
    hero->PutOn(std::make_unique<Weapon>(f.world, "Iron Short Sword"));
    auto stray = Creature(100, nullptr);
    const int experience = hero->experience;
    hero->AwardSpellExperience(*stray, 0);
    hero->AwardDamage(stray.get(), 20, 0);
    EXPECT_EQ(hero->experience, experience);
}

// OnKill credits the player who owns the killer: the creature's 70 goes to mine.money. The human's
// 50 doesn't, so the sum is 70 and not 120.
TEST_F(Experience, AKillOfACreaturePaysInMultiplayerMissions) {
    for (const bool multiplayer : {false, true}) {
        f.world.multiplayerMission = multiplayer;
        auto hero = Hero(kElementFire, 10);
        auto creature = Creature(70, &theirs);
        Humanoid human(f.world, CLocation(), &theirs);
        human.value = 50;
        mine.money = 0;
        hero->OnKill(*creature);
        hero->OnKill(human);
        EXPECT_EQ(mine.money, multiplayer ? 70 : 0);
        hero->hitPoints = -1;
        hero->OnKill(*creature);
        EXPECT_EQ(mine.money, multiplayer ? 70 : 0) << "a dead killer earns nothing";
    }
}

TEST_F(Experience, TrainingAndPremadeHeroes) {
    // RaiseSkill needs no weapon: it sets the counter to the threshold of the new level and adds
    // the difference, 1854 - 1593 = 261, to the total.
    auto hero = Hero(kSkillAxe, 10);
    const int experience = hero->experience;
    hero->RaiseSkill(kSkillAxe);
    EXPECT_EQ(hero->damage.skills[kSkillAxe], 11);
    EXPECT_EQ(hero->baseDamage.skills[kSkillAxe], 11);
    EXPECT_EQ(hero->skillExperience[kSkillAxe], 1854);
    EXPECT_EQ(hero->experience, experience + 1854 - 1593);
    hero->RaiseSkill(0);
    hero->RaiseSkill(6);
    EXPECT_EQ(hero->experience, experience + 1854 - 1593);

    // Cut to 90 percent: 1854 becomes 1668, level 10; up again where it lies.
    hero->skillExperience[kElementFire] = 1000;
    hero->hitPoints = -5;
    hero->decayStage = 1;
    ai.calls.clear();
    hero->RebuildState();
    // 1854 x 0.9 = 1668.6 is cut to 1668, which lies between 1593 and 1854, so the axe falls back
    // to 10. Levels are read afresh from the counters, which is why fire, given by its counter
    // alone, ends at 6.
    EXPECT_EQ(hero->skillExperience[kSkillAxe], 1668);
    EXPECT_EQ(hero->skillExperience[kElementFire], 900);
    EXPECT_EQ(hero->damage.skills[kSkillAxe], 10);
    EXPECT_EQ(hero->damage.skills[kElementFire], 6);
    EXPECT_EQ(hero->baseDamage.skills[kElementFire], 6);
    // The total is summed anew from the counters, 2568 here, whatever it held before.
    EXPECT_EQ(hero->experience, 1668 + 900);
    EXPECT_EQ(hero->hitPoints, 1);
    EXPECT_EQ(hero->decayStage, 0);
    EXPECT_EQ(ai.calls, std::vector<std::string>{"SetIdleAtPosition 0"});
}
