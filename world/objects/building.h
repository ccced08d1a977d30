// Building: a structure on the map. Here: the part that the world's building list and the
// host's senders use; its records and rules come with the buildings.
#pragma once

#include "world/objects/token.h"

class Building : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    Building() = default;
    Building(World& world, const CLocation& location, Player* owner = nullptr)
        : Token(world, location, owner) {}

    bool IsBuilding() const override { return true; }

    // What the host's senders tell the clients; the rest of the record comes with the
    // buildings' rules.
    // The footprint in cells.
    BYTE width = 0;
    BYTE height = 0;
    short hitPoints = 50;
    // 0: the building can't be damaged.
    short maxHitPoints = 50;
};
