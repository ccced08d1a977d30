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
    m_liveUnits.RemoveAll();
    ForEachPlayerUnit(m_players, [this](Unit& u) {
        if (!(u.flags & kUnitOffMap))
            m_liveUnits.Add(u);
    });
    m_liveUnits.RelinkAll(ar);
    m_corpses.RelinkAll(ar);
    m_map->RelinkCells(ar);
    if (m_ai)
        m_ai->RelinkState(ar);
    m_spellEffects.RelinkAll(ar);
    // Units off the map are no live units, but their references are put right all the same.
    ForEachPlayerUnit(m_players, [&ar](Unit& u) {
        if (u.flags & kUnitOffMap)
            u.Relink(ar);
    });
    TokenListIter unitIt;
    for (Unit* u = unitIt.First(m_liveUnits); u; u = unitIt.Next())
        m_map->RestoreReservations(*u);
}
