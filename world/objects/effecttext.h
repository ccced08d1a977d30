// The effect text: item and spell modifiers written as comma-separated items
// "name=value[:duration]", as in "castSpell=Fire_Arrow:20" or "protectionFire=10:duration 5".
// Names are matched without regard to case against the modifier names and, for the spell
// modifiers, the spell names.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Modifier ids: what an effect changes.
enum EffectModifier : BYTE {
    kModNone = 0,
    kModPrice = 1,
    kModBody = 2,
    kModMind = 3,
    kModReaction = 4,
    kModSpirit = 5,
    kModHealth = 6,
    kModHealthMax = 7,
    kModHealthRegeneration = 8,
    kModMana = 9,
    kModManaMax = 10,
    kModManaRegeneration = 11,
    kModToHit = 12,
    kModDamageMin = 13,
    kModDamageMax = 14,
    kModDefence = 15,
    kModAbsorption = 16,
    kModSpeed = 17,
    kModRotationSpeed = 18,
    kModScanRange = 19,
    kModProtection0 = 20, // then fire, water, air, earth, astral
    kModProtectionAstral = 25,
    kModFighterSkill0 = 26, // then blade, axe, bludgeon, pike, shooting
    kModSkillShooting = 31,
    kModMageSkill0 = 32, // then fire, water, air, earth, astral
    kModSkillAstral = 37,
    kModItemLore = 38,
    kModMagicLore = 39,
    kModCreatureLore = 40,
    kModCastSpell = 41,
    kModTeachSpell = 42,
    kModDamage = 43,
    kModDamageFire = 44, // then water, air, earth, astral
    kModDamageAstral = 48,
    kModDamageBonus = 49,
};
inline constexpr int kModifierCount = 50;
inline constexpr int kSpellNameCount = 29;

// The two modifiers whose value is a spell id (with a power), and the damage ranges.
constexpr bool IsSpellModifier(int m) {
    return m == kModCastSpell || m == kModTeachSpell;
}
constexpr bool IsDamageRangeModifier(int m) {
    return m >= kModDamage && m <= kModDamageAstral;
}

// One parsed item of an effect text.
struct EffectSpec {
    BYTE modifier = kModNone;
    BYTE durationKind = 0;
    // As an effect keeps it: a 32-bit value; a 16-bit value with a duration word above it; a
    // spell id with a power above it; or a minimum byte with a span byte above it.
    int value = 0;
    // The effect's worth: value x 50 for an item without a duration, else 0.
    int worth = 0;

    friend bool operator==(const EffectSpec&, const EffectSpec&) = default;
};

// The modifier id of a lower-case name (1..49), or 0.
int FindModifierName(std::string_view name);
// The spell id of a lower-case spell name (0..28), or -1.
int FindSpellName(std::string_view name);
const char* ModifierName(int modifier);

// One item "name=value[:duration]"; nothing for an empty text, a text without "=", an unknown
// name or an unknown spell.
std::optional<EffectSpec> ParseEffectText(std::string_view text);
// Every item of a comma-separated list that parses, in order; the others are skipped.
std::vector<EffectSpec> ParseEffectSpecs(std::string_view text);

// The number at the front of a text: the longest run of "+-0123456789" read with an optional
// sign, held to 32 bits; 0 when the text does not begin with a number.
int LeadingEffectNumber(std::string_view text);
