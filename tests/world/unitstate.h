// Everything of a unit that equipment and effects may change, to compare a unit before and
// after.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "world/lists/itemlist.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

namespace world_test {

// Takes a snapshot of a unit so that a test can compare it before and after a change. StateOf
// copies the numbers into named pairs and the damage, defence and modifier records whole, and the
// defaulted equality then compares them member by member. The snapshot holds copies, so later
// changes to the unit do not reach it.
struct UnitState {
    std::vector<std::pair<std::string, long>> scalars;
    DamageRecord damage, baseDamage;
    DefenceRecord defence;
    ModifierRecord modifiers;

    friend bool operator==(const UnitState&, const UnitState&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of UnitState.
inline void PrintTo(const UnitState& s, std::ostream* os) {
    for (const auto& [name, v] : s.scalars)
        *os << name << "=" << v << " ";
    *os << "(and the records)";
}

// The unit must have a bag, which is read unchecked, while a missing spellbook is recorded as -1
// to tell it from an empty one. Effects and bag enter as counts.
inline UnitState StateOf(const Unit& u) {
    UnitState s;
    s.scalars = {{"body", u.body},
                 {"reaction", u.reaction},
                 {"mind", u.mind},
                 {"spirit", u.spirit},
                 {"speed", u.speed},
                 {"equippedWeight", u.equippedWeight},
                 {"load", u.load},
                 {"capacity", u.capacity},
                 {"hitPoints", u.hitPoints},
                 {"maxHitPoints", u.maxHitPoints},
                 {"mana", u.mana},
                 {"maxMana", u.maxMana},
                 {"manaReserve", u.manaReserve},
                 {"vision", u.vision},
                 {"reach", u.reach},
                 {"preparation", u.preparationTime},
                 {"recovery", u.recoveryTime},
                 {"value", u.value},
                 {"flags", u.flags},
                 {"turnRate", u.moveState.turnRate},
                 {"activeEffects", static_cast<long>(u.activeEffectKinds)},
                 {"effects", u.effects.Count()},
                 {"spells", u.spellbook ? static_cast<long>(u.spellbook->SpellMask()) : -1},
                 {"bag", u.bag->Count()}};
    s.damage = u.damage;
    s.baseDamage = u.baseDamage;
    s.defence = u.defence;
    s.modifiers = u.modifiers;
    return s;
}

} // namespace world_test
