/*
 * Resolves a unit id through a cached table, and refills that table when a miss meets a changed id
 * generation.
 */
#include "host/orders/unitindex.h"

#include "world/lists/playerlist.h"
#include "world/world.h"

Unit* CUnitIdIndex::Find(WORD id) {
    if (id == 0)
        return nullptr;
    if (Unit* u = Lookup(id))
        return u;
    // With the generation unchanged a rebuild would find the same ids, so an id nobody has costs
    // no walk over all the units.
    if (m_built && m_world.ObjectIds().Generation() == m_generation)
        return nullptr;
    Rebuild();
    return Lookup(id);
}

Unit* CUnitIdIndex::Lookup(WORD id) const {
    const auto it = m_units.find(id);
    if (it == m_units.end())
        return nullptr;
    Unit* u = it->second.Get();
    return u && u->Id() == id ? u : nullptr;
}

void CUnitIdIndex::Rebuild() {
    m_units.clear();
    PlayerListIter playerIt;
    for (Player* p = playerIt.First(m_world.Players()); p; p = playerIt.Next()) {
        TokenListIter unitIt;
        for (Unit* u = unitIt.First(p->units); u; u = unitIt.Next()) {
            if (u->Id() != 0)
                m_units[u->Id()] = u;
        }
    }
    m_built = true;
    m_generation = m_world.ObjectIds().Generation();
}
