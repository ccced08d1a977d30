// What the rules and the AI ask of the map: the units round a cell, the sacks a unit sees, and
// the awareness grid.
#include <algorithm>

#include "world/lists/tokenmap.h"
#include "world/map/squarerings.h"
#include "world/map/unitsbycell.h"
#include "world/map/worldmap.h"
#include "world/objects/unit.h"

// Hands found the walker slot's unit of each cell; flyers are not looked at. The square goes cell
// by cell, so a unit of size 2 that lies wholly inside it is handed over four times. The look
// function answers false for every cell, so a find doesn't end the walk.
template <class Found>
void CWorldMap::ForEachUnitInSquare(WORD cell, int n, Found found) const {
    const int cx = cell & 0xFF;
    const int cy = cell >> 8;
    const auto look = [&](int dx, int dy, bool = false) {
        if (!IsOnGrid(cx + dx, cy + dy))
            return false;
        if (Unit* unit = UnitAt(PackCell(cx + dx, cy + dy)))
            found(*unit);
        return false;
    };
    look(0, 0);
    WalkSquareRings(n, look);
}

// The result is the map's own list, emptied at the start of each call: use it up or copy it before
// asking again.
TokenMap& CWorldMap::UnitsInSquare(WORD cell, int n) {
    TokenMap& found = *m_foundUnits;
    found.RemoveAll();
    ForEachUnitInSquare(cell, n, [&found](Unit& unit) { found.Add(unit); });
    return found;
}

// Appends without clearing out, and a large unit can appear once for each of its cells.
void CWorldMap::CollectUnitsInSquare(WORD cell, int n, std::vector<Unit*>& out) const {
    ForEachUnitInSquare(cell, n, [&out](Unit& unit) { out.push_back(&unit); });
}

// The list returned is a member that the next call clears. A sack on the unit's own cell counts
// without the footprint test that the other cells must pass.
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
            // With firstOnly the walk stops at the end of a group, not at the first find, so the
            // list can still hold several cells.
            return firstOnly && endsGroup && !found.empty();
        });
    }
    // Each cell found goes to the head of the list.
    std::reverse(found.begin(), found.end());
    return found;
}

// Measures from each unit's location cell, so a large unit is left out when only its other cells
// lie within the radius.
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

void CWorldMap::CollectUnitsOnCells(std::span<const WORD> cells, std::vector<Unit*>& out) {
    if (m_liveUnits)
        m_unitsByCell->Collect(*m_liveUnits, cells, out);
}

// Takes the cheaper of two ways to the units near a cell: radius 2 away from the edges covers 25
// cells, so with 20 slots the unit list is walked, and with 100 the cells are looked up. Results
// are appended to out.
void CWorldMap::CollectLiveUnitsNear(WORD cell, int radius, std::vector<Unit*>& out) {
    if (!m_liveUnits || radius < 0)
        return;
    const int cx = cell & 0xFF;
    const int cy = cell >> 8;
    // Clipping to the grid keeps PackCell, which uses the low 8 bits, from wrapping a column such
    // as -1 round to 255.
    const int x0 = std::max(cx - radius, 0);
    const int x1 = std::min(cx + radius, kGridSize - 1);
    const int y0 = std::max(cy - radius, 0);
    const int y1 = std::min(cy + radius, kGridSize - 1);
    const auto cells = static_cast<std::size_t>((x1 - x0 + 1) * (y1 - y0 + 1));
    if (cells > m_liveUnits->SlotCount()) {
        TokenListIter it;
        for (Unit* unit = it.First(*m_liveUnits); unit; unit = it.Next()) {
            if (PackedDistance(unit->location.Packed(), cell) <= radius)
                out.push_back(unit);
        }
        return;
    }
    m_squareCells.clear();
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            m_squareCells.push_back(PackCell(x, y));
    m_unitsByCell->Collect(*m_liveUnits, m_squareCells, out);
}

void CWorldMap::Refresh() {
    if (m_liveUnits) {
        m_awareness.Refresh(*m_liveUnits);
    } else {
        TokenMap none;
        m_awareness.Refresh(none);
    }
}
