// Building: a structure on the map. Here: the part that the world's building list, the map's
// cell entries and the host's senders use; its records and rules come with the buildings.
#pragma once

#include "world/objects/token.h"

class Unit;
struct DamageRecord;

class Building : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Building() = default;
    Building(World& world, const CLocation& location, Player* owner = nullptr)
        : Token(world, location, owner) {}

    bool IsBuilding() const override { return true; }

    // The footprint's bit of a cell in the cell and blocking masks: cell (column c, row r) of
    // the footprint has bit (r x width + c) mod 32.
    int FootprintBit(int column, int row) const {
        return ((row * footprintWidth + column) % 32 + 32) % 32;
    }

    // The footprint in cells, from the location (its top-left cell).
    BYTE footprintWidth = 0;
    BYTE footprintHeight = 0;
    // The footprint cells closed to walkers (a set bit) or open, at the cost of cracked ground.
    DWORD blockingMask = 0;
    // The footprint cells the building takes up.
    DWORD cellMask = 0;

    // The damage the building takes from a damage record (null gives 0; none when its maximum
    // hit points are 0): the magic range less 5, at least 0. Damage that reaches the hit points
    // takes with it the virtual casters on the building's cell. The caller takes the damage off.
    int TakeDamage(const DamageRecord* record, Unit* attacker);

    // What the host's senders tell the clients besides; the rest of the record comes with the
    // buildings' rules.
    short hitPoints = 50;
    // 0: the building can't be damaged.
    short maxHitPoints = 50;
};
