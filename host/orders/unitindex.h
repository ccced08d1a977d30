// The players' units by object id, for the host's look-ups of the ids in clients' orders: one
// table look-up per id. The table is built from the players' unit lists and built again, at the
// next look-up that misses, once the world's object ids have changed since; a hit is checked
// against the unit's id, so a unit that has gone or been given another id is never returned.
#pragma once

#include <unordered_map>

#include "platform/wintypes.h"
#include "world/core/ref.h"

class Unit;
class World;

class CUnitIdIndex {
public:
    explicit CUnitIdIndex(World& world) : m_world(world) {}

    // The unit of some player with the id; null when none has it.
    Unit* Find(WORD id);

private:
    void Rebuild();
    Unit* Lookup(WORD id) const;

    World& m_world;
    std::unordered_map<WORD, Ref<Unit>> m_units;
    bool m_built = false;
    DWORD m_generation = 0;
};
