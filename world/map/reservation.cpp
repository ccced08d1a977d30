// A unit's reservation of cells in the dynamic flag layer.
#include "world/map/worldmap.h"
#include "world/objects/unit.h"

void CWorldMap::SetReservation(const Unit& unit, WORD cell, bool on) {
    const int kind = unit.GetMoveKind();
    const BYTE bit = kind == 1 || kind == 2 ? kCellWalkerHere : kind == 3 ? kCellFlyerHere : 0;
    if (!bit)
        return;
    const int size = unit.GetSize();
    const int x = cell & 0xFF;
    const int y = cell >> 8;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            BYTE& flags = m_dynamic[PackCell(x + i, y + j)];
            flags = on ? flags | bit : flags & static_cast<BYTE>(~bit);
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
