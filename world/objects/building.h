// Building: a structure on the map. Here: the part that the world's building list uses; its
// records and rules come with the buildings.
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
};
