// SpellEffect: a spell in flight or lying on the map. Here: the part that the world's
// spell-effect list uses; the kinds of effect and their rules come with the spells.
#pragma once

#include "world/objects/token.h"

class Unit;

class SpellEffect : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    SpellEffect() = default;
    SpellEffect(World& world, const CLocation& location) : Token(world, location) {}

    // The unit that cast the spell (awards and blame), or null.
    Ref<Unit> caster;
    // Non-zero once the effect has run its course; the list then deletes it.
    BYTE finished = 0;
};
