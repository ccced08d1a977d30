// A unit's reservation of cells in the dynamic flag layer. Rewriting a cell from its entry
// drops the reservations on it.
#include "world/map/worldmap.h"
#include "world/objects/unit.h"

bool CWorldMap::HoldsOtherUnit(WORD cell, const Unit& unit, BYTE bit) const {
    const MapCellEntry* entry = m_entries.Find(cell);
    const Unit* holder = !entry                   ? nullptr
                         : bit == kCellWalkerHere ? entry->walker.Get()
                                                  : entry->flyer.Get();
    return holder && holder != &unit;
}

void CWorldMap::SetReservation(const Unit& unit, WORD cell, bool on, bool keepOwnCells) {
    const BYTE bit = UnitCellBit(unit.GetMoveKind());
    if (!bit)
        return;
    const int size = unit.GetSize();
    const int x = cell & 0xFF;
    const int y = cell >> 8;
    const int ownX = unit.location.X();
    const int ownY = unit.location.Y();
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const int cx = (x + i) & 0xFF;
            const int cy = (y + j) & 0xFF;
            if (keepOwnCells && cx >= ownX && cx < ownX + size && cy >= ownY && cy < ownY + size)
                continue;
            const WORD c = PackCell(cx, cy);
            if (on)
                m_dynamic[c] |= bit;
            else if (!(m_static[c] & kCellHasEntry) || !HoldsOtherUnit(c, unit, bit))
                m_dynamic[c] &= static_cast<BYTE>(~bit); // another unit standing there keeps it
        }
    }
}

void CWorldMap::MarkReservation(Unit& unit, WORD cell) {
    unit.moveState.reservedCell = cell;
    SetReservation(unit, cell, true);
}

void CWorldMap::UnmarkReservation(Unit& unit, WORD cell) {
    SetReservation(unit, cell, false);
}

void CWorldMap::ClearReservation(Unit& unit, WORD cell) {
    SetReservation(unit, cell, false, true);
}

void CWorldMap::DropReservations(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    const WORD own = unit.location.Packed();
    if (m.reservedNext != 0 && m.reservedNext != own)
        ClearReservation(unit, m.reservedNext);
    if (m.reservedCell != 0 && m.reservedCell != own) {
        ClearReservation(unit, m.reservedCell);
        m.reservedCell = 0;
        m.reservedNext = 0;
        m.destination = 0;
    }
}
