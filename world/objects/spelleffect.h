// SpellEffect: a spell in flight or lying on the map. Here: the part that the world's
// spell-effect list uses; the kinds of effect and their rules come with the spells.
#pragma once

#include "world/objects/token.h"

class Unit;

// The map layer of a lasting area of the spell: wall_of_fire 0, freezing_cloud 1, poison_cloud 2,
// wall_of_earth 3, light 4, darkness 5; any other spell 0.
int MapLayerOfSpell(int spellId);

class SpellEffect : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    SpellEffect() = default;
    SpellEffect(World& world, const CLocation& location) : Token(world, location) {}

    // The layer of the map's cells that a lasting area of this effect's spell (its kind)
    // lies in.
    int MapLayer() const { return MapLayerOfSpell(kind); }

    // The unit that cast the spell (awards and blame), or null.
    Ref<Unit> caster;
    // Non-zero once the effect has run its course; the list then deletes it.
    BYTE finished = 0;
};
