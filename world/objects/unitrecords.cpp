/*
 * Combines damage and defence records field by field, as when bonuses are put on and taken off.
 * Sums are formed as int and then saturated to the field's width, so bytes 250 and 10 give 255.
 * Subtracting is therefore no exact inverse: taking the 10 off again leaves 245.
 */
#include "world/objects/unitrecords.h"

#include "world/core/saturate.h"

namespace {

BYTE AddBytes(BYTE a, int b) {
    return Saturate<BYTE>(a + b);
}

short AddShorts(short a, int b) {
    return Saturate<short>(a + b);
}

} // namespace

// Minimum and span add separately: 2 to 5 plus 4 to 6 gives minimum 6 and span 5, so 6 to 11.
void DamageRecord::Add(const DamageRecord& other) {
    attack = AddShorts(attack, other.attack);
    physicalMin = AddBytes(physicalMin, other.physicalMin);
    physicalSpan = AddBytes(physicalSpan, other.physicalSpan);
    secondMin = AddBytes(secondMin, other.secondMin);
    secondSpan = AddBytes(secondSpan, other.secondSpan);
    magicMin = AddBytes(magicMin, other.magicMin);
    magicSpan = AddBytes(magicSpan, other.magicSpan);
    // Taken over even when the other record has no magic damage.
    magicElement = other.magicElement;
}

void DefenceRecord::Add(const DefenceRecord& other) {
    defence = AddShorts(defence, other.defence);
    absorption = AddShorts(absorption, other.absorption);
    for (int i = 0; i < kSkillCount; ++i) {
        resistances[i] = AddShorts(resistances[i], other.resistances[i]);
        protections[i] = AddBytes(protections[i], other.protections[i]);
    }
}

void DefenceRecord::Subtract(const DefenceRecord& other) {
    defence = AddShorts(defence, -other.defence);
    absorption = AddShorts(absorption, -other.absorption);
    for (int i = 0; i < kSkillCount; ++i) {
        resistances[i] = AddShorts(resistances[i], -other.resistances[i]);
        protections[i] = AddBytes(protections[i], -other.protections[i]);
    }
}
