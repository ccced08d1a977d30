// A unit's records, state and what it holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "tests/world/worldfakes.h"
#include "world/core/prefetch.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

using world_test::WorldFixture;

// A unit made from the world alone has no template row, so its fields hold the constructor's
// fallback values. They are spelled out as numbers because later tests build on them: a speed
// change of 4 ends at 14 and a capacity change of 50 at 350, so a new default shifts those results
// too.
TEST(Unit, AUnitOfNoKindHasTheDefaults) {
    WorldFixture f;
    const Unit unit(f.world);
    EXPECT_EQ(unit.typeCode, 0);
    EXPECT_EQ(unit.staticRow, nullptr);
    // Vision is kept in 256ths, so the default of 5 is stored as 1280. A modifier has to use the
    // same scale: adding 256, as a later test does, lengthens it by one.
    EXPECT_EQ(
        (std::vector<short>{unit.body, unit.reaction, unit.mind, unit.spirit, unit.speed,
                            unit.capacity, unit.hitPoints, unit.maxHitPoints, unit.hitPointPeriod,
                            unit.mana, unit.maxMana, unit.manaPeriod, unit.vision}),
        (std::vector<short>{30, 30, 20, 20, 10, 300, 30, 30, 100, 0, 0, 50, 5 * 256}));
    EXPECT_EQ((std::vector<int>{unit.size, unit.moveKind, unit.level, unit.ready, unit.reach,
                                unit.preparationTime, unit.recoveryTime, unit.orderCode,
                                unit.actionCode, unit.actionPhase, unit.flags}),
              (std::vector<int>{1, 1, 1, 1, 1, 8, 4, kOrderNew, kActionIdle, kPhaseIdle, 0}));
    // The AI record and the bag exist from construction, while the spellbook stays null until
    // AddSpellbook or a template's spells make one. Code that reads the book has to allow for a
    // unit without it.
    EXPECT_NE(unit.ai, nullptr);
    ASSERT_NE(unit.bag, nullptr);
    EXPECT_TRUE(unit.bag->IsEmpty());
    EXPECT_EQ(unit.spellbook, nullptr);
    EXPECT_EQ(unit.moveState.blockMask, kWalkerBlockMask);
    EXPECT_EQ(unit.moveState.turnRate, 16);
    EXPECT_TRUE(unit.IsUnit());
    EXPECT_FALSE(unit.IsDead());
}

// The walk that makes the units act asks for a unit's first kActBytes ahead of its act: the
// fields every act reads must lie within them.
TEST(Unit, WhatEveryActReadsLiesInItsFirstBytes) {
    WorldFixture f;
    const Unit unit(f.world);
    // Gives the offset just past a field's last byte, because &field + 1 points behind the field.
    // Measuring the end catches a field that begins within the first kActBytes but runs over their
    // edge. Moving one of these fields down in Unit, or growing what stands before them, can make
    // the check fail.
    const auto end = [&unit](const auto& field) {
        return static_cast<std::size_t>(reinterpret_cast<const char*>(&field + 1) -
                                        reinterpret_cast<const char*>(&unit));
    };
    for (const std::size_t e :
         {end(unit.lastAttacker), end(unit.actionCode), end(unit.hitPoints),
          end(unit.activeEffectKinds), end(unit.effects), end(unit.moveState)})
        EXPECT_LE(e, Unit::kActBytes);
    // The AI record's flag and the first lines of its state.
    EXPECT_LE(reinterpret_cast<const char*>(&unit.ai) - reinterpret_cast<const char*>(&unit) +
                  2 * static_cast<std::ptrdiff_t>(kCacheLine),
              static_cast<std::ptrdiff_t>(Unit::kActBytes));
}

// Add treats its fields in three ways. Attack, minimums and spans are summed, the skills and the
// physical kind of the receiving record stay, and the magic element comes from the record that is
// added.
TEST(UnitRecords, DamageAddsRangesAndTakesTheElement) {
    DamageRecord a;
    a.attack = 10;
    a.skills = {1, 2, 3, 4, 5, 6};
    a.physicalMin = 250;
    a.physicalSpan = 3;
    a.physicalKind = 2;
    a.secondMin = 1;
    a.magicMin = 4;
    a.magicElement = kElementFire;
    DamageRecord b;
    b.attack = -3;
    b.skills = {9, 9, 9, 9, 9, 9};
    b.physicalMin = 10;
    b.physicalSpan = 2;
    b.physicalKind = 5;
    b.secondSpan = 7;
    b.magicMin = 1;
    b.magicSpan = 6;
    b.magicElement = kElementAstral;
    a.Add(b);
    // Attack is signed, so a record can lower it: 10 + -3 = 7. The minimum is a byte, and 250 + 10
    // = 260 is cut to 255; wrapping would have left 4.
    EXPECT_EQ(a.attack, 7);
    EXPECT_EQ(a.skills, (std::array<short, kSkillCount>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(a.physicalMin, 255) << "bytes stop at their limit";
    EXPECT_EQ(a.physicalSpan, 5);
    EXPECT_EQ(a.physicalKind, 2);
    EXPECT_EQ(a.secondMin, 1);
    EXPECT_EQ(a.secondSpan, 7);
    EXPECT_EQ(a.magicMin, 5);
    EXPECT_EQ(a.magicSpan, 6);
    EXPECT_EQ(a.magicElement, kElementAstral);
}

// The values are chosen so that no sum reaches a limit: the largest protection is 200 + 50 = 250.
// That is what lets Subtract bring back the exact base, as equipment put on and taken off would
// need.
TEST(UnitRecords, DefenceAddsAndSubtractsEveryField) {
    DefenceRecord base;
    base.defence = 20;
    base.absorption = 3;
    base.resistances = {0, 10, 20, 30, 40, 50};
    base.protections = {0, 5, 5, 5, 5, 200};
    DefenceRecord armour;
    armour.defence = 7;
    armour.absorption = 2;
    // Resistances are signed shorts and may go below zero, unlike the protections: 50 + -60 = -10.
    armour.resistances = {1, 2, 3, 4, 5, -60};
    armour.protections = {1, 1, 1, 1, 1, 50};
    DefenceRecord sum = base;
    sum.Add(armour);
    EXPECT_EQ(sum.defence, 27);
    EXPECT_EQ(sum.absorption, 5);
    EXPECT_EQ(sum.resistances, (std::array<short, kSkillCount>{1, 12, 23, 34, 45, -10}));
    EXPECT_EQ(sum.protections, (std::array<BYTE, kSkillCount>{1, 6, 6, 6, 6, 250}));
    sum.Subtract(armour);
    EXPECT_EQ(sum, base);

    // Protections are bytes: they stop at 0 and 255 instead of wrapping.
    DefenceRecord edge;
    edge.protections = {0, 250, 0, 0, 0, 0};
    DefenceRecord step;
    step.protections = {0, 10, 0, 0, 0, 0};
    edge.Add(step);
    EXPECT_EQ(edge.protections[1], 255);
    // Here 3 - 10 would be -7 and stops at 0. Once a limit has cut a value, Add and Subtract no
    // longer undo each other: 250 becomes 255 with the step added, and taking 10 off again would
    // give 245.
    edge.protections[1] = 3;
    edge.Subtract(step);
    EXPECT_EQ(edge.protections[1], 0);
}

TEST(Unit, ModifiersAddToTheUnitAndARecordSetsIt) {
    WorldFixture f;
    Unit unit(f.world);
    unit.damage.physicalMin = 2;
    unit.damage.physicalKind = 1;
    unit.defence.defence = 10;
    ModifierRecord& m = unit.modifiers;
    m.speed = 4;
    m.capacity = 50;
    m.maxHitPoints = 12;
    m.maxMana = 20;
    m.vision = 256;
    m.damage.attack = 5;
    m.damage.physicalMin = 3;
    m.damage.magicSpan = 4;
    m.damage.magicElement = kElementWater;
    m.defence.defence = 6;
    m.defence.protections[3] = 15;
    // ApplyModifiers adds the record onto what the unit already has: speed 10 + 4 = 14, hit points
    // 30 + 12 = 42, defence 10 + 6 = 16. The record itself is left as it was, which the check of
    // m.speed at the end confirms.
    unit.ApplyModifiers();
    EXPECT_EQ(unit.speed, 14);
    EXPECT_EQ(unit.capacity, 350);
    EXPECT_EQ(unit.maxHitPoints, 42);
    EXPECT_EQ(unit.maxMana, 20);
    EXPECT_EQ(unit.vision, 6 * 256);
    EXPECT_EQ(unit.damage.attack, 5);
    EXPECT_EQ(unit.damage.physicalMin, 5);
    EXPECT_EQ(unit.damage.physicalKind, 1);
    EXPECT_EQ(unit.damage.magicSpan, 4);
    EXPECT_EQ(unit.damage.magicElement, kElementWater);
    EXPECT_EQ(unit.defence.defence, 16);
    EXPECT_EQ(unit.defence.protections[3], 15);
    EXPECT_EQ(m.speed, 4);

    // A change that makes the speed negative is dropped from the record.
    Unit slow(f.world);
    // The default speed of 10 falls to -5. The unit keeps that negative speed, and the change in
    // the record becomes 0, so the two no longer tell the same story after the call.
    slow.modifiers.speed = -15;
    slow.ApplyModifiers();
    EXPECT_EQ(slow.speed, -5);
    EXPECT_EQ(slow.modifiers.speed, 0);

    Unit copy(f.world);
    // SetBaseFromRecord overwrites instead of adding: the speed becomes 4 and not 10 + 4, and
    // vision 256 and not 5 * 256 + 256.
    copy.SetBaseFromRecord(unit.modifiers);
    EXPECT_EQ(copy.speed, 4);
    EXPECT_EQ(copy.capacity, 50);
    EXPECT_EQ(copy.maxHitPoints, 12);
    EXPECT_EQ(copy.maxMana, 20);
    EXPECT_EQ(copy.vision, 256);
    EXPECT_EQ(copy.damage, unit.modifiers.damage);
    EXPECT_EQ(copy.defence, unit.modifiers.defence);
}

// With an owner, the reserve is his percentage of the maximum mana, rounded down: 40 * 95 / 100 =
// 38, and 41 * 50 / 100 = 20.5 gives 20. Without an owner the whole maximum is the reserve,
// whatever the percentage in the row says.
TEST(Unit, TheManaReserveFollowsTheOwner) {
    struct Case {
        bool owned;
        int percent;
        short maxMana, reserve;
    } cases[] = {{true, 95, 40, 38}, {true, 50, 41, 20}, {false, 95, 40, 40}, {true, 0, 40, 0}};
    for (const Case& c : cases) {
        WorldFixture f;
        Player owner(f.world);
        owner.manaReservePercent = c.percent;
        Unit unit(f.world, CLocation(), c.owned ? &owner : nullptr);
        unit.maxMana = c.maxMana;
        // The reserve is a derived value: after maxMana is written directly, Recalc brings it up
        // to date.
        unit.Recalc();
        EXPECT_EQ(unit.manaReserve, c.reserve) << c.owned << " " << c.percent;
    }
    WorldFixture f;
    Unit unit(f.world);
    unit.maxMana = 30;
    // The hundreds are written to the modifier record, from which ApplyModifiers takes its values.
    // The call also refreshes the mana reserve: it ends at 30, the full maximum of a unit without
    // owner, though Recalc is not called here.
    unit.ResetResistances();
    EXPECT_EQ(unit.modifiers.defence.resistances,
              (std::array<short, kSkillCount>{100, 100, 100, 100, 100, 100}));
    EXPECT_EQ(unit.modifiers.defence.protections,
              (std::array<BYTE, kSkillCount>{100, 100, 100, 100, 100, 100}));
    EXPECT_EQ(unit.manaReserve, 30);
}

// A victim counts as killed from -1 hit points down; at exactly 0 it is fallen but not yet a kill.
// The experience of 25 is granted in all four cases, even without a victim, and the owner's tally
// moves together with the unit's own.
TEST(Unit, ExperienceCountsKillsOfDeadVictimsOnly) {
    struct Case {
        bool victim;
        short victimHitPoints;
        int kills;
    } cases[] = {{true, -1, 1}, {true, 0, 0}, {true, 5, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        WorldFixture f;
        Player owner(f.world);
        Unit unit(f.world, CLocation(), &owner);
        Unit victim(f.world);
        victim.hitPoints = c.victimHitPoints;
        unit.AddExperience(25, c.victim ? &victim : nullptr, 3);
        EXPECT_EQ(unit.experience, 25);
        EXPECT_EQ(unit.killCount, c.kills) << c.victimHitPoints;
        EXPECT_EQ(owner.nonHumanKills, c.kills) << c.victimHitPoints;
    }
}

TEST(Unit, EffectKindsAndEffectsBySpell) {
    WorldFixture f;
    Unit unit(f.world);
    // The mask holds one bit for each kind, 15 and 23 here. Kind 40 lies beyond 32 bits, where
    // shifting a 32-bit value is undefined in C++, so it has to be answered with false and not
    // through the shift.
    unit.activeEffectKinds = (1u << 15) | (1u << 23);
    EXPECT_TRUE(unit.HasEffectKind(15));
    EXPECT_TRUE(unit.HasEffectKind(23));
    EXPECT_FALSE(unit.HasEffectKind(27));
    EXPECT_FALSE(unit.HasEffectKind(40));
    for (BYTE spell : {23, 27, 23}) {
        auto effect = std::make_unique<Effect>(f.world);
        effect->kind = spell;
        unit.effects.Add(std::move(effect));
    }
    // The search goes through the effect list and ignores the mask: 27 is found though its bit is
    // clear, and 15 is not though its bit is set. With two effects of spell 23, the one at the
    // head of the list is returned.
    EXPECT_EQ(unit.FindEffectBySpell(27)->kind, 27);
    EXPECT_EQ(unit.FindEffectBySpell(23), unit.effects.Head());
    EXPECT_EQ(unit.FindEffectBySpell(15), nullptr);

    f.world.subStepCounter = 500;
    unit.actionEndStamp = 419;
    EXPECT_EQ(unit.TicksSinceStamp(), 81);
}

// The mana caster flag depends on maxMana at the moment of the call, so the maximum has to be set
// first. A second call keeps the existing book, and with it the spells and the pointers to them.
TEST(Unit, ASpellbookIsAddedOnce) {
    struct Case {
        short maxMana;
        BYTE flags;
    } cases[] = {{0, kUnitHasSpellbook}, {25, kUnitHasSpellbook | kUnitManaCaster}};
    for (const Case& c : cases) {
        WorldFixture f;
        Unit unit(f.world);
        unit.maxMana = c.maxMana;
        unit.AddSpellbook();
        ASSERT_NE(unit.spellbook, nullptr);
        EXPECT_EQ(unit.flags, c.flags);
        const Spellbook* book = unit.spellbook.get();
        unit.AddSpellbook();
        EXPECT_EQ(unit.spellbook.get(), book);
    }
}

TEST(Unit, EquipmentTakesItsHandAndGivesBackWhatWasThere) {
    WorldFixture f;
    Unit unit(f.world);
    auto first = std::make_unique<Weapon>(f.world);
    // A Ref does not own the item. It still finds it after the unique_ptr has moved on, and reads
    // null once the item is deleted, which the tests below use to tell who deleted what.
    const Ref<Item> firstRef(first.get());
    unit.PutOnToBag(std::move(first));
    EXPECT_EQ(unit.weapon.get(), firstRef.Get());
    EXPECT_TRUE(unit.bag->IsEmpty());

    auto second = std::make_unique<Weapon>(f.world);
    second->weight = 4;
    second->typeId = MakeItemTypeId(0, kItemClassWeapon, 0, 1);
    Item* secondRaw = second.get();
    // PutOn hands the displaced weapon to the caller, who then owns it. PutOnToBag builds on the
    // same exchange but stores what comes back in the bag.
    std::unique_ptr<Item> back = unit.PutOn(std::move(second));
    EXPECT_EQ(back.get(), firstRef.Get());
    EXPECT_EQ(unit.weapon.get(), secondRaw);

    unit.PutOnToBag(std::move(back));
    EXPECT_EQ(unit.weapon.get(), firstRef.Get());
    EXPECT_EQ(unit.bag->Head(), secondRaw) << "the displaced weapon goes into the bag";
    EXPECT_EQ(unit.bag->totalWeight, 4);
    EXPECT_EQ(unit.PutOn(nullptr), nullptr);

    // A shield of no row is refused, and so goes into the bag too.
    unit.PutOnToBag(std::make_unique<Shield>(f.world));
    EXPECT_EQ(unit.shield, nullptr);
    EXPECT_EQ(unit.bag->Count(), 2);
    EXPECT_EQ(f.console.lines, std::vector<std::string>{"Invalid shield"});
}

// A scroll being read belongs to the unit until the cast ends; whatever else is in use
// (potions and books share the scroll's item class) belongs to its holder.
TEST(Unit, OnlyAScrollInUseIsTheUnitsToDelete) {
    struct Case {
        const char* what;
        BYTE kind;
        bool held; // the unit takes it
    } cases[] = {{"scroll", kItemScroll, true},
                 {"potion", kItemPotion, false},
                 {"book", kItemBook, false},
                 {"other", kItemOther, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldFixture f;
        auto item = std::make_unique<Item>(f.world);
        item->itemKind = c.kind;
        // All four items share one type id, so itemKind alone decides whether the unit takes them.
        item->typeId = MakeItemTypeId(0, kItemClassNamed, 0, 3);
        auto spell = std::make_unique<Spell>();
        const Ref<Item> itemRef(item.get());
        const Ref<Spell> spellRef(spell.get());
        auto unit = std::make_unique<Unit>(f.world);
        // UseScroll returns null when the unit takes the item and the item itself when it refuses,
        // so ownership is never in doubt. The spell is handed over in either case and is gone by
        // the end, even when the item comes back.
        std::unique_ptr<Item> back = unit->UseScroll(std::move(item), std::move(spell));
        EXPECT_EQ(back == nullptr, c.held);
        EXPECT_EQ(unit->ScrollInUse() == itemRef.Get(), c.held);
        EXPECT_EQ(unit->itemInUse == itemRef.Get(), c.held);
        unit.reset();
        // Deleting the unit deletes a scroll it reads and nothing that belongs elsewhere.
        EXPECT_EQ(itemRef.Get() == nullptr, c.held);
        EXPECT_EQ(spellRef.Get(), nullptr);
    }
}

TEST(Unit, WeaponsInUseStayWithTheirHolder) {
    WorldFixture f;
    auto weapon = std::make_unique<Weapon>(f.world);
    weapon->spell = std::make_unique<Spell>();
    const Ref<Spell> spellRef(weapon->spell.get());
    const Ref<Item> weaponRef(weapon.get());
    Unit reader(f.world);
    reader.PutOn(std::move(weapon));
    reader.itemInUse = weaponRef.Get();
    reader.spellInUse = spellRef.Get();
    // EndItemUse drops both references here and deletes neither object, because the weapon is
    // still owned by the hand and its spell by the weapon. Deleting them would leave the reader
    // with dangling owners.
    reader.EndItemUse();
    EXPECT_EQ(reader.itemInUse.Get(), nullptr);
    EXPECT_NE(weaponRef.Get(), nullptr);
    EXPECT_NE(spellRef.Get(), nullptr);

    // A second scroll waits until the first one's cast has ended.
    auto first = std::make_unique<Item>(f.world);
    first->itemKind = kItemScroll;
    auto second = std::make_unique<Item>(f.world);
    second->itemKind = kItemScroll;
    const Ref<Item> firstRef(first.get());
    EXPECT_EQ(reader.UseScroll(std::move(first), nullptr), nullptr);
    Item* secondRaw = second.get();
    // One scroll can be read at a time, so the second comes straight back to the caller. Ending
    // the use then deletes the first, which the unit did own, unlike the weapon above.
    EXPECT_EQ(reader.UseScroll(std::move(second), nullptr).get(), secondRaw);
    reader.EndItemUse();
    EXPECT_EQ(firstRef.Get(), nullptr);
    EXPECT_EQ(reader.ScrollInUse(), nullptr);
}
