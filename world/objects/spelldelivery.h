// What a cast hands on to the map: the effect it made and how that reaches its target (a
// point effect at a unit or an area round a cell, at once or carried as a missile). The
// world's spell delivery takes it: by default its own, which makes the spell effects of the
// shot in its spell-effect list.
#pragma once

#include <memory>

#include "platform/wintypes.h"
#include "world/map/location.h"

class Effect;
class Unit;
class World;

struct SpellShot {
    // What acts on the units reached.
    std::unique_ptr<Effect> effect;
    // Null when the caster has no kind (a building's magic): no awards, no blame.
    Unit* caster = nullptr;
    int spellId = 0;
    // spell id x 2 + 9.
    int typeCode = 0;
    // A point effect at the target unit; otherwise an area round the location.
    bool point = false;
    Unit* target = nullptr;
    CLocation location;
    // Point effects: 0 for a friendly spell, 1 when the caster becomes the target's attacker.
    BYTE blame = 0;
    // Areas: cells from the centre, sub-steps a lasting area lies, AreaMode, and 0..7 from the
    // caster toward the target cell.
    BYTE radius = 0;
    int lifetime = 0;
    int mode = 0;
    BYTE direction = 0;
    // A missile starts at the caster and flies at the speed; lightning and prismatic spray's
    // carriers last 10 sub-steps (0 for others).
    bool missile = false;
    CLocation origin;
    int speed = 0;
    int carrierLifetime = 0;
};

class CSpellDelivery {
public:
    virtual void Deliver(SpellShot shot) = 0;

protected:
    ~CSpellDelivery() = default;
};

// The world's own delivery: a PointEffect at the target unit or an AreaEffect round the
// location (radius, lifetime, mode and direction of the shot), with the shot's caster, spell
// id and type code, carried by a SpellTransport from the origin when it is a missile, goes into
// the world's spell-effect list. A shot without an effect, or a point shot without a target,
// delivers nothing.
class SpellEffectDelivery final : public CSpellDelivery {
public:
    explicit SpellEffectDelivery(World& world) : m_world(world) {}
    void Deliver(SpellShot shot) override;

private:
    World& m_world;
};
