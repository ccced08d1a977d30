// Who stands on a cell: units, buildings and sacks in the cell entries.
#include <algorithm>
#include <string>
#include <vector>

#include "world/map/squarerings.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/sack.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace {

// Every unit update flag.
constexpr DWORD kWholeUpdate = 0xFFFFFFFF;

// The slot a unit of the move kind takes, or null for kinds without one.
Ref<Unit> MapCellEntry::*UnitSlot(int moveKind) {
    // Kinds 1 and 2 share one slot and so keep each other off a cell, while a flyer can be over
    // either.
    if (moveKind == 1 || moveKind == 2)
        return &MapCellEntry::walker;
    if (moveKind == 3)
        return &MapCellEntry::flyer;
    return nullptr;
}

// The cells a building takes up: the footprint cells whose cell-mask bit is set, rows top to
// bottom, each left to right.
std::vector<WORD> BuildingCells(const Building& b) {
    // Worked out anew from the location and the cell mask on each call, so a building must be
    // removed with the same values it was placed with.
    std::vector<WORD> cells;
    for (int r = 0; r < b.footprintHeight; ++r) {
        for (int c = 0; c < b.footprintWidth; ++c) {
            if ((b.cellMask >> b.FootprintBit(c, r)) & 1)
                cells.push_back(PackCell(b.location.X() + c, b.location.Y() + r));
        }
    }
    return cells;
}

std::string CellText(WORD cell) {
    return "(" + std::to_string(cell & 0xFF) + ", " + std::to_string(cell >> 8) + ")";
}

// Posts on the world's console that the cell holds another token than the one taken off it.
void PostMismatch(const Token& token, const char* what, WORD cell, const Token* holder) {
    if (World* world = token.WorldOrNull())
        world->Console().Post("Cell " + CellText(cell) + " holds " + what + " " +
                              std::to_string(holder ? holder->Id() : 0) + ", not " +
                              std::to_string(token.Id()) + ": left as it is");
}

} // namespace

// Takes all the cells of the footprint from the unit's present location, or none. The entry
// position is recorded first, so a failed attempt changes it too.
bool CWorldMap::AddUnit(Unit& unit) {
    CLocation& at = unit.location;
    unit.moveState.entered = {at.X(), at.Y(), at.SubX(), at.SubY()};
    const int size = unit.GetSize();
    // If the last cell of a size 2 unit is refused (i and j both 1), k runs from 0 to 2 and clears
    // the three cells taken before it. ClearUnitSlot is used there because it leaves the unit's
    // record of where it left untouched.
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            if (AddUnitToCell(unit, at.X() + i, at.Y() + j))
                continue;
            // Give back the cells taken so far: the rows above, and this row's cells before.
            for (int k = 0; k < j * size + i; ++k)
                ClearUnitSlot(unit, at.X() + k % size, at.Y() + k / size);
            return false;
        }
    }
    return true;
}

bool CWorldMap::AddUnitToCell(Unit& unit, int x, int y) {
    const int kind = unit.GetMoveKind();
    if (!UnitCellBit(kind) || !IsOnGrid(x, y))
        return false;
    const WORD cell = PackCell(x, y);
    // Flyers don't set off traps.
    if (kind != 3)
        FireTrap(unit, cell);
    const auto slot = UnitSlot(kind);
    if (const MapCellEntry* found = m_entries.Find(cell); found && (found->*slot).Get())
        return false;
    // The entry is created only once the slot is known to be free, so a refusal creates none.
    GetOrCreateEntry(cell).*slot = &unit;
    if (kind != 3)
        ++m_walkerPlacements;
    RefreshCell(cell);
    return true;
}

void CWorldMap::FireTrap(Unit& unit, WORD cell) {
    const MapCellEntry* entry = m_entries.Find(cell);
    World* world = unit.WorldOrNull();
    if (!entry || !entry->IsTrap() || !world)
        return;
    // Copied out first, so the effect's arguments don't depend on the entry while the host does
    // its work.
    const CellSpecial trap = entry->special;
    world->Host().CreateOrderEffect13(trap[2], trap[3], unit, trap[0], trap[1]);
}

// Takes a token off a cell only if that token is the one in the slot. An empty slot gives false
// without a message; another holder stays, and the mismatch is posted.
template <class T>
bool CWorldMap::TakeOffCell(WORD cell, Ref<T> MapCellEntry::*slot, T& token, const char* what) {
    MapCellEntry* entry = m_entries.Find(cell);
    T* holder = entry ? (entry->*slot).Get() : nullptr;
    if (!holder)
        return false;
    if (holder != &token) {
        PostMismatch(token, what, cell, holder);
        return false;
    }
    (entry->*slot).Reset();
    // The slot is emptied before the refresh, and the entry goes last. The entry pointer must not
    // be used after that.
    RefreshCell(cell);
    RemoveEntryIfEmpty(cell);
    return true;
}

bool CWorldMap::ClearUnitSlot(Unit& unit, int x, int y) {
    const auto slot = UnitSlot(unit.GetMoveKind());
    // The grid test has to come before PackCell, which would turn column 256 into column 0 and
    // clear a cell on the far side.
    return slot && IsOnGrid(x, y) && TakeOffCell(PackCell(x, y), slot, unit, "unit");
}

// Unlike ClearUnitSlot, it also records the position the unit left, but only when the cell really
// was its own.
bool CWorldMap::RemoveUnitFromCell(Unit& unit, int x, int y) {
    if (!ClearUnitSlot(unit, x, y))
        return false;
    const CLocation& at = unit.location;
    unit.moveState.left = {at.X(), at.Y(), at.SubX(), at.SubY()};
    return true;
}

// The removal stands before "&& all", so the remaining cells are still cleared after one has
// failed.
bool CWorldMap::RemoveUnitCells(Unit& unit) {
    bool all = true;
    const int size = unit.GetSize();
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i)
            all = RemoveUnitFromCell(unit, unit.location.X() + i, unit.location.Y() + j) && all;
    }
    return all;
}

// Reservations are kept when any cell could not be cleared.
bool CWorldMap::RemoveUnit(Unit& unit) {
    if (!RemoveUnitCells(unit))
        return false;
    DropReservations(unit);
    return true;
}

// Two opposite corners are enough to show that a square lies inside: size 2 at (20, 20) tests (20,
// 20) and (21, 21).
bool CWorldMap::CanTeleportTo(const Unit& unit, int x, int y) const {
    const int last = std::max(unit.GetSize(), 1) - 1;
    if (!IsInside(x, y) || !IsInside(x + last, y + last))
        return false;
    const WORD cell = PackCell(x, y);
    return FootprintFree(unit, cell) && FootprintFreeDynamic(unit, cell);
}

// The order matters: the old cells are cleared from the old location, then the location changes,
// then the new cells are taken. The AI and the clients are told last, when the unit has its new
// position.
bool CWorldMap::TeleportUnit(Unit& unit, int x, int y) {
    if (!CanTeleportTo(unit, x, y))
        return false;
    if (RemoveUnitCells(unit))
        DropReservations(unit);
    unit.location.SetCell(x, y);
    if (!AddUnit(unit)) {
        if (World* world = unit.WorldOrNull())
            world->Console().Post("Unit " + std::to_string(unit.Id()) + " can't stand on " +
                                  CellText(PackCell(x, y)) + " after its teleport");
    }
    if (m_ai)
        m_ai->SetIdleAtPosition(unit);
    if (World* world = unit.WorldOrNull())
        world->Notifier().SendUnitUpdate(unit, nullptr, kWholeUpdate);
    return true;
}

bool CWorldMap::FootprintFreeBoth(const Unit& unit) const {
    const WORD cell = unit.location.Packed();
    return FootprintFree(unit, cell) && FootprintFreeDynamic(unit, cell);
}

Unit* CWorldMap::UnitAt(WORD cell) const {
    const MapCellEntry* entry = m_entries.Find(cell);
    return entry ? entry->walker.Get() : nullptr;
}

Unit* CWorldMap::UpperUnitAt(WORD cell) const {
    const MapCellEntry* entry = m_entries.Find(cell);
    return entry ? entry->flyer.Get() : nullptr;
}

// All cells or none: when one is refused, those taken before it are given back.
bool CWorldMap::PlaceBuilding(Building& building) {
    const std::vector<WORD> cells = BuildingCells(building);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (SetBuildingCell(building, cells[i]))
            continue;
        for (size_t back = 0; back < i; ++back)
            TakeOffCell(cells[back], &MapCellEntry::building, building, "building");
        return false;
    }
    return true;
}

// Any building in the slot refuses, even this same one, so placing a building twice fails at its
// first cell and leaves the first placing as it was.
bool CWorldMap::SetBuildingCell(Building& building, WORD cell) {
    if (BuildingAt(cell & 0xFF, cell >> 8))
        return false;
    GetOrCreateEntry(cell).building = &building;
    RefreshCell(cell);
    return true;
}

// Goes on through all the cells after a failure; true means each of them held this building.
bool CWorldMap::RemoveBuilding(Building& building) {
    bool all = true;
    for (const WORD cell : BuildingCells(building))
        all = TakeOffCell(cell, &MapCellEntry::building, building, "building") && all;
    return all;
}

Building* CWorldMap::BuildingAt(int x, int y) const {
    const MapCellEntry* entry = m_entries.Find(PackCell(x, y));
    return entry ? entry->building.Get() : nullptr;
}

bool CWorldMap::CanPlaceSack(WORD cell) const {
    return IsInside(cell & 0xFF, cell >> 8) && (m_dynamic[cell] & kCellBlocksWalkers) == 0 &&
           !SackAtCell(cell);
}

bool CWorldMap::PlaceSack(Sack& sack) {
    const WORD cell = sack.location.Packed();
    if (!CanPlaceSack(cell))
        return false;
    // Must be asked before GetOrCreateEntry, after which an entry would be found in any case. The
    // cell is refreshed only when it gains its entry here.
    const bool created = m_entries.Find(cell) == nullptr;
    GetOrCreateEntry(cell).sack = &sack;
    if (created)
        RefreshCell(cell);
    return true;
}

bool CWorldMap::RemoveSack(Sack& sack) {
    // The cell comes from the sack's location, so that must not have changed since it was placed.
    return TakeOffCell(sack.location.Packed(), &MapCellEntry::sack, sack, "sack");
}

Sack* CWorldMap::SackAtCell(WORD cell) const {
    const MapCellEntry* entry = m_entries.Find(cell);
    return entry ? entry->sack.Get() : nullptr;
}

// Tries the centre, then the rings round it, and stops at the first cell that fits; the result is
// empty if none does. A cell that already has a sack fits too, so the caller must check for one:
// PlaceSack would refuse that cell.
std::optional<WORD> CWorldMap::SackDropCell(WORD centre, int radius) const {
    const int cx = centre & 0xFF;
    const int cy = centre >> 8;
    std::optional<WORD> found;
    const auto fits = [&](int dx, int dy) {
        const int x = cx + dx;
        const int y = cy + dy;
        if (!IsInside(x, y))
            return false;
        const WORD cell = PackCell(x, y);
        if (SackAtCell(cell) || CanPlaceSack(cell))
            found = cell;
        return found.has_value();
    };
    if (!fits(0, 0))
        WalkSquareRings(radius, [&](int dx, int dy, bool) { return fits(dx, dy); });
    return found;
}
