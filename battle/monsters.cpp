/*
 * Keeps one process-wide table of optional monster values, where a kind and variant lead to an
 * entry through one range-checked slot number that reading and setting share. Filling the table
 * empties it, walks the world's unit rows, builds a short-lived unit from each row that still
 * needs an entry and copies that unit's values in. Readers get a pointer into the table itself, so
 * clearing or refilling ends the life of what they hold.
 */
#include "battle/monsters.h"

#include <algorithm>
#include <optional>

#include "battle/clientunit.h"
#include "world/objects/unit.h"
#include "world/staticdata/columns.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// Kinds 64 to 80 are 17, times 8 variants: 136 entries.
constexpr int kSlots = (LastMonsterKind - FirstMonsterKind + 1) * MonsterVariants;

std::array<std::optional<CMonsterValues>, kSlots>& Table() {
    static std::array<std::optional<CMonsterValues>, kSlots> table;
    return table;
}

int Slot(int kind, int variant) {
    if (kind < FirstMonsterKind || kind > LastMonsterKind || variant < 0 ||
        variant >= MonsterVariants)
        return -1;
    // Variants of a kind lie side by side: kind 65, variant 2 gives (65 - 64) * 8 + 2 = 10.
    return (kind - FirstMonsterKind) * MonsterVariants + variant;
}

BYTE ByteSum(int a, int b, int c) {
    // The sum is made as int and capped before the cast: 100 + 100 + 90 gives 255, where a bare
    // cast would wrap to 34.
    return static_cast<BYTE>(std::min(a + b + c, 255));
}

} // namespace

const CMonsterValues* MonsterPrototype(int kind, int variant) {
    const int slot = Slot(kind, variant);
    if (slot < 0 || !Table()[static_cast<size_t>(slot)])
        return nullptr;
    return &*Table()[static_cast<size_t>(slot)];
}

bool SetMonsterPrototype(int kind, int variant, const CMonsterValues* values) {
    const int slot = Slot(kind, variant);
    if (slot < 0)
        return false;
    auto& entry = Table()[static_cast<size_t>(slot)];
    if (values)
        entry = *values;
    else
        entry.reset();
    return true;
}

void ClearMonsterPrototypes() {
    for (auto& entry : Table())
        entry.reset();
}

CMonsterValues MonsterValuesOf(const Unit& unit) {
    CMonsterValues v;
    v.body = static_cast<BYTE>(unit.body);
    v.reaction = static_cast<BYTE>(unit.reaction);
    v.mind = static_cast<BYTE>(unit.mind);
    v.spirit = static_cast<BYTE>(unit.spirit);
    v.hitPoints = unit.hitPoints;
    v.maxHitPoints = unit.maxHitPoints;
    v.mana = static_cast<WORD>(unit.mana);
    v.maxMana = static_cast<WORD>(unit.maxMana);
    const DamageRecord& damage = unit.damage;
    const DefenceRecord& defence = unit.defence;
    v.combatValueA = static_cast<WORD>(damage.attack);
    v.combatValueB = static_cast<BYTE>(defence.absorption);
    v.combatValueC = static_cast<WORD>(defence.defence);
    v.damageMin = ByteSum(damage.physicalMin, damage.secondMin, damage.magicMin);
    v.damageRange = ByteSum(damage.physicalSpan, damage.secondSpan, damage.magicSpan);
    // The cast to BYTE keeps only the low eight bits of the speed, so the short holds 0 to 255.
    v.infoValueA = static_cast<short>(static_cast<BYTE>(unit.speed));
    v.sight = unit.vision;
    for (size_t i = 0; i < v.skills.size(); ++i) {
        // Skill 0 is passed over: entry i takes skill 1 + i, while the resistances count on from
        // fire.
        v.skills[i] = static_cast<BYTE>(damage.skills[1 + i]);
        v.protections[i] = static_cast<BYTE>(defence.resistances[kElementFire + i]);
    }
    return v;
}

void FillMonsterPrototypes(World& world) {
    ClearMonsterPrototypes();
    const StaticTable<UnitLine>& units = world.Tables().units;
    for (int i = 1; i < units.Count(); ++i) {
        const UnitLine& row = units[i];
        const int kind = row.Value(UnitColumn::TypeCode);
        const int sub = row.Value(UnitColumn::SubCode);
        // MonsterPrototype gives null both for an empty entry and for a pair outside the table, so
        // the Slot test is what keeps a unit from being built for rows of other kinds.
        if (row.name.empty() || Slot(kind, sub) < 0 || MonsterPrototype(kind, sub))
            continue;
        Unit unit(world);
        unit.InitFromTableLine(row);
        const CMonsterValues values = MonsterValuesOf(unit);
        SetMonsterPrototype(kind, sub, &values);
    }
}
