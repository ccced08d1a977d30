// Spells' values, the spellbook, and weapons and shields made from item texts, on small
// tables each test fills.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "world/objects/equipment.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

using world_test::SetRow;
using world_test::SetValue;
using world_test::TablesWorld;

namespace {

// Checks what a spell works out from its table row and a skill, how the spellbook files spells by
// id, and what weapons and shields become when made from texts. A test makes its world, fills the
// tables and then builds the objects, in that order, because a constructor looks up its row. An
// object whose row isn't found is still built, with a null row and a line on the console, so the
// tests compare the console as well as the values. SpellRow carries the columns used here, and
// FillSpells copies them into the table.
struct SpellRow {
    int id;
    const char* name;
    int school, baseLevel, manaCost, duration, areaLifetime, minFactor, maxFactor, friendly;
};

// Spells of the ids given, every other row empty.
void FillSpells(CStaticData& tables, std::initializer_list<SpellRow> rows) {
    for (const SpellRow& r : rows) {
        SpellLine& row = SetRow(tables.spells, r.id, r.name, SpellColumn::Count);
        SetValue(row, SpellColumn::School, r.school);
        SetValue(row, SpellColumn::BaseLevel, r.baseLevel);
        SetValue(row, SpellColumn::ManaCost, r.manaCost);
        SetValue(row, SpellColumn::Duration, r.duration);
        SetValue(row, SpellColumn::AreaLifetime, r.areaLifetime);
        SetValue(row, SpellColumn::DamageMinFactor, r.minFactor);
        SetValue(row, SpellColumn::DamageMaxFactor, r.maxFactor);
        SetValue(row, SpellColumn::Friendly, r.friendly);
    }
    // The table has at least 29 rows, ids 0 to 28, whatever ids were given. An id that was left
    // out still lies inside the table, while 40, used below, lies past its end.
    if (tables.spells.Count() < 29)
        tables.spells.Resize(29);
}

} // namespace

TEST(Spell, ValuesFromTheRowAndTheSkill) {
    TablesWorld f;
    FillSpells(f.tables, {
                             {2, "fire_ball", 1, 2, 12, 0, 0, 5, 9, 0},
                             {6, "heal", 2, 1, 8, 0, 0, 5, 10, 1},
                             {15, "invisibility", 3, 3, 20, 20, 0, 0, 0, 1},
                             {18, "shield", 4, 0, 10, 20, 0, 0, 0, 1},
                             {19, "wall_of_earth", 4, 2, 15, 0, 15, 0, 0, 0},
                             {26, "teleport", 5, 1, 30, 0, 0, 0, 0, 0},
                         });
    // damageSpan is the maximum less the minimum. The factors grow by 1 + skill / 30 and lose
    // their fraction: heal at 45 has 5 x 2.5 = 12.5, so 12, and 10 x 2.5 = 25, so a span of 13.
    // Apart from a base level of 0 and teleport, the level is base + skill / 30 in whole steps: 2
    // + 3 for fire_ball at 90.
    struct Case {
        int id, skill;
        BYTE level, damageMin, damageSpan;
        WORD duration;
    } cases[] = {
        // Skill 30 doubles the damage factors: 5 and 9 give minimum 10, span 8.
        {2, 30, 3, 10, 8, 0},
        {2, 0, 2, 5, 4, 0},
        {2, 90, 5, 20, 16, 0},
        {6, 45, 2, 12, 13, 0},
        // Invisibility: 1.05^s x 48, at most 65000.
        {15, 100, 6, 0, 0, 6312},
        {15, 200, 9, 0, 0, 65000},
        // A base level of 0 stays; 1.025^s x 20 x 16.
        {18, 0, 0, 0, 0, 320},
        {18, 60, 0, 0, 0, 1407},
        // A lasting area: lifetime x 16 + s x 16 / 10.
        {19, 25, 2, 0, 0, 280},
        // Teleport gains a level per 3 points of skill.
        {26, 30, 11, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << c.id << " skill " << c.skill);
        Spell spell(f.world, c.id);
        // SetSkill doesn't stop at 100: invisibility at 200 reaches level 3 + 6 = 9, and not 6.
        spell.SetSkill(c.skill);
        EXPECT_EQ(spell.level, c.level);
        EXPECT_EQ(spell.damageMin, c.damageMin);
        EXPECT_EQ(spell.damageSpan, c.damageSpan);
        EXPECT_EQ(spell.duration, c.duration);
    }
    const Spell heal(f.world, 6);
    EXPECT_EQ(heal.manaCost, 8);
    EXPECT_EQ(heal.friendly, 1);
    EXPECT_EQ(heal.School(), 2);
    EXPECT_EQ(heal.staticRow, &f.tables.spells[6]);
    EXPECT_TRUE(f.console.lines.empty());
}

TEST(Spell, NamesAndIdsWithoutARow) {
    TablesWorld f;
    FillSpells(f.tables, {{2, "fire_ball", 1, 2, 12, 0, 0, 5, 9, 0},
                          {7, "fire_ball", 2, 1, 1, 0, 0, 0, 0, 0}});
    EXPECT_EQ(Spell(f.world, "fire_ball").spellId, 2) << "the first row of the name";
    EXPECT_TRUE(f.console.lines.empty());
    // Case counts in a name, so Fire_Ball doesn't find fire_ball and the spell keeps id 0.
    const Spell unknown(f.world, "Fire_Ball");
    EXPECT_EQ(unknown.spellId, 0);
    EXPECT_EQ(unknown.staticRow, nullptr);
    // Id 0 is refused although the table has a row 0. The messages are compared below in the order
    // in which the spells were built.
    const Spell none(f.world, 0);
    const Spell beyond(f.world, 40);
    EXPECT_EQ(beyond.staticRow, nullptr);
    EXPECT_EQ(f.console.lines, (std::vector<std::string>{"Invalind spell Fire_Ball - no such ID",
                                                         "Invalind spell #0 - no such ID",
                                                         "Invalind spell #40 - no such ID"}));
}

TEST(Spell, TheCastersSkillDrivesTheSpell) {
    TablesWorld f;
    FillSpells(f.tables, {{2, "fire_ball", 1, 2, 12, 0, 0, 5, 9, 0}});
    // From base level 2, 50 + 40 - 30 = 60 gives 2 + 60 / 30 = 4. For 100 and 90 the sum is 160,
    // held to 100, so the level is 5; without the limit it would be 7.
    struct Case {
        short fire, mind;
        BYTE level;
    } cases[] = {{50, 40, 4}, {10, 20, 2}, {10, 10, 2}, {100, 90, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fire << " " << c.mind);
        Unit caster(f.world);
        caster.damage.skills[kElementFire] = c.fire;
        caster.mind = c.mind;
        Spell spell(f.world, 2);
        spell.SetSkillFromCaster(caster); // skill + mind - 30, held to 0..100
        EXPECT_EQ(spell.level, c.level);
        // The same from the two values: a weak caster's negative sum is 0, not the maximum.
        Spell fromValues(f.world, 2);
        fromValues.SetSkillFromValues(c.fire, c.mind);
        EXPECT_EQ(fromValues.level, c.level);
    }
}

TEST(Spellbook, SlotsBySpellId) {
    TablesWorld f;
    FillSpells(f.tables, {{2, "fire_ball", 1, 2, 12, 0, 0, 5, 9, 0},
                          {13, "lightning", 3, 2, 10, 0, 0, 4, 10, 0}});
    Spellbook book(f.world);
    EXPECT_EQ(book.SelectSpell(2), nullptr);
    // The higher id goes in first: the slots grow to 13 + 1 = 14, and storing spell 2 afterwards
    // leaves that count alone.
    book.SetSpell(13, std::make_unique<Spell>(f.world, 13));
    book.SetSpell(2, std::make_unique<Spell>(f.world, 2));
    EXPECT_EQ(book.SlotCount(), 14);
    EXPECT_EQ(book.SpellMask(), (1u << 2) | (1u << 13));
    EXPECT_EQ(book.SelectSpell(13)->spellId, 13);
    EXPECT_EQ(book.Current(), 13);
    EXPECT_EQ(book.SelectSpell(5), nullptr);
    EXPECT_EQ(book.SelectSpell(99), nullptr);
    EXPECT_EQ(book.Current(), 13);

    // The book owns the spell and this reference doesn't, so it turns null when SetSpell puts
    // another spell in the slot.
    const Ref<Spell> old(book.At(2));
    book.SetSpell(2, std::make_unique<Spell>(f.world, 2));
    EXPECT_EQ(old.Get(), nullptr) << "a replaced spell is deleted";
    book.RemoveSpell(13);
    EXPECT_EQ(book.At(13), nullptr);
    EXPECT_EQ(book.SpellMask(), 1u << 2);

    Unit caster(f.world);
    caster.damage.skills[kElementFire] = 60;
    caster.mind = 30;
    // 60 + 30 - 30 = 60 lifts spell 2 from level 2 to 4. The emptied slot 13 has to be passed
    // over.
    book.UpdateSkills(caster);
    EXPECT_EQ(book.At(2)->level, 4);
}

TEST(Equipment, WeaponsAndShieldsFromItemTexts) {
    TablesWorld f;
    // Shape factors 2, material factors 1.5: every value of the row x 3.
    for (int i = 0; i < 2; ++i) {
        MaterialLine& shape = SetRow(f.tables.shapes, i, i == 0 ? "" : "Short", 0);
        shape.doubles.fill(i == 0 ? 1.0 : 2.0);
    }
    for (int i = 0; i < 16; ++i)
        SetRow(f.tables.materials, i, i == 3 ? "Bronze" : "", 0).doubles.fill(1.5);
    SetRow(f.tables.weapons, 0, "", ItemColumn::Count);
    ItemLine& sword = SetRow(f.tables.weapons, 1, "Sword", ItemColumn::Count);
    SetValue(sword, ItemColumn::Weight, 3);
    SetValue(sword, ItemColumn::DamageMin, 4);
    SetValue(sword, ItemColumn::DamageMax, 10);
    SetValue(sword, ItemColumn::Attack, 6);
    SetValue(sword, ItemColumn::Defence, 2);
    ItemLine& spear = SetRow(f.tables.weapons, 2, "Spear", ItemColumn::Count);
    SetValue(spear, ItemColumn::Reach, 2);
    SetRow(f.tables.shields, 0, "", ItemColumn::Count);
    ItemLine& buckler = SetRow(f.tables.shields, 1, "Buckler", ItemColumn::Count);
    SetValue(buckler, ItemColumn::Weight, 5);
    SetValue(buckler, ItemColumn::Defence, 3);
    SetValue(buckler, ItemColumn::Absorption, 1);

    // The text names material 3, shape 1 and row 1, the numbers that make up the type id. The
    // {damage=3} part isn't added to the weapon's own damage: the minimum stays at 4 x 3 = 12.
    const Weapon sword1(f.world, "Bronze Short Sword {damage=3}");
    EXPECT_EQ(sword1.staticRow, &f.tables.weapons[1]);
    EXPECT_EQ(sword1.typeId, MakeItemTypeId(3, kItemClassWeapon, 1, 1));
    EXPECT_EQ(sword1.itemKind, kItemWeapon);
    EXPECT_EQ(sword1.damage.physicalMin, 12);
    EXPECT_EQ(sword1.damage.physicalSpan, 18);
    EXPECT_EQ(sword1.damage.attack, 18);
    EXPECT_EQ(sword1.defence.defence, 6);
    EXPECT_EQ(sword1.weight, 9);
    EXPECT_EQ(sword1.magicCapacity, 3);
    EXPECT_EQ(sword1.reachBonus, 1);
    // Reach isn't multiplied, or the spear's 2 x 1.5 would give 3. The sword, whose row is given
    // no reach, still has 1.
    EXPECT_EQ(Weapon(f.world, "Bronze Spear").reachBonus, 2);

    // The shape 0 (no shape word) and the " Shield" word left out of the name.
    const Shield shield(f.world, "Bronze Buckler Shield");
    EXPECT_EQ(shield.typeId, MakeItemTypeId(3, kItemClassShield, 0, 1));
    EXPECT_EQ(shield.itemKind, kItemArmour);
    // With shape factor 1 and material factor 1.5, defence 4.5 is rounded to 5 and weight 7.5 to
    // 8, while absorption 1.5 is cut to 1.
    EXPECT_EQ(shield.defence.defence, 5);
    EXPECT_EQ(shield.defence.absorption, 1) << "truncated, not rounded";
    EXPECT_EQ(shield.weight, 8);
    EXPECT_TRUE(f.console.lines.empty());

    const Weapon club(f.world, "Bronze Club");
    const Shield tower(f.world, "Tower Shield");
    EXPECT_EQ(club.typeId, 0);
    EXPECT_EQ(club.staticRow, nullptr);
    EXPECT_EQ(tower.typeId, 0);
    // Made from numbers instead of a text, a weapon that isn't found ends the same way, and its
    // message carries the last two numbers.
    const Weapon beyond(f.world, 1, 3, 9);
    EXPECT_EQ(beyond.typeId, 0);
    EXPECT_EQ(f.console.lines,
              (std::vector<std::string>{"Invalid weapon Bronze Club - no such ID",
                                        "Invalid shield <Tower Shield> created - discarded.",
                                        "Invalid weapon 3 9 - no such ID"}));
}
