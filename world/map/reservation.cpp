// A unit's reservation of cells in the dynamic flag layer. Each reserved cell remembers the
// unit that reserved it: only that unit gives it back, and rewriting the cell from its entry
// keeps it.
#include "world/map/worldmap.h"
#include "world/objects/unit.h"

Unit* CWorldMap::ReservedBy(WORD cell, BYTE bit) const {
    return m_reservedBy[ReservationSlot(cell, bit)].Get();
}

BYTE CWorldMap::ReservedBits(WORD cell) const {
    BYTE bits = 0;
    for (const BYTE bit : {kCellWalkerHere, kCellFlyerHere}) {
        if (ReservedBy(cell, bit))
            bits |= bit;
    }
    return bits;
}

const Unit* CWorldMap::StandingUnit(WORD cell, BYTE bit) const {
    const MapCellEntry* entry = (m_static[cell] & kCellHasEntry) ? m_entries.Find(cell) : nullptr;
    return !entry ? nullptr : bit == kCellWalkerHere ? entry->walker.Get() : entry->flyer.Get();
}

template <class Visit>
void CWorldMap::ForReservationCells(const Unit& unit, WORD cell, bool keepOwnCells, Visit visit) {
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
            visit(PackCell(cx, cy), bit);
        }
    }
}

void CWorldMap::ForgetReservation(const Unit& unit, WORD cell, BYTE bit) {
    Ref<Unit>& holder = m_reservedBy[ReservationSlot(cell, bit)];
    // One whose unit no longer exists is no one's to keep.
    const Unit* held = holder.Get();
    if (held == &unit || held == nullptr)
        holder.Reset();
}

void CWorldMap::MarkReservation(Unit& unit, WORD cell) {
    unit.moveState.reservedCell = cell;
    ForReservationCells(unit, cell, false, [&](WORD c, BYTE bit) {
        Ref<Unit>& holder = m_reservedBy[ReservationSlot(c, bit)];
        if (!holder.Get())
            holder = &unit; // another unit's reservation stays its own
        WriteDynamic(c, m_dynamic[c] | bit);
    });
}

void CWorldMap::UnmarkReservation(Unit& unit, WORD cell) {
    ForReservationCells(unit, cell, false, [&](WORD c, BYTE bit) {
        ForgetReservation(unit, c, bit);
        const Unit* standing = StandingUnit(c, bit);
        if (!standing || standing == &unit)
            WriteDynamic(c, m_dynamic[c] & static_cast<BYTE>(~bit));
    });
}

void CWorldMap::LiftReservation(const Unit& unit, WORD cell) {
    ForReservationCells(unit, cell, false, [&](WORD c, BYTE bit) {
        // The mark after the search reads who holds the cell: asked for now, it comes from
        // memory while the search runs.
        __builtin_prefetch(&m_reservedBy[ReservationSlot(c, bit)]);
        const Unit* standing = StandingUnit(c, bit);
        if (!standing || standing == &unit)
            WriteDynamic(c, m_dynamic[c] & static_cast<BYTE>(~bit));
    });
}

void CWorldMap::GiveBackReservation(Unit& unit, WORD cell, bool keepOwnCells) {
    ForReservationCells(unit, cell, keepOwnCells, [&](WORD c, BYTE bit) {
        ForgetReservation(unit, c, bit);
        if (StandingUnit(c, bit) || ReservedBy(c, bit))
            WriteDynamic(c, m_dynamic[c] | bit);
        else
            WriteDynamic(c, m_dynamic[c] & static_cast<BYTE>(~bit));
    });
}

void CWorldMap::ClearReservation(Unit& unit, WORD cell) {
    GiveBackReservation(unit, cell, true);
}

void CWorldMap::DropReservations(Unit& unit) {
    UnitMoveState& m = unit.moveState;
    const WORD own = unit.location.Packed();
    // It no longer stands on its cells: what it reserved there goes with it.
    GiveBackReservation(unit, own, false);
    if (m.reservedNext != 0 && m.reservedNext != own)
        ClearReservation(unit, m.reservedNext);
    if (m.reservedCell != 0 && m.reservedCell != own) {
        ClearReservation(unit, m.reservedCell);
        m.reservedCell = 0;
        m.reservedNext = 0;
        m.destination = 0;
    }
}
