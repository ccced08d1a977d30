// The monster prototypes: the values a client shows for a monster kind (64 to 80) and variant
// (the rule tables' sub code, 0 to 7) until the host sends the unit's own, in the form the host
// sends them. One table for the process; whoever starts a session fills it from the world's
// rule tables (FillMonsterPrototypes).
#pragma once

#include <array>

#include "platform/wintypes.h"

class Unit;
class World;

struct CMonsterValues {
    BYTE body = 0;
    BYTE reaction = 0;
    BYTE mind = 0;
    BYTE spirit = 0;
    short hitPoints = 0;
    short maxHitPoints = 0;
    WORD mana = 0;
    WORD maxMana = 0;
    WORD combatValueA = 0;
    BYTE combatValueB = 0;
    WORD combatValueC = 0;
    BYTE damageMin = 0;
    BYTE damageRange = 0;
    short infoValueA = 0;
    short sight = 0;
    std::array<BYTE, 5> skills{};
    std::array<BYTE, 5> protections{};
};

inline constexpr int LastMonsterKind = 80;
inline constexpr int MonsterVariants = 8;

// The prototype of the kind and variant; null outside 64..80 and 0..3 and where none was set.
const CMonsterValues* MonsterPrototype(int kind, int variant);
// Sets (or with null clears) the prototype; false outside the table.
bool SetMonsterPrototype(int kind, int variant, const CMonsterValues* values);
void ClearMonsterPrototypes();

// A world unit's values as its unit update carries them: statistics, hit points, mana and
// their maxima, attack, absorption, defence, the damage (its three parts summed, at most
// 255), speed, vision, the five skills from skill 1 and the five element resistances.
CMonsterValues MonsterValuesOf(const Unit& unit);

// Empties the table, then sets a prototype for every Units row of a monster kind: a world unit
// made from the row (the first row of a kind and sub code wins).
void FillMonsterPrototypes(World& world);
