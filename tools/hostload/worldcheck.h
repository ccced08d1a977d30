// The world's invariants a load run checks at its end: one owner per object id (every id in use
// names one object of the world, every unit is its owner's and in no other player's lists) and
// no item in two places (every item is held by one bag, worn slot or sack).
#pragma once

#include <string>
#include <vector>

class World;

namespace hostload {

struct WorldCheck {
    // What is wrong, one line each; empty when the invariants hold.
    std::vector<std::string> faults;
    int objects = 0; // objects with an id
    int items = 0;
    bool Holds() const { return faults.empty(); }
};

WorldCheck CheckWorld(World& world);

} // namespace hostload
