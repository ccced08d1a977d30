/*
 * Keeps a coarse grid of owner bit masks and answers which owners may be near a cell. A build
 * empties the grid, ORs in one bit per owner found, then notes its source and that source's change
 * counts. IsCurrent compares those notes with the present counts. The queries make no such check,
 * so callers must build first and rebuild once the grid is out of date.
 */
#include "ai/ownerblocks.h"

#include <algorithm>
#include <bit>

#include "ai/relationtable.h"
#include "world/lists/tokenmap.h"
#include "world/map/worldmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

void COwnerBlocks::Clear() {
    m_owners.assign(static_cast<std::size_t>(kBlocksPerSide * kBlocksPerSide), 0);
    ++m_builds;
    m_made = true;
}

void COwnerBlocks::Add(WORD cell, const Player* owner) {
    // Units without an owner, or with an id the relation table does not hold, leave no bit.
    if (!owner || owner->id < 1 || owner->id >= RelationTable::kSides)
        return;
    // Cell (13, 6) falls in block (3, 1).
    const int bx = (cell & 0xFF) >> kBlockShift;
    const int by = (cell >> 8) >> kBlockShift;
    m_owners[static_cast<std::size_t>(by * kBlocksPerSide + bx)] |= std::uint64_t{1} << owner->id;
}

void COwnerBlocks::BuildFromWalkers(const CWorldMap& map) {
    Clear();
    map.Entries().ForEach([this](WORD cell, const MapCellEntry& entry) {
        if (const Unit* walker = entry.walker.Get())
            Add(cell, walker->Owner());
    });
    m_source = &map;
    m_changes = map.WalkerPlacements();
}

void COwnerBlocks::BuildFromLocations(const TokenMap& units) {
    Clear();
    const std::size_t slots = units.SlotCount();
    for (std::size_t i = 0; i < slots; ++i) {
        if (const Unit* u = units.SlotAt(i))
            Add(u->location.Packed(), u->Owner());
    }
    m_source = &units;
    // m_changes holds a different counter for each kind of build; m_source tells which kind it
    // belongs to.
    m_changes = CLocation::CellChanges();
    m_slots = slots;
    m_shifts = units.SlotShifts();
}

bool COwnerBlocks::IsCurrent(const CWorldMap& map) const {
    return m_made && m_source == &map && m_changes == map.WalkerPlacements();
}

bool COwnerBlocks::IsCurrent(const TokenMap& units) const {
    return m_made && m_source == &units && m_changes == CLocation::CellChanges() &&
           m_slots == units.SlotCount() && m_shifts == units.SlotShifts();
}

// Whole blocks are read, so x from 5 to 6 covers cells 4 to 7. A clear bit proves the owner
// absent, but a set bit may come from a unit just outside the square.
std::uint64_t COwnerBlocks::OwnersIn(int x0, int y0, int x1, int y1) const {
    std::uint64_t owners = 0;
    const int bx0 = x0 >> kBlockShift;
    const int bx1 = x1 >> kBlockShift;
    for (int by = y0 >> kBlockShift; by <= y1 >> kBlockShift; ++by) {
        const std::uint64_t* row = &m_owners[static_cast<std::size_t>(by * kBlocksPerSide)];
        for (int bx = bx0; bx <= bx1; ++bx)
            owners |= row[bx];
    }
    return owners;
}

std::uint64_t COwnerBlocks::OwnersAround(WORD cell, int radius) const {
    const int r = std::max(radius, 0);
    const int cx = cell & 0xFF;
    const int cy = cell >> 8;
    return OwnersIn(std::max(cx - r, 0), std::max(cy - r, 0), std::min(cx + r, kGridSize - 1),
                    std::min(cy + r, kGridSize - 1));
}

std::uint64_t COwnerBlocks::EnemiesOf(const RelationTable& relations, int ownerId,
                                      std::uint64_t owners) {
    std::uint64_t enemies = 0;
    // Each pass drops the lowest set bit: 1010 in binary yields id 1, then id 3.
    for (; owners != 0; owners &= owners - 1) {
        const int id = std::countr_zero(owners);
        if ((relations.Get(ownerId, id) & kRelationEnemy) != 0)
            enemies |= std::uint64_t{1} << id;
    }
    return enemies;
}
