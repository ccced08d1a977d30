// The world's part of a saved game, and what follows a load.
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/save/worldarchive.h"
#include "world/services/ai.h"
#include "world/world.h"

namespace {

// f(unit) for every unit of every player.
template <class F>
void ForEachPlayerUnit(PlayerList& players, F f) {
    PlayerListIter playerIt;
    for (Player* p = playerIt.First(players); p; p = playerIt.Next()) {
        TokenListIter unitIt;
        for (Unit* u = unitIt.First(p->units); u; u = unitIt.Next())
            f(*u);
    }
}

} // namespace

void World::Serialize(CWorldArchive& ar, const std::function<void()>& beforeMission) {
    m_players.Serialize(ar);
    m_corpses.Serialize(ar);
    BYTE mission = m_map ? 1 : 0;
    ar.Io(mission);
    if (mission && ar.IsLoading() && beforeMission)
        beforeMission();
    if (mission) {
        if (!m_map)
            ar.Fail(CArchiveException::generic);
        m_buildings.Serialize(ar);
        m_spellEffects.Serialize(ar);
        m_map->Serialize(ar);
        if (m_ai)
            m_ai->SerializeState(ar);
        m_sacks.Serialize(ar);
    }
    if (ar.IsStoring())
        return;

    if (!mission) {
        ForEachPlayerUnit(m_players, [](Unit& u) {
            u.lastAttacker.Reset();
            u.selectedSpell.Reset();
            u.target.Reset();
            u.spellInUse.Reset();
            u.EndCastWithoutSpell();
        });
        return;
    }

    // Every token read lies on this map (items and effects carried by others too).
    ar.RelinkLocations();
    m_corpses.RelinkAll(ar);
    m_map->RelinkCells(ar);
    if (m_ai)
        m_ai->RelinkState(ar);
    m_spellEffects.RelinkAll(ar);
    RelinkPlayerUnits(ar);
}

void World::RelinkPlayerUnits(CWorldArchive& ar) {
    // One walk over the players' units, each asked for a few ahead: a unit on the map joins
    // the live units (in the players' order) and takes its reservations back once its own
    // references are put right; one off the map is no live unit, but its references are put
    // right all the same. A unit's relinking reads nothing that another's changes, and writing
    // a cell keeps its reservations, so this may follow the other relinking in any order.
    m_liveUnits.RemoveAll();
    constexpr std::size_t kAhead = 4;
    PlayerListIter playerIt;
    for (Player* p = playerIt.First(m_players); p; p = playerIt.Next()) {
        TokenListIter unitIt;
        std::size_t slot = 0;
        for (Unit* u = unitIt.First(p->units); u; u = unitIt.Next(), ++slot) {
            if (const Unit* ahead = p->units.SlotAt(slot + kAhead))
                ahead->PrefetchForRelink();
            const bool live = !(u->flags & kUnitOffMap);
            if (live)
                m_liveUnits.Add(*u);
            u->Relink(ar);
            if (live)
                m_map->RestoreReservations(*u);
        }
    }
}
