/*
 * Turns a row of the Spells table and a skill into the numbers a spell acts with, and keeps a
 * unit's spells in a book of slots. A constructor settles the id and calls Load, which keeps the
 * row and takes the values that need no skill; SetSkill then works out level, damage and duration
 * from that row. Column reads 0 without a row, so a spell that failed to load computes with zeros
 * instead of following a null pointer. The book passes a caster's skills on to its spells through
 * UpdateSkills.
 */
#include "world/objects/spell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Spell::Class = RuntimeClassOf<Spell, WorldObject>("Spell");
const CRuntimeClass Spellbook::Class = RuntimeClassOf<Spellbook, WorldObject>("Spellbook");

namespace {

// A floating-point value truncated toward zero and held to 0..limit.
int TruncateTo(double v, int limit) {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(v > 0))
        return 0;
    // The limit is tested before the cast because converting a double outside int's range is
    // undefined.
    return v >= limit ? limit : static_cast<int>(v);
}

} // namespace

bool IsKnownSpell(const World& world, int spellId) {
    return spellId > 0 && world.Tables().spells.At(spellId) != nullptr;
}

Spell::Spell(World& world, int id) : WorldObject(world) {
    // The range is checked before the id is narrowed to a byte; otherwise 257 would load as spell
    // 1. A refused id leaves spellId 0 and no row.
    if (id < 0 || id > 0xFF) {
        world.Console().Post("Invalind spell #" + std::to_string(id) + " - no such ID");
        return;
    }
    spellId = static_cast<BYTE>(id);
    Load();
}

Spell::Spell(World& world, std::string_view name) : WorldObject(world) {
    const StaticTable<SpellLine>& spells = world.Tables().spells;
    for (int i = 1; i < spells.Count(); ++i) {
        if (spells[i].name == name) {
            spellId = static_cast<BYTE>(i);
            Load();
            return;
        }
    }
    world.Console().Post("Invalind spell " + std::string(name) + " - no such ID");
}

void Spell::Load() {
    // Id 0 counts as no spell and is not looked up. When there is no row, the mana cost, level and
    // friendly flag keep the values they had.
    staticRow = spellId != 0 ? GetWorld().Tables().spells.At(spellId) : nullptr;
    if (!staticRow) {
        GetWorld().Console().Post("Invalind spell #" + std::to_string(spellId) + " - no such ID");
        return;
    }
    manaCost = static_cast<short>(Column(SpellColumn::ManaCost));
    level = static_cast<BYTE>(Column(SpellColumn::BaseLevel));
    friendly = Column(SpellColumn::Friendly) == 1 ? 1 : 0;
}

int Spell::Column(int column) const {
    return staticRow ? staticRow->Value(column) : 0;
}

int Spell::School() const {
    return Column(SpellColumn::School);
}

bool Spell::IsTargetKind1() const {
    return Column(SpellColumn::Targeting) == 1;
}

bool Spell::IsTargetKind2() const {
    return Column(SpellColumn::Targeting) == 2;
}

void Spell::SetSkill(int skill) {
    const int s = std::clamp(skill, 0, 255);
    const int baseLevel = Column(SpellColumn::BaseLevel);
    // Teleport gains levels ten times as fast: skill 90 adds 30 to its base level, but 3 to
    // another spell's. A base level of 0 stays 0 at any skill.
    if (spellId == kSpellTeleport)
        level = static_cast<BYTE>(baseLevel + s / 3);
    else if (baseLevel != 0)
        level = static_cast<BYTE>(baseLevel + s / 30);
    else
        level = static_cast<BYTE>(baseLevel);

    // damageSpan is the width above damageMin, not a maximum, so damageMin has to be set first.
    // With factors 4 and 10, skill 60 gives d = 3, a minimum of 12 and a span of 30 - 12 = 18.
    const double d = s / 30.0 + 1;
    const int minFactor = Column(SpellColumn::DamageMinFactor);
    const int maxFactor = Column(SpellColumn::DamageMaxFactor);
    damageMin = static_cast<BYTE>(minFactor > 0 ? TruncateTo(minFactor * d, 255) : 0);
    damageSpan = static_cast<BYTE>(maxFactor > 0 ? TruncateTo(d * maxFactor - damageMin, 255) : 0);

    const int baseDuration = Column(SpellColumn::Duration);
    const int areaLifetime = Column(SpellColumn::AreaLifetime);
    int ticks = 0;
    // A base duration takes precedence over an area lifetime. Invisibility needs a positive base
    // duration to get here but does not use its size: it starts from 48 at skill 0. An area
    // lifetime of 5 at skill 25 gives 80 + 40 = 120.
    if (baseDuration > 0) {
        ticks = spellId == kSpellInvisibility
                    ? TruncateTo(std::min(std::pow(1.05, s) * 3 * 16, 65000.0), 65535)
                    : TruncateTo(std::pow(1.025, s) * baseDuration * 16, 65535);
    } else if (areaLifetime > 0) {
        ticks = static_cast<int>(
            std::min<std::int64_t>(std::int64_t{areaLifetime} * 16 + s * 16 / 10, 65535));
    }
    duration = static_cast<WORD>(ticks);
}

void Spell::SetSkillFromCaster(const Unit& caster) {
    // A school outside the skill array counts as skill 0, which keeps the index in bounds. Skill
    // 50 with mind 40 gives 60.
    const int school = School();
    const int skill = school >= 0 && school < kSkillCount ? caster.damage.skills[school] : 0;
    SetSkill(std::clamp(skill + caster.mind - 30, 0, 100));
}

void Spell::SetSkillFromValues(int skill, int mind) {
    SetSkill(std::clamp(skill + mind - 30, 0, 100));
}

int Spell::BlessAmount(int s) const {
    return spellId == kSpellBless ? s * 4 / 5 + 20 : 0;
}

int Spell::CurseAmount(int s) const {
    return spellId == kSpellCurse ? s * 4 / 5 + 20 : 0;
}

int Spell::ProtectionAmount(int s) const {
    switch (spellId) {
    case kSpellProtectionFromFire:
    case kSpellProtectionFromWater:
    case kSpellProtectionFromAir:
    case kSpellProtectionFromEarth:
        return s / 2;
    default:
        return 0;
    }
}

int Spell::ShieldAmount(int s) const {
    return spellId == kSpellShield ? s / 10 + 3 : 0;
}

int Spell::LightChange(int s) const {
    return spellId == kSpellLight || spellId == kSpellDarkness ? -(s / 30) - 1 : 0;
}

int Spell::SpeedChange(int s, int* rest) const {
    // Cleared first, so a spell that changes no speed still leaves a defined 0 there. Haste at
    // skill 37 returns 3 and leaves 7.
    if (rest)
        *rest = 0;
    int change = 0;
    if (spellId == kSpellHaste)
        change = s / 15 + 1;
    else if (spellId == kSpellSlow || spellId == kSpellFreezingCloud)
        change = -(s / 15) - 1;
    else
        return 0;
    if (rest)
        *rest = s % 15;
    return change;
}

bool Spell::CanAffect(const Token& /*token*/) const {
    return true;
}

Spellbook::~Spellbook() {
    DropReferences();
    m_spells.clear();
}

void Spellbook::SetSpell(int index, std::unique_ptr<Spell> spell) {
    if (index < 0)
        return;
    // Growing fills the gap with null slots: storing at index 5 in an empty book makes six slots,
    // the first five empty. Code that walks the book must therefore test each slot.
    if (static_cast<size_t>(index) >= m_spells.size())
        m_spells.resize(static_cast<size_t>(index) + 1);
    m_spells[static_cast<size_t>(index)] = std::move(spell);
}

void Spellbook::RemoveSpell(int index) {
    // The slot is emptied, not erased, so the other spells keep their indices. m_current is not
    // touched and may go on naming an empty slot.
    if (index >= 0 && static_cast<size_t>(index) < m_spells.size())
        m_spells[static_cast<size_t>(index)].reset();
}

Spell* Spellbook::At(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_spells.size())
        return nullptr;
    return m_spells[static_cast<size_t>(index)].get();
}

Spell* Spellbook::SelectSpell(int index) {
    Spell* spell = At(index);
    if (spell)
        m_current = index;
    return spell;
}

void Spellbook::UpdateSkills(const Unit& caster) {
    for (size_t i = 1; i < m_spells.size(); ++i)
        if (m_spells[i])
            m_spells[i]->SetSkillFromCaster(caster);
}

DWORD Spellbook::SpellMask() const {
    DWORD mask = 0;
    // The bound of 32 keeps the shift within the width of a DWORD. Spells at indices 1 and 3 give
    // the mask 10.
    for (size_t i = 1; i < m_spells.size() && i < 32; ++i)
        if (m_spells[i])
            mask |= DWORD{1} << i;
    return mask;
}
