// Units made from the sample game's units table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/equipment.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

using world_test::SampleWorld;

namespace {

using Skills = std::array<short, kSkillCount>;

// Sets bit s for spell s, the layout of SpellMask: Bits({2, 3}) is 4 + 8 = 12. The order of the
// ids does not matter, and an id has to be below 32 to fit the DWORD.
DWORD Bits(std::initializer_list<int> spells) {
    DWORD mask = 0;
    for (int s : spells)
        mask |= DWORD{1} << s;
    return mask;
}

// gtest builds a new fixture object for each test, so a test may overwrite or append rows in its
// world's tables before it creates its units.
class UnitCreation : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to look up
    // rows in tables that were not loaded.
    void SetUp() override { ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin"; }

    // A copy of a template row under another name, at the index (appended when 0).
    UnitLine& CopyRow(const std::string& from, const std::string& name, int index = 0) {
        const int source = f.tables.units.FindByName(from);
        EXPECT_GT(source, 0) << from;
        // Copied by value because Resize may move the rows, which would leave a reference to the
        // source dangling. The reference returned below has the same limit: it holds until the
        // table is resized again.
        const UnitLine copy = f.tables.units[source];
        if (index == 0)
            index = f.tables.units.Count();
        // Resizes only when the index lies past the end, so a smaller index replaces the row that
        // is there.
        if (f.tables.units.Count() <= index)
            f.tables.units.Resize(index + 1);
        UnitLine& row = f.tables.units[index];
        row = copy;
        row.name = name;
        return row;
    }

    SampleWorld f;
};

} // namespace

// Runs one unit through the whole path from row to fields: the row's own columns, the items it
// names, the spells it lists, and what its kind and level add. A skill list such as {30} leaves
// the other five at 0. The block mask follows the move kind: 0x41 for 1, 0x44 for 2 and 0x82 for
// 3.
TEST_F(UnitCreation, TemplatesGiveTheirKindsValues) {
    struct Case {
        const char* name;
        WORD typeCode;
        // In these rows 0x02 comes with a spellbook, 0x06 with a spellbook and a mana pool, and
        // 0x10 with damage that ignores armour.
        BYTE level, size, moveKind, blockMask, flags;
        std::array<BYTE, 2> physical, second, magic;
        bool weapon, shield;
        DWORD spells;
        Skills skills;
        int value;
        short weaponAttack = 0; // the held weapon's, added to the row's
    } cases[] = {
        {"Wolf", 64, 1, 1, 1, 0x41, 0, {2, 3}, {0, 0}, {0, 0}, false, false, 0, {30}, 20},
        // The weapon's damage joins the row's: a bronze short sword adds 4 and 4, attack 9; a
        // steel great axe 11 and 11, attack 11.
        {"Goblin", 67, 1, 1, 1, 0x41, 0, {6, 7}, {0, 0}, {0, 0}, true, true, 0, {30}, 25, 9},
        {"Orc Warrior",
         68,
         2,
         1,
         1,
         0x41,
         0,
         {17, 18},
         {0, 0},
         {0, 0},
         true,
         false,
         0,
         {50},
         120,
         11},
        // Poison is the second range, cold the magic one written negative, AP ignores armour.
        {"Zombie", 73, 1, 1, 1, 0x41, 0, {0, 0}, {3, 4}, {0, 0}, false, false, 0, {25}, 40},
        {"Ghost", 74, 1, 1, 2, 0x44, 0, {0, 0}, {0, 0}, {4, 4}, false, false, 0, {40}, 120},
        {"Ice Wraith", 74, 2, 1, 2, 0x44, 0, {0, 0}, {0, 0}, {7, 6}, false, false, 0, {50}, 250},
        {"Ogre", 77, 1, 2, 1, 0x41, 0x10, {12, 12}, {0, 0}, {0, 0}, false, false, 0, {45}, 350},
        {"Bat", 76, 1, 1, 3, 0x82, 0, {1, 2}, {0, 0}, {0, 0}, false, false, 0, {35}, 15},
        // Spells from the row alone: a spellbook, no mana pool.
        {"Dragon",
         78,
         1,
         2,
         3,
         0x82,
         0x02,
         {15, 15},
         {0, 0},
         {0, 0},
         false,
         false,
         Bits({2, 3}),
         {70},
         3000},
        // The spell-casting kinds: the row's spells and those of their kind and level.
        {"Shaman Adept",
         71,
         2,
         1,
         1,
         0x41,
         0x06,
         {2, 3},
         {0, 0},
         {0, 0},
         false,
         false,
         Bits({1, 6, 2, 3, 13, 11, 27}),
         {25, 50, 60, 50, 0, 20},
         150},
        // Level 4 sets every school to 30 before the kind's skills apply.
        {"Shaman Elder",
         71,
         4,
         1,
         1,
         0x41,
         0x06,
         {3, 4},
         {0, 0},
         {0, 0},
         false,
         false,
         Bits({2, 13, 6, 8, 11, 14, 17, 20}),
         {35, 90, 90, 90, 0, 30},
         600},
        {"Necromancer",
         72,
         1,
         1,
         1,
         0x41,
         0x06,
         {3, 5},
         {0, 0},
         {0, 0},
         false,
         false,
         Bits({11, 27, 25, 2, 8, 14, 17, 20}),
         {40, 99, 99, 99, 20, 0},
         900},
        // The machines of rows 26 and 27; a value column of 0 leaves the worth at 0.
        {"Catapult", 26, 1, 2, 1, 0x41, 0x10, {15, 15}, {0, 0}, {0, 0}, false, false, 0, {30}, 800},
        {"Ballista", 27, 1, 1, 1, 0x41, 0x10, {10, 10}, {0, 0}, {0, 0}, false, false, 0, {45}, 600},
        {"NPC_Watchdog", 64, 3, 1, 1, 0x41, 0, {2, 3}, {0, 0}, {0, 0}, false, false, 0, {30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.console.lines.clear();
        const Unit unit(f.world, CLocation(), c.name);
        // A row's items and spells are created along with the unit, so an empty console means that
        // none of them was turned down.
        EXPECT_EQ(f.console.lines, std::vector<std::string>{});
        ASSERT_NE(unit.staticRow, nullptr);
        EXPECT_EQ(unit.staticRow->name, c.name);
        // The kind is the row's index in the units table, and staticRow points at that same row.
        // Both have to agree, and the pointer relies on the table not being resized while the unit
        // lives.
        EXPECT_EQ(&f.tables.units[unit.kind], unit.staticRow);
        EXPECT_EQ(unit.templateName, c.name);
        EXPECT_EQ(unit.typeCode, c.typeCode);
        EXPECT_EQ(unit.level, c.level);
        EXPECT_EQ(unit.GetSize(), c.size);
        EXPECT_EQ(unit.GetMoveKind(), c.moveKind);
        EXPECT_EQ(unit.moveState.blockMask, c.blockMask);
        EXPECT_EQ(unit.flags, c.flags);
        EXPECT_EQ((std::array<BYTE, 2>{unit.damage.physicalMin, unit.damage.physicalSpan}),
                  c.physical);
        EXPECT_EQ((std::array<BYTE, 2>{unit.damage.secondMin, unit.damage.secondSpan}), c.second);
        EXPECT_EQ((std::array<BYTE, 2>{unit.damage.magicMin, unit.damage.magicSpan}), c.magic);
        // The attack column feeds both the attack and the first skill, but a weapon adds to the
        // attack alone. For the Goblin that gives an attack of 30 + 9 = 39 and a first skill of
        // 30.
        EXPECT_EQ(unit.damage.attack, c.skills[0] + c.weaponAttack);
        EXPECT_EQ(unit.damage.skills, c.skills);
        EXPECT_EQ(unit.weapon != nullptr, c.weapon);
        EXPECT_EQ(unit.shield != nullptr, c.shield);
        EXPECT_TRUE(unit.bag->IsEmpty());
        EXPECT_EQ(unit.spellbook ? unit.spellbook->SpellMask() : 0u, c.spells);
        EXPECT_EQ(unit.value, c.value);
        // A new unit starts full. It has no owner to set a percentage, so its reserve is the whole
        // maximum.
        EXPECT_EQ(unit.hitPoints, unit.maxHitPoints);
        EXPECT_EQ(unit.mana, unit.maxMana);
        EXPECT_EQ(unit.manaReserve, unit.maxMana);
        EXPECT_EQ(unit.orderCode, kOrderNew);
    }
}

TEST_F(UnitCreation, ARowsColumnsReachTheirFields) {
    UnitLine& row = CopyRow("Wolf", "Sketch");
    // The resistance columns stand side by side in the order of the elements, so the distance from
    // fire leads to the water column. Reordering the element constants or the columns on their own
    // would break this.
    world_test::SetValue(row, UnitColumn::ResistFire + (kElementWater - kElementFire), 15);
    // Lands in the last of the six protections, checked below as index 5.
    world_test::SetValue(row, UnitColumn::ProtectShooting, 25);
    world_test::SetValue(row, UnitColumn::AiValue1, 7);
    world_test::SetValue(row, UnitColumn::AiValue2, 8);
    world_test::SetValue(row, UnitColumn::AiValue3, 9);
    world_test::SetValue(row, UnitColumn::TurnRate, 24);
    const Unit unit(f.world, CLocation(), "Sketch");
    // Wolf: 30 40 10 10; 25 hit points, period 100; speed 22; scan 6; defence 10, absorption
    // 0; preparation 6, recovery 3.
    EXPECT_EQ((std::array<short, 4>{unit.body, unit.reaction, unit.mind, unit.spirit}),
              (std::array<short, 4>{30, 40, 10, 10}));
    EXPECT_EQ(unit.maxHitPoints, 25);
    EXPECT_EQ(unit.hitPointPeriod, 100);
    EXPECT_EQ(unit.speed, 22);
    EXPECT_EQ(unit.moveState.turnRate, 24);
    EXPECT_EQ(unit.vision, 6 * 256);
    EXPECT_EQ(unit.defence.defence, 10);
    EXPECT_EQ(unit.defence.absorption, 0);
    EXPECT_EQ(unit.preparationTime, 6);
    EXPECT_EQ(unit.recoveryTime, 3);
    EXPECT_EQ(unit.defence.resistances[kElementWater], 15);
    EXPECT_EQ(unit.defence.protections[5], 25);
    EXPECT_EQ(unit.ai->retreatThreshold, 7);
    EXPECT_EQ(unit.ai->fleeThreshold, 8);
    EXPECT_EQ(unit.ai->detectionRange, 9);
}

// In these columns -1 means that nothing is given, so the field keeps what a unit without a
// template has. Comparing with such a unit, and not with fixed numbers, keeps the test right when
// a default changes.
TEST_F(UnitCreation, AColumnOfMinusOneKeepsTheDefault) {
    UnitLine& row = CopyRow("Wolf", "Blank");
    for (int column : {UnitColumn::Body, UnitColumn::MaxHitPoints, UnitColumn::Speed,
                       UnitColumn::TurnRate, UnitColumn::ScanRange, UnitColumn::Attack,
                       UnitColumn::PreparationTime, UnitColumn::Size, UnitColumn::Value})
        world_test::SetValue(row, column, -1);
    const Unit unit(f.world, CLocation(), "Blank");
    const Unit plain(f.world);
    EXPECT_EQ(unit.body, plain.body);
    EXPECT_EQ(unit.maxHitPoints, plain.maxHitPoints);
    // The hit points are filled from the maximum that is finally in force, here the default one.
    EXPECT_EQ(unit.hitPoints, plain.maxHitPoints);
    EXPECT_EQ(unit.speed, plain.speed);
    EXPECT_EQ(unit.moveState.turnRate, plain.moveState.turnRate);
    EXPECT_EQ(unit.vision, plain.vision);
    // One blank column leaves two fields at 0, since the attack also serves as the first skill.
    EXPECT_EQ(unit.damage.attack, 0);
    EXPECT_EQ(unit.damage.skills[0], 0);
    EXPECT_EQ(unit.preparationTime, plain.preparationTime);
    EXPECT_EQ(unit.size, 1);
    EXPECT_EQ(unit.value, 0);
    EXPECT_EQ(unit.reaction, 40); // a given column still counts
}

// The two columns are a minimum and a maximum, while the record stores a minimum and a span: 3 and
// 8 become 3 and 5. Kind 0 goes to the physical range, 1 to the second and 2 to the magic one.
// Kind 3 is physical too and also sets flag 0x10. With the signs removed, -5 and -9 become 5 and
// 4.
TEST_F(UnitCreation, DamageColumnsByKind) {
    struct Case {
        int min, max, kind;
        std::array<BYTE, 2> physical, second, magic;
        BYTE flags;
    } cases[] = {
        {-5, -9, 2, {0, 0}, {0, 0}, {5, 4}, 0}, // cold, written negative
        {3, 8, 1, {0, 0}, {3, 5}, {0, 0}, 0},
        {3, 8, 0, {3, 5}, {0, 0}, {0, 0}, 0},
        {3, 8, 3, {3, 5}, {0, 0}, {0, 0}, 0x10},
        {-1, 6, 0, {0, 6}, {0, 0}, {0, 0}, 0}, // -1 counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " " << c.max << " kind " << c.kind);
        UnitLine& row = CopyRow("Wolf", "Striker", f.tables.units.Count());
        world_test::SetValue(row, UnitColumn::DamageMin, c.min);
        world_test::SetValue(row, UnitColumn::DamageMax, c.max);
        world_test::SetValue(row, UnitColumn::DamageKind, c.kind);
        const Unit unit(f.world, CLocation(), "Striker");
        EXPECT_EQ((std::array<BYTE, 2>{unit.damage.physicalMin, unit.damage.physicalSpan}),
                  c.physical);
        EXPECT_EQ((std::array<BYTE, 2>{unit.damage.secondMin, unit.damage.secondSpan}), c.second);
        EXPECT_EQ((std::array<BYTE, 2>{unit.damage.magicMin, unit.damage.magicSpan}), c.magic);
        EXPECT_EQ(unit.flags, c.flags);
        // Takes the row away again, so that the table does not hold two rows called Striker and
        // the next case finds its own.
        f.tables.units.Resize(f.tables.units.Count() - 1);
    }
}

// The name has to match exactly, so another case or a trailing space is not found. The row's place
// matters too: at 5, 40 and 62 even a correct name is refused, while copies appended at the end of
// the table are accepted in the other tests.
TEST_F(UnitCreation, OnlyTemplateRowsMatchAndAnythingElseKeepsTheDefaults) {
    CopyRow("Wolf", "Lurker", 5);
    CopyRow("Wolf", "Stray", 40);
    CopyRow("Wolf", "Edge", 62);
    for (const char* name : {"Lurker", "Stray", "Edge", "wolf", "Wolf ", "Nobody"}) {
        SCOPED_TRACE(name);
        f.console.lines.clear();
        world_test::FakeAi ai;
        f.world.SetAi(&ai);
        const Unit unit(f.world, CLocation(), name);
        // The fake AI lives for one round of the loop, so the world has to let go of it before it
        // is destroyed. This also keeps the plain unit below from being recorded.
        f.world.SetAi(nullptr);
        EXPECT_EQ(f.console.lines,
                  std::vector<std::string>{"Invalid unit " + std::string(name) + " created"});
        const Unit plain(f.world);
        EXPECT_EQ(unit.staticRow, nullptr);
        EXPECT_EQ(unit.typeCode, 0);
        EXPECT_EQ(unit.kind, 0);
        EXPECT_EQ(unit.body, plain.body);
        EXPECT_EQ(unit.maxHitPoints, plain.maxHitPoints);
        EXPECT_EQ(unit.speed, plain.speed);
        EXPECT_EQ(unit.damage, plain.damage);
        EXPECT_EQ(unit.value, 0);
        EXPECT_EQ(unit.spellbook, nullptr);
        // The requested name is kept even though no row was found, so a failed unit can still be
        // traced to what was asked for.
        EXPECT_EQ(unit.templateName, name);
        EXPECT_EQ(ai.calls, std::vector<std::string>{}) << "no kind to set up";
    }
}

TEST_F(UnitCreation, ALevelFourKindKnowsEverySchool) {
    // The sub code column becomes the level. Level 4 fills all six skills with 30, yet skill in
    // the schools alone does not bring a spellbook; that takes spells.
    world_test::SetValue(CopyRow("Wolf", "Alpha"), UnitColumn::SubCode, 4);
    const Unit alpha(f.world, CLocation(), "Alpha");
    EXPECT_EQ(alpha.level, 4);
    EXPECT_EQ(alpha.damage.skills, (Skills{30, 30, 30, 30, 30, 30}));
    EXPECT_EQ(alpha.spellbook, nullptr);
}

TEST_F(UnitCreation, SpellsGoToTheBookAndTheirChancesToTheAi) {
    world_test::FakeAi ai;
    f.world.SetAi(&ai);
    const Unit dragon(f.world, CLocation(), "Dragon");
    f.world.SetAi(nullptr);
    EXPECT_EQ(ai.calls, std::vector<std::string>{"SetUpHumanoid 0"});
    ASSERT_NE(dragon.spellbook, nullptr);
    // 50 and 20 percent on the generator's scale.
    EXPECT_EQ(dragon.ai->spells[0].spellId, kSpellFireBall);
    // One percent is 327 on this scale: 50 * 327 = 16350 and 20 * 327 = 6540. The AI's spells fill
    // the slots from the front, and the slot after the last one has the id 0.
    EXPECT_EQ(dragon.ai->spells[0].chance, 16350);
    EXPECT_EQ(dragon.ai->spells[1].spellId, kSpellWallOfFire);
    EXPECT_EQ(dragon.ai->spells[1].chance, 6540);
    EXPECT_EQ(dragon.ai->spells[2].spellId, 0);
    const Spell* fireBall = dragon.spellbook->At(kSpellFireBall);
    ASSERT_NE(fireBall, nullptr);
    EXPECT_EQ(fireBall->spellId, kSpellFireBall);
    // A spell's id is also its index in the spells table.
    EXPECT_EQ(fireBall->staticRow, &f.tables.spells[kSpellFireBall]);
}

TEST_F(UnitCreation, ASpellCastingKindsSpellsTakeItsSkills) {
    const Unit adept(f.world, CLocation(), "Shaman Adept");
    ASSERT_NE(adept.spellbook, nullptr);
    const Spell* fireBall = adept.spellbook->At(kSpellFireBall);
    ASSERT_NE(fireBall, nullptr);
    // Fire 50 + mind 50 - 30 = 70: fire ball (level 2, damage factors 4 and 8) gets level
    // 2 + 70 / 30 and d = 70 / 30 + 1.
    EXPECT_EQ(fireBall->level, 4);
    EXPECT_EQ(fireBall->damageMin, 13);
    EXPECT_EQ(fireBall->damageSpan, 13);
}

TEST_F(UnitCreation, EveryUnitFacesSouthwardHalfAtRandom) {
    // The draw is not scripted, so the test repeats it and checks the limits, which hold for any
    // result. They lie 64 to either side of 128. The target facing equals the facing, so a new
    // unit has no turn to finish.
    for (int i = 0; i < 20; ++i) {
        const Unit unit(f.world, CLocation(), "Wolf");
        EXPECT_GE(unit.moveState.facing, 64);
        EXPECT_LE(unit.moveState.facing, 192);
        EXPECT_EQ(unit.moveState.targetFacing, unit.moveState.facing);
    }
}

TEST_F(UnitCreation, ItemsOfTheSampleTemplatesAreRealItems) {
    for (const char* name : {"Goblin", "Orc", "Skeleton Warrior", "Goblin Archer"}) {
        SCOPED_TRACE(name);
        f.console.lines.clear();
        const Unit unit(f.world, CLocation(), name);
        EXPECT_EQ(f.console.lines, std::vector<std::string>{});
        ASSERT_NE(unit.weapon, nullptr);
        // The pointer's type alone would not show which class was created, so the runtime class is
        // asked. EXPECT_STREQ compares the text and not the addresses of the names.
        EXPECT_STREQ(unit.weapon->GetRuntimeClass().className, "Weapon");
        EXPECT_EQ(unit.weapon->ItemClassOf(), kItemClassWeapon);
        EXPECT_NE(unit.weapon->staticRow, nullptr);
        // Not all of these templates carry a shield. Where there is one it must have a table row,
        // since PutOn refuses a shield without.
        if (unit.shield) {
            EXPECT_STREQ(unit.shield->GetRuntimeClass().className, "Shield");
            EXPECT_EQ(unit.shield->ItemClassOf(), kItemClassShield);
            EXPECT_NE(unit.shield->staticRow, nullptr);
        }
    }
}
