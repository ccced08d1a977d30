// SpellEffect: a spell in flight or lying on the map. Here: the part that the world's
// spell-effect list and the host's senders use; the kinds of effect and their rules come with
// the spells.
#pragma once

#include <memory>

#include "world/objects/effect.h"
#include "world/objects/token.h"

class Unit;

// The map layer of a lasting area of the spell: wall_of_fire 0, freezing_cloud 1, poison_cloud 2,
// wall_of_earth 3, light 4, darkness 5; any other spell 0.
int MapLayerOfSpell(int spellId);

class SpellEffect : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;
    void Relink(CWorldArchive& ar) override;

    SpellEffect() = default;
    SpellEffect(World& world, const CLocation& location) : Token(world, location) {}

    // The layer of the map's cells that a lasting area of this effect's spell (its kind)
    // lies in.
    int MapLayer() const { return MapLayerOfSpell(kind); }

    // The unit that cast the spell (awards and blame), or null.
    Ref<Unit> caster;
    // Non-zero once the effect has run its course; the list then deletes it.
    BYTE finished = 0;
    // While set, hits make the caster the target's last attacker.
    BYTE blame = 1;
};

// PointEffect: hands its effect to one target.
class PointEffect : public SpellEffect {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;
    void Relink(CWorldArchive& ar) override;

    PointEffect() = default;

    // The carried effect (owned) and the unit or building it goes to.
    std::unique_ptr<Effect> effect;
    Ref<Token> target;
};

// The ways an area effect acts, kept in the token's changed field.
enum AreaMode : int {
    kAreaSingleBlow = 0,
    kAreaLasting = 1,
    kAreaWave = 2,
};

// AreaEffect: a spell's effect on a square of cells around its location. Here: its record as
// the host's senders read it; what it does comes with the spells.
class AreaEffect : public SpellEffect {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    void Serialize(CArchive& ar) override;
    void Relink(CWorldArchive& ar) override;

    AreaEffect() = default;
    AreaEffect(World& world, const CLocation& location, BYTE r) : SpellEffect(world, location) {
        radius = r;
    }

    int Mode() const { return changed; }

    // The carried effect (owned).
    std::unique_ptr<Effect> effect;

    // 1 while a lasting area lies on the map.
    BYTE placed = 0;
    // Cells from the centre to the square's edge.
    BYTE radius = 0;
    // 0 north .. 7, clockwise.
    BYTE direction = 0;
    // The step a wave has reached.
    BYTE step = 0;
    // Sub-steps a lasting area has left.
    short lifetime = 0;
};

// SpellTransport: carries a point or area effect for a missile's flight, then releases it into
// the world's spell-effect list.
class SpellTransport : public SpellEffect {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;
    void Relink(CWorldArchive& ar) override;

    SpellTransport() = default;

    // The carried effect and a second one (both owned).
    std::unique_ptr<SpellEffect> carried;
    std::unique_ptr<AreaEffect> second;
    // Sub-steps of flight left.
    short countdown = 0;
};
