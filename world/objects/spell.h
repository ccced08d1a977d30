// Spell: one spell a unit knows (in its Spellbook) or a weapon or scroll carries; its values
// (level, damage range, duration) come from its row of the Spells table and a skill.
// Spellbook: a unit's spells by spell id.
//
// Casting (spellcast.cpp): the launch, each spell's rule, and the effect a cast hands to the
// world's spell delivery.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"
#include "world/objects/worldobject.h"

class CLocation;
class SpellLine;
class Token;
class World;
class Unit;

// Spell ids the world's rules name.
enum SpellId : int {
    kSpellFireArrow = 1,
    kSpellFireBall = 2,
    kSpellWallOfFire = 3,
    kSpellFireSacrifice = 4,
    kSpellProtectionFromFire = 5,
    kSpellHeal = 6,
    kSpellFreezingCloud = 7,
    kSpellPoisonCloud = 8,
    kSpellAcidStream = 9,
    kSpellProtectionFromWater = 10,
    kSpellDrainLife = 11,
    kSpellLight = 12,
    kSpellLightning = 13,
    kSpellPrismaticSpray = 14,
    kSpellInvisibility = 15,
    kSpellProtectionFromAir = 16,
    kSpellDarkness = 17,
    kSpellShield = 18,
    kSpellWallOfEarth = 19,
    kSpellStoneCurse = 20,
    kSpellMeteorStorm = 21,
    kSpellProtectionFromEarth = 22,
    kSpellBless = 23,
    kSpellHaste = 24,
    kSpellControlSpirit = 25,
    kSpellTeleport = 26,
    kSpellCurse = 27,
    kSpellSlow = 28,
    kSpellCount = 29,
};

// Whether the world's Spells table has a row for the id (ids from saves, effect texts and
// masks are checked with it).
bool IsKnownSpell(const World& world, int spellId);

class Spell : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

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

    // Values the client's texts show for a skill s; 0 for other spells.
    // Prismatic spray: s / 20 + 2 rays, at most 7.
    int PrismaticRayCount(int s) const;
    // Bless and curse: s x 4 / 5 + 20.
    int BlessAmount(int s) const;
    int CurseAmount(int s) const;
    // The four protections: s / 2.
    int ProtectionAmount(int s) const;
    // Shield: s / 10 + 3.
    int ShieldAmount(int s) const;
    // Light and darkness: -(s / 30) - 1.
    int LightChange(int s) const;
    // Haste s / 15 + 1; slow and freezing cloud -(s / 15) - 1; the remainder s mod 15 goes
    // into *rest when given.
    int SpeedChange(int s, int* rest = nullptr) const;

    // Whether the spell may act on the token: always.
    bool CanAffect(const Token& token) const;

    // Casting (spellcast.cpp): the launch when a cast starts, the cast when it lands.
    // A mana caster that does not cast from an item pays the mana cost (false, with nothing
    // paid, when its mana is below it); casting at another ends the caster's invisibility;
    // the clients see the projectile, or prismatic spray's rays are cast at once.
    bool Launch(Unit& caster, Unit* target, int x, int y);
    // The spell acts at the target unit, or at cell (x, y) without one, with the skill of the
    // cast (the caster's, or the power of the item in use): a book caster is awarded for the
    // cast, then the spell's own rule acts at once or makes its effect, which goes to the
    // world's spell delivery.
    void Cast(Unit& caster, Unit* target, int x, int y);
    // Cast at the target unit, or at cell (x, y) when there is none (a unit gone since the
    // launch); prismatic spray's rays were cast at the launch.
    void CastOnHit(Unit& caster, Unit* target, int x, int y);
    // Up to PrismaticRayCount of the cast's skill units round the target, picked by the AI,
    // are hit: the clients see the hits and the spell is cast at each.
    void CastPrismaticRays(Unit& caster, Unit& target);
    // The recovery a cast adds to the caster's.
    int RecoveryTime() const;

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
    // The skill a cast acts with: the power of the item in use (at most 255, the skill's
    // byte), or the caster's.
    int CastSkill(const Unit& caster) const;
    // Raises a ghost from the corpse at the location (control_spirit).
    void RaiseGhost(Unit& caster, const CLocation& at);
};

class Spellbook : public WorldObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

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
