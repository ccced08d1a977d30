// Spell effects on the map: the tokens through which a cast reaches its targets. They live in
// the world's spell-effect list, which calls Act once per sub-step and deletes those that
// have finished. A PointEffect hands its effect to one target; an AreaEffect to everything on
// a set of cells (once, for a lifetime, or as a moving wave); a SpellTransport carries either
// for a missile's flight and then releases it into the list. Areas: areaeffect.cpp; the cell
// patterns of walls and waves: spellpatterns.h.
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
    ~SpellEffect() override { DropReferences(); }

    // The layer of the map's cells that a lasting area of this effect's spell (its kind)
    // lies in.
    int MapLayer() const { return MapLayerOfSpell(kind); }

    // Hands the effect to the token: nothing here; an area passes it to its carried effect.
    virtual void Attach(Token& /*target*/) {}

    // The unit that cast the spell (awards and blame), or null.
    Ref<Unit> caster;
    // Non-zero once the effect has run its course; the list then deletes it.
    BYTE finished = 0;
    // Non-zero: a point effect's hit makes the caster the target's last attacker.
    BYTE blame = 1;

protected:
    // A hit on the unit by the spell: a caster with a kind and a side becomes its last
    // attacker (any other caster clears it), and the AI hears of an attack between two sides.
    void BlameCaster(Unit& target, int spellId);
};

// PointEffect: hands its effect to one unit (or building) and is done.
class PointEffect : public SpellEffect {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;
    void Relink(CWorldArchive& ar) override;

    PointEffect() = default;
    // At a copy of the target's location.
    PointEffect(std::unique_ptr<Effect> carried, Token& target);
    ~PointEffect() override;

    // A unit with a side gets the effect (and the caster the blame when the blame byte is
    // set); a building gets it without blame. A target deleted in the meantime gets nothing.
    void Act() override;

    std::unique_ptr<Effect> effect;
    Ref<Token> target;
};

// The ways an area effect acts, kept in the token's changed field.
enum AreaMode : int {
    kAreaSingleBlow = 0,
    kAreaLasting = 1,
    kAreaWave = 2,
};

// AreaEffect: a spell's effect on the cells round its location, clipped to the map's playable
// rectangle. A single blow hits the square of the radius once. A lasting area lies on its
// cells in its map layer (a wall on the wall pattern of its direction, any other area on the
// cells of the square within radius + 1 steps of the centre), hits the first unit of each of
// them whenever its lifetime reaches a multiple of 16, and leaves exactly those cells at the
// end. A wave hits the cells of its pattern's steps, one step every third sub-step.
class AreaEffect : public SpellEffect {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;
    void Relink(CWorldArchive& ar) override;

    AreaEffect() = default;
    // An area that carries nothing (the host's senders' tests).
    AreaEffect(World& world, const CLocation& location, BYTE r) : SpellEffect(world, location) {
        radius = r;
    }
    // A single blow, step 0, lifetime 0, not placed.
    AreaEffect(World& world, std::unique_ptr<Effect> carried, const CLocation& location, BYTE r);
    // A lasting area still on the map leaves its cells.
    ~AreaEffect() override;

    int Mode() const { return changed; }
    void SetMode(int mode) { changed = mode; }

    void Act() override;
    // Passes the token to the carried effect's Attach.
    void Attach(Token& target) override;
    // The area's hit on a token (nothing for null and for wall_of_earth): fire_ball deals
    // its damage divided by the token's size x size (once per cell it covers), any other
    // spell attaches its effect; a moving unit hit by any spell but light blames the caster.
    void ApplyTo(Token* token);
    // The carried effect is damage with a magic span: the cells it touches are scorched.
    bool Scorches() const;

    std::unique_ptr<Effect> effect;
    // 1 while a lasting area lies on the map.
    BYTE placed = 0;
    // Cells from the centre to the square's edge.
    BYTE radius = 0;
    // 0 north .. 7, clockwise.
    BYTE direction = 0;
    // The step a wave has reached.
    BYTE step = 0;
    // Sub-steps a lasting area has left; a wave's count to its next step.
    short lifetime = 0;

private:
    void ActSingleBlow();
    void ActLasting();
    void ActWave();
    // Calls f(x, y) for each cell a lasting area lies on, inside the playable rectangle.
    template <class F>
    void ForEachLastingCell(F f) const;
    void Place();
    void TakeOff();
    // Burns the cell: conflicting areas leave it and it keeps the mark.
    void Scorch(WORD cell);
    // The hits of every unit and the building on the cell.
    void HitCell(WORD cell);
};

// SpellTransport: a missile in flight carrying a point or area effect, released into the
// world's spell-effect list when its countdown runs out; the released effect acts from the
// list's next walk on.
class SpellTransport : public SpellEffect {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;
    void Relink(CWorldArchive& ar) override;

    SpellTransport() = default;
    // At a copy of the start, counting down the fine distance to the carried effect's
    // location / speed sub-steps (0 for a speed of 0 or less). The load must not be null.
    SpellTransport(std::unique_ptr<SpellEffect> carried, const CLocation& from, int speed);
    ~SpellTransport() override;

    void Act() override;

    std::unique_ptr<SpellEffect> carried;
    // Released when there is no first one; nothing sets it but a loaded game.
    std::unique_ptr<AreaEffect> secondCarried;
    short countdown = 0;
};
