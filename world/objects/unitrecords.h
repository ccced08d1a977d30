// The records that units, weapons, armour and effects share: what a blow deals (damage
// record), what a unit withstands (defence record), and what equipment and effects add to a
// unit (modifier record). Saved games keep them as raw images of 24, 22 and 64 bytes.
#pragma once

#include <array>

#include "platform/wintypes.h"

// Magic elements and mage skills; physical damage kinds and fighter skills use the same
// indices (1 blade, 2 axe, 3 bludgeon, 4 pike, 5 shooting). Index 0 plays no part in the rules.
enum Element : int {
    kElementNone = 0,
    kElementFire = 1,
    kElementWater = 2,
    kElementAir = 3,
    kElementEarth = 4,
    kElementAstral = 5,
};
// The fighter's names of the same indices.
enum FighterSkill : int {
    kSkillBlade = 1,
    kSkillAxe = 2,
    kSkillBludgeon = 3,
    kSkillPike = 4,
    kSkillShooting = 5,
};
inline constexpr int kSkillCount = 6;

struct DamageRecord {
    // Adds the attack value and the three damage ranges and takes over the magic element;
    // the skills and the physical kind stay.
    void Add(const DamageRecord& other);

    friend bool operator==(const DamageRecord&, const DamageRecord&) = default;

    // To-hit value.
    short attack = 0;
    // Index 0 and the elements 1..5.
    std::array<short, kSkillCount> skills{};
    // Physical damage; its kind is the index of the target's physical protection (0..5).
    BYTE physicalMin = 0;
    BYTE physicalSpan = 0;
    BYTE physicalKind = 0;
    // Always reduced by the target's water resistance.
    BYTE secondMin = 0;
    BYTE secondSpan = 0;
    BYTE magicMin = 0;
    BYTE magicSpan = 0;
    BYTE magicElement = 0; // 1..5
};

struct DefenceRecord {
    // Field by field; the protections as bytes.
    void Add(const DefenceRecord& other);
    void Subtract(const DefenceRecord& other);

    friend bool operator==(const DefenceRecord&, const DefenceRecord&) = default;

    short defence = 0;
    short absorption = 0;
    // Percentages, index 0 and the elements 1..5.
    std::array<short, kSkillCount> resistances{};
    // Percentages by physical damage kind 0..5.
    std::array<BYTE, kSkillCount> protections{};
};

struct ModifierRecord {
    friend bool operator==(const ModifierRecord&, const ModifierRecord&) = default;

    // Body, reaction, mind, spirit.
    std::array<signed char, 4> statistics{};
    short speed = 0;
    short capacity = 0;
    short maxHitPoints = 0;
    short hitPointRegeneration = 0; // percent
    short maxMana = 0;
    short manaRegeneration = 0; // percent
    short vision = 0;
    DamageRecord damage;
    DefenceRecord defence;
};
