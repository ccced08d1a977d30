// Effect: one modifier attached to a token (a unit's running spell effects and item bonuses,
// an item's magic). Here: its data; its rules (ticking, applying, the effect text) come with
// the effects.
#pragma once

#include "world/objects/token.h"

class Unit;

// Duration kinds.
enum EffectDuration : BYTE {
    kEffectPermanent = 0,
    kEffectTimed = 1,
    kEffectContinuous = 2,
    kEffectCharges = 4,
    kEffectSingleUse = 8,
    kEffectExpired = 0x80,
};

class Effect : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Effect() = default;
    explicit Effect(World& world) : Token(world) {}

    bool IsExpired() const { return (durationKind & kEffectExpired) != 0; }
    bool IsTimed() const {
        const int k = durationKind & ~kEffectExpired;
        return k == kEffectTimed || k == kEffectContinuous;
    }

    BYTE modifier = 0;
    BYTE durationKind = kEffectPermanent;
    // A 32-bit value, or a 16-bit value with a 16-bit duration above it, by modifier.
    int effectValue = 0;
    Ref<Unit> caster;
};
