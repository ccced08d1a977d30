// Humans built from templates of the humans table, heroes and their first weapons, and the
// diary of kills.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "world/lists/tokenmap.h"
#include "world/objects/equipment.h"
#include "world/objects/human.h"
#include "world/objects/itemgen.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"

using world_test::SampleWorld;
using world_test::ScriptedUnit;
using world_test::SetRow;
using world_test::SetValue;
using world_test::Side;
using world_test::TablesWorld;

namespace {

// Googletest builds a new fixture for each test, so changed rows or a reseeded generator do not
// reach the next one.
class Humans : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on tables that
    // did not load.
    void SetUp() override { ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin"; }
    SampleWorld f;
};

} // namespace

// The part after the dot gives sex and level, with level 1 when no number follows. A Hero template
// loses its first five characters and the rest is looked up with Man_ in front unless it already
// has it: Hero_Fighter.m1 becomes Man_Fighter. Premade names go by sex and level, and a pair
// without one gives Unknown. The bare Man_ has level 0x81, which is level 1 with bit 7 set.
TEST_F(Humans, TemplatesGiveRowsNamesLevelsAndSexes) {
    struct Case {
        const char* text;
        bool hero;
        const char* row; // the humans row's name
        const char* name;
        WORD typeCode;
        BYTE level;
        bool weapon, diary;
    } cases[] = {
        {"Militia", false, "Militia", "Militia", 2, 1, true, false},
        {"Militia.f4", false, "Militia", "Militia.f4", 2, 4, true, false},
        {"Man_.m2", false, "Man_", "Man_.m2", 33, 2, false, false},
        // The row gives no sex: a woman unless the template says otherwise, in bit 7.
        {"Man_", false, "Man_", "Man_", 33, 0x81, false, false},
        // "Hero" is shorter than the five characters it loses.
        {"Hero", false, "Man_", "Unknown", 34, 1, false, true},
        {"Hero.f2", false, "Man_", "Mirelle", 34, 2, false, true},
        {"Hero.m3", false, "Man_", "Baron Slayer", 33, 3, false, true},
        {"Hero.m9", false, "Man_", "Sir Aldous", 33, 9, false, true},
        {"Hero.f7", false, "Man_", "Unknown", 34, 7, false, true},
        {"Hero.m12", false, "Man_", "Unknown", 33, 12, false, true},
        {"Hero.f", false, "Man_", "", 34, 1, false, true},
        {"Hero_Fighter.m1", false, "Man_Fighter", "Rider", 33, 1, false, true},
        {"Hero Mage.f1", false, "Man_Mage", "Lady Osra", 36, 1, false, true},
        {"Hero Man_Mage", false, "Man_Mage", "Unknown", 36, 1, false, true},
        {"Swordsman", true, "Swordsman", "Swordsman", 33, 1, true, true},
        {"PC_Delia", true, "PC_Delia", "PC_Delia", 36, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Human h(f.world, CLocation(), c.text, {.hero = c.hero});
        // The row's name is read through this pointer next.
        ASSERT_NE(h.staticRow, nullptr);
        EXPECT_EQ(h.staticRow->name, c.row);
        EXPECT_EQ(h.kind, f.tables.humans.FindByName(c.row)) << "the only row of the name";
        EXPECT_EQ(h.templateName, c.name);
        EXPECT_EQ(h.typeCode, c.typeCode);
        EXPECT_EQ(h.level, c.level);
        EXPECT_EQ(h.weapon != nullptr, c.weapon);
        // A diary comes with a Hero template or with the hero option, so the plain Militia has
        // none.
        EXPECT_EQ(h.diary != nullptr, c.diary);
        EXPECT_EQ(h.hitPoints, h.maxHitPoints);
        EXPECT_EQ(h.mana, h.maxMana);
    }
    EXPECT_TRUE(f.console.lines.empty());
}

// Only the humans table is looked at, so a template it lacks gives one line and never the
// units table's "Invalid unit".
TEST(HumanTemplates, ATemplateNoRowHasSaysSoAndKeepsTheDefaults) {
    // These tables hold just the rows set here, so Man_ is missing and even Hero templates fail
    // the lookup. They still get type code 34, while other unknown names stay at 0.
    TablesWorld f;
    HumanLine& soldier = SetRow(f.tables.humans, 2, "Soldier", HumanColumn::Count);
    SetValue(soldier, HumanColumn::TypeCode, 3);
    SetValue(soldier, HumanColumn::Body, 40);
    SetValue(soldier, HumanColumn::DeathDelay, 20);
    // This row has a name but is given no type code, and it is reported as invalid just like a
    // missing one.
    SetRow(f.tables.humans, 3, "Nameless", HumanColumn::Count);
    struct Case {
        const char* text;
        const char* line; // null: none
        WORD typeCode;
        int deathDelay;
    } cases[] = {
        {"Soldier", nullptr, 3, 20},
        {"Hero", "Invalid human Man_ created", 34, 8},
        {"Hero.f2", "Invalid human Man_ created", 34, 8},
        {"Nobody", "Invalid human Nobody created", 0, 8},
        {"", "Invalid human  created", 0, 8},
        {".f2", "Invalid human  created", 0, 8},
        {"Nameless", "Invalid human Nameless created", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so the comparison below sees the lines of one construction only.
        f.console.lines.clear();
        std::unique_ptr<Human> h;
        ASSERT_NO_THROW(h = std::make_unique<Human>(f.world, CLocation(), c.text));
        EXPECT_EQ(f.console.lines,
                  c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_EQ(h->typeCode, c.typeCode);
        EXPECT_EQ(h->GetDeathDelay(), c.deathDelay);
        // Only Soldier takes its body from a row; the others keep the default of 30.
        EXPECT_EQ(h->body, c.typeCode == 3 ? 40 : 30);
    }
}

TEST(HumanTemplates, AManaCastersSpellsAreTheRowsLettersThatNameASpell) {
    TablesWorld f;
    HumanLine& mage = SetRow(f.tables.humans, 1, "Hedge Witch", HumanColumn::Count);
    SetValue(mage, HumanColumn::MaxMana, 30);
    SetValue(mage, HumanColumn::TypeCode, 23);
    // Bits 2, 6 and 12 have spell rows. Bits 28 and 31 do not, and the highest one also checks
    // that a mask negative as an int is read correctly.
    SetValue(mage, HumanColumn::SpellMask,
             static_cast<int>((1u << 2) | (1u << 6) | (1u << 12) | (1u << 28) | (1u << 31)));
    for (int id : {2, 6, 12})
        SetRow(f.tables.spells, id, "spell", SpellColumn::Count);
    // Ends the spell table at id 12, so bits 28 and 31 point past its end and must be dropped
    // without a console line.
    f.tables.spells.Resize(13);
    const Human h(f.world, CLocation(), "Hedge Witch");
    EXPECT_TRUE(h.IsManaCaster());
    ASSERT_NE(h.spellbook, nullptr);
    EXPECT_EQ(h.spellbook->SpellMask(), (1u << 2) | (1u << 6) | (1u << 12));
    EXPECT_EQ(f.console.lines, std::vector<std::string>{});
}

// The choice changes between levels 10 and 11: a blade hero goes from iron to steel, and a mage's
// staff from power 10 to 20. The element does not matter to the staff, which casts Fire_Arrow for
// air and water too.
TEST_F(Humans, PremadeHeroesGetTheFirstWeaponOfTheirSkillAndLevel) {
    struct Case {
        const char* hero;
        int skill, level;
        const char* weapon;
    } cases[] = {
        {"Hero.m1", kSkillBlade, 10, "Iron Short Sword"},
        {"Hero.m1", kSkillBlade, 11, "Uncommon Steel Two Handed Sword"},
        {"Hero.f1", kSkillAxe, 5, "Uncommon Bronze Axe"},
        {"Hero.f1", kSkillAxe, 20, "Uncommon Steel Axe"},
        {"Hero.m1", kSkillBludgeon, 1, "Uncommon Bronze Mace"},
        {"Hero.m1", kSkillBludgeon, 11, "Uncommon Steel Mace"},
        {"Hero.m1", kSkillPike, 3, "Bronze Pike"},
        {"Hero.m1", kSkillPike, 12, "Uncommon Steel Pike"},
        {"Hero.m1", kSkillShooting, 10, "Uncommon Wood Short Bow"},
        {"Hero.m1", kSkillShooting, 11, "Uncommon Magic Wood Short Bow"},
        {"Hero Mage.m1", kElementFire, 10, "Uncommon Wood Staff {castSpell=Fire_Arrow:10}"},
        {"Hero Mage.m1", kElementAir, 11, "Uncommon Wood Staff {castSpell=Fire_Arrow:20}"},
        {"Hero Mage.f1", kElementWater, 10, "Wood Staff {castSpell=Fire_Arrow:10}"},
        {"Hero Mage.f1", kElementFire, 15, "Wood Staff {castSpell=Fire_Arrow:20}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hero << " skill " << c.skill << " level " << c.level);
        Human hero(f.world, CLocation(), c.hero);
        // A weapon already in hand shows that the new one replaces it instead of sending it to the
        // bag.
        hero.PutOn(std::make_unique<Weapon>(f.world, "Iron Axe"));
        hero.GiveStartingEquipment(c.skill, c.level);
        const Weapon expected(f.world, c.weapon);
        // Matching against a weapon whose text was not recognised would prove nothing.
        ASSERT_NE(expected.typeId, 0);
        // The cast gives null for an empty hand as well as for an item that is not a weapon.
        const auto* held = dynamic_cast<const Weapon*>(hero.weapon.get());
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->typeId, expected.typeId);
        EXPECT_EQ(held->effects.Count(), expected.effects.Count());
        EXPECT_EQ(held->Price(), expected.Price());
        EXPECT_TRUE(hero.bag->IsEmpty()) << "the weapon held before is gone";
        // The chosen skill gets exactly the level and its threshold experience, 1593 for level 10,
        // and the others are 0. For a mage the same slots hold the elements.
        for (int i = kSkillBlade; i <= kSkillShooting; ++i) {
            const short own = i == c.skill ? static_cast<short>(c.level) : short{0};
            EXPECT_EQ(hero.baseDamage.skills[static_cast<size_t>(i)], own) << i;
            EXPECT_EQ(hero.skillExperience[static_cast<size_t>(i)], SkillExperience(own)) << i;
        }
    }
    // A fighter's skill outside 1..5 has no weapon.
    Human hero(f.world, CLocation(), "Hero.m1");
    hero.GiveStartingEquipment(0, 10);
    EXPECT_EQ(hero.weapon, nullptr);
    EXPECT_TRUE(f.console.lines.empty());
}

// The loot is the generator's random item of the human's price range, in the bag.
TEST_F(Humans, LootIsOneRandomItemUpToTheWorth) {
    // The floor is a tenth of the worth once that is above 1000: 1001 / 10 gives 100, while 1000
    // itself starts from 0. A worth of 5 leaves the range 0 to 5, too narrow for an item.
    struct Case {
        int worth;
        int floor; // -1: no item (a range narrower than 10)
    } cases[] = {{5000, 500}, {1001, 100}, {1000, 0}, {5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worth);
        Human h(f.world, CLocation(), "Militia", {.noEquipment = true});
        // Replaces the value worked out at construction, since RollLoot takes its price range from
        // here.
        h.value = c.worth;
        f.world.Rng().Seed(7);
        h.RollLoot();
        if (c.floor < 0) {
            EXPECT_TRUE(h.bag->IsEmpty());
            continue;
        }
        // The same seed makes the reference item repeat the draws of RollLoot. An extra random
        // number drawn in RollLoot before the item would break the match.
        f.world.Rng().Seed(7);
        const std::unique_ptr<Item> expected = MakeRandomItem(f.world, c.floor, c.worth);
        ASSERT_NE(expected, nullptr);
        ASSERT_EQ(h.bag->Count(), 1);
        const Item* loot = h.bag->Head();
        EXPECT_EQ(loot->typeId, expected->typeId);
        EXPECT_EQ(loot->Price(), expected->Price());
        EXPECT_EQ(loot->effects.Count(), expected->effects.Count());
    }
    EXPECT_TRUE(f.console.lines.empty());
}

TEST(Diary, CountsKillsOfEachKindUpTo17) {
    TablesWorld f;
    // Must come before the player is built, because a diary takes its size from the units table at
    // construction.
    f.tables.units.Resize(80);
    Player player(f.world);
    Diary& diary = *player.diary;
    ASSERT_EQ(diary.kills.size(), 80u);
    Unit wolf(f.world);
    wolf.kind = 70;
    for (int kill = 1; kill <= 20; ++kill)
        diary.RecordKill(wolf);
    EXPECT_EQ(diary.kills[70], 17u);
    // The seconds drop by one with each kill, also for the three after the count has stopped at
    // 17.
    EXPECT_EQ(diary.seconds[70], 1024 - 20);
    // Every second kill tells the owner's client, up to the 16th.
    EXPECT_EQ(f.notifier.calls, std::vector<std::string>(8, "SendKnowledge"));

    // With no owner there is no client to tell, and recording must still work.
    Diary heroDiary(f.world, nullptr);
    heroDiary.seconds[5] = 1;
    Unit rat(f.world);
    rat.kind = 5;
    for (int kill = 0; kill < 3; ++kill)
        heroDiary.RecordKill(rat);
    EXPECT_EQ(heroDiary.kills[5], 3u);
    EXPECT_EQ(heroDiary.seconds[5], 0) << "stops at 0";
    EXPECT_EQ(f.notifier.calls.size(), 8u) << "a hero's diary tells nobody";

    // Humans of kind 64 and above, and kinds past the units table, are not recorded.
    Humanoid beyond(f.world);
    // Both kinds lie inside the 80 rows, so it is the limit for humans that keeps them out, not
    // the table's size.
    for (BYTE kind : {BYTE{64}, BYTE{79}}) {
        beyond.kind = kind;
        diary.RecordKill(beyond);
        EXPECT_EQ(diary.kills[kind], 0u) << int{kind};
    }
    // Shrinks the table for the next diary only; the first one keeps its 80 entries.
    f.tables.units.Resize(60);
    Diary small(f.world, &player);
    // Under the human limit of 64 but past the 60 rows, so here the size alone must stop it.
    beyond.kind = 63;
    small.RecordKill(beyond);
    wolf.kind = 70;
    small.RecordKill(wolf);
    // Comparing the whole vector checks its length as well as that no entry was touched.
    EXPECT_EQ(small.kills, std::vector<DWORD>(60, 0));

    const Diary copy(diary);
    EXPECT_EQ(copy.kills, diary.kills);
    EXPECT_EQ(copy.seconds, diary.seconds);
    EXPECT_EQ(copy.owner, &player);
}

// The death is set up by hand, with the last attacker and the dead action code in place before the
// units act. The pass of ActAll then credits the attacker's player, and the victim's own diary
// stays at 0.
TEST(Diary, TheKillersSideRecordsTheKill) {
    TablesWorld f;
    // Gives the diaries of both players a slot for kind 66, so it comes before the sides are made.
    f.tables.units.Resize(80);
    Side killers(f.world, 1, 0, {5});
    Side victims(f.world, 2, 1, {6});
    killers.units[0]->typeCode = 33;
    ScriptedUnit* victim = victims.units[0];
    victim->kind = 66;
    victim->lastAttacker = killers.units[0];
    victim->actionCode = kActionDead;
    f.world.LiveUnits().ActAll(f.world.Corpses());
    EXPECT_EQ(killers.player->diary->kills[66], 1u);
    EXPECT_EQ(victims.player->diary->kills[66], 0u);
}
