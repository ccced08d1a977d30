// What the rules and the AI ask of the map: the units round a cell, the sacks a unit sees, and
// the awareness grid.
#include <algorithm>

#include "world/lists/tokenmap.h"
#include "world/map/squarerings.h"
#include "world/map/worldmap.h"
#include "world/objects/unit.h"

TokenMap& CWorldMap::UnitsInSquare(WORD cell, int n) {
    TokenMap& found = *m_foundUnits;
    found.RemoveAll();
    const int cx = cell & 0xFF;
    const int cy = cell >> 8;
    const auto look = [&](int dx, int dy, bool = false) {
        if (!IsOnGrid(cx + dx, cy + dy))
            return false;
        if (Unit* unit = UnitAt(PackCell(cx + dx, cy + dy)))
            found.Add(*unit);
        return false;
    };
    look(0, 0);
    WalkSquareRings(n, look);
    return found;
}

const std::vector<WORD>& CWorldMap::CollectVisible(const Unit& unit, bool firstOnly) {
    std::vector<WORD>& found = m_foundCells;
    found.clear();
    const WORD own = unit.location.Packed();
    if (SackAtCell(own))
        found.push_back(own);
    if (!firstOnly || found.empty()) {
        const int ux = unit.location.X();
        const int uy = unit.location.Y();
        WalkSquareRings(unit.ScanRange(), [&](int dx, int dy, bool endsGroup) {
            if (IsOnGrid(ux + dx, uy + dy)) {
                const WORD cell = PackCell(ux + dx, uy + dy);
                if (SackAtCell(cell) && FootprintFreeDynamic(unit, cell))
                    found.push_back(cell);
            }
            return firstOnly && endsGroup && !found.empty();
        });
    }
    // Each cell found goes to the head of the list.
    std::reverse(found.begin(), found.end());
    return found;
}

void CWorldMap::CollectUnitsNear(WORD cell, int radius, TokenMap& list) const {
    list.RemoveAll();
    if (!m_liveUnits)
        return;
    TokenListIter it;
    for (Unit* unit = it.First(*m_liveUnits); unit; unit = it.Next()) {
        if (PackedDistance(unit->location.Packed(), cell) <= radius)
            list.Add(*unit);
    }
}

void CWorldMap::Refresh() {
    if (m_liveUnits) {
        m_awareness.Refresh(*m_liveUnits);
    } else {
        TokenMap none;
        m_awareness.Refresh(none);
    }
}
