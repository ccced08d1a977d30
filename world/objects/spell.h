// Spell: one spell a unit knows (in its Spellbook) or a weapon or scroll carries; its values
// (level, damage range, duration) come from its row of the Spells table and a skill.
// Spellbook: a unit's spells by spell id.
//
// Here: the data, the values and the book. Casting (launch, cast, the effects a spell makes)
// comes with the spells' rules.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"
#include "world/objects/worldobject.h"

class SpellLine;
class Unit;

// Spell ids the world's rules name.
enum SpellId : int {
    kSpellFireArrow = 1,
    kSpellFireBall = 2,
    kSpellWallOfFire = 3,
    kSpellFreezingCloud = 7,
    kSpellPoisonCloud = 8,
    kSpellDrainLife = 11,
    kSpellLight = 12,
    kSpellLightning = 13,
    kSpellPrismaticSpray = 14,
    kSpellInvisibility = 15,
    kSpellDarkness = 17,
    kSpellWallOfEarth = 19,
    kSpellStoneCurse = 20,
    kSpellBless = 23,
    kSpellTeleport = 26,
    kSpellCurse = 27,
};

class Spell : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    // For a class's factory: id 0, no row.
    Spell() = default;
    // The spell of the id, from its row (Load).
    Spell(World& world, int spellId);
    // The first row from 1 of that name gives the id; none leaves id 0 and says so on the
    // console.
    Spell(World& world, std::string_view name);
    ~Spell() override { DropReferences(); }

    // Row, mana cost, level and friendly flag from the Spells table; an id without a row says
    // so on the console and leaves the spell without one.
    void Load();
    // Level, damage range and duration for a casting skill of 0..255.
    void SetSkill(int skill);
    // The caster's skill in the spell's school + its mind - 30, held to 0..100.
    void SetSkillFromCaster(const Unit& caster);
    // The same from the two values.
    void SetSkillFromValues(int skill, int mind);

    // The caster skill that drives the spell: 1 fire .. 5 astral; 0 without a row.
    int School() const;
    // The projectile follows a unit.
    bool IsTargetKind1() const;
    // The spell is aimed at a unit when ordered.
    bool IsTargetKind2() const;

    const SpellLine* staticRow = nullptr;
    BYTE spellId = 0;
    BYTE level = 1;
    BYTE friendly = 0;
    short manaCost = 0;
    BYTE damageMin = 0;
    BYTE damageSpan = 0;
    // In 16ths of a time unit.
    WORD duration = 0;

private:
    int Column(int column) const;
};

class Spellbook : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Spellbook() = default;
    explicit Spellbook(World& world) : WorldObject(world) {}
    // Deletes every spell.
    ~Spellbook() override;

    // Stores the spell at the index (growing the book), deleting one that was there. A
    // negative index is refused (the spell is deleted).
    void SetSpell(int index, std::unique_ptr<Spell> spell);
    // Deletes the spell at the index.
    void RemoveSpell(int index);
    // The spell at the index, made current; null (the current index kept) when the slot is
    // empty or outside the book.
    Spell* SelectSpell(int index);
    // The spell at the index, or null.
    Spell* At(int index) const;
    int SlotCount() const { return static_cast<int>(m_spells.size()); }
    int Current() const { return m_current; }
    // Each spell from index 1 takes its values from the caster's skills.
    void UpdateSkills(const Unit& caster);
    // Bit i for every index i from 1 (below 32) that holds a spell.
    DWORD SpellMask() const;

private:
    std::vector<std::unique_ptr<Spell>> m_spells;
    int m_current = 0;
};
