// Small questions the AI asks of units and groups, shared by the orders, the turn, the
// behaviours and the executor.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/aicontroller.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace ai_units {

// Turns after which a computer's unit forgets the cell its last attacker stood on.
inline constexpr BYTE kAttackerMemory = 20;

// The unit's AI record, made when it has none.
inline UnitAiState& Record(Unit& unit) {
    if (!unit.ai)
        unit.ai.MakeFresh();
    return *unit.ai;
}

inline GroupAiState& Record(UnitGroup& group) {
    if (!group.ai)
        group.ai = std::make_unique<GroupAiState>();
    return *group.ai;
}

// A unit of a side the computer plays.
inline bool IsComputerUnit(const Unit& unit) {
    const Player* owner = unit.Owner();
    return owner && owner->IsComputer();
}

// A unit of a side a client plays.
inline bool IsClientUnit(const Unit& unit) {
    const Player* owner = unit.Owner();
    return owner && !owner->IsComputer();
}

// A client's spellcaster that fights only by spells: it never strikes by itself.
inline bool IsClientCasterWithoutReach(const Unit& unit) {
    return unit.IsManaCaster() && unit.reach < 2 && IsClientUnit(unit);
}

// How far round it the AI looks for a unit: its move state's scan radius.
inline int ScanRange(const Unit& unit) {
    return unit.moveState.sightRange;
}

// What the unit must turn to face the other: 0..128 of the 256-step circle.
inline int TurnAngle(const Unit& unit, const Token& other) {
    return DirectionDelta(unit.moveState.facing, CWorldMap::DirectionToUnit(unit, other));
}

// The fallen units of the live list go to the dead list; when no standing one is left, the
// fallen ones are the live list again.
inline void SplitFallen(CandidateList& live, CandidateList& dead) {
    dead.clear();
    std::erase_if(live, [&dead](Unit* r) {
        if (r->hitPoints >= 1)
            return false;
        dead.push_back(r);
        return true;
    });
    if (live.empty() && !dead.empty())
        live.swap(dead);
}

// The waypoint after the cell in the list (the first after the last, and when the cell is none
// of them); the cell itself when the list is empty.
inline WORD NextWaypoint(const std::vector<WORD>& waypoints, WORD cell) {
    if (waypoints.empty())
        return cell;
    const auto at = std::find(waypoints.begin(), waypoints.end(), cell);
    if (at == waypoints.end() || at + 1 == waypoints.end())
        return waypoints.front();
    return *(at + 1);
}

// Calls f for each unit of the group in order.
template <class F>
void ForEachUnit(UnitGroup& group, F f) {
    UnitGroupIter it;
    for (Unit* u = it.First(group.Units()); u; u = it.Next())
        f(*u);
}

} // namespace ai_units
