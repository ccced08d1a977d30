// Which sides' units stand where, by blocks of 4 x 4 cells: per block, a bit per owner id
// (1..49, the ids the relation table holds) of the units on its cells. Made in one look at each
// unit, it tells whether a square of cells can hold a unit of a side: a search for an enemy
// round a cell whose blocks hold none of the searching side's enemies need not look at the
// square. Two kinds: the units in the map's walker slots (what a walk of the slots finds), and
// the live units by their locations' cells (what a look-up of the live units by cells finds).
// Owners are read when the blocks are made; they do not follow a unit that changes its owner.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "world/map/location.h"

class CWorldMap;
class Player;
class RelationTable;
class TokenMap;

class COwnerBlocks {
public:
    static constexpr int kBlockShift = 2;
    static constexpr int kBlocksPerSide = kGridSize >> kBlockShift;

    // Made anew from the units in the map's walker slots, each cell of a unit's footprint in
    // its block.
    void BuildFromWalkers(const CWorldMap& map);
    // Made anew from the list's units (holes left out) at their locations' cells.
    void BuildFromLocations(const TokenMap& units);
    // Whether the blocks were made from this map's walkers and no walker has been put into a
    // slot since.
    bool IsCurrent(const CWorldMap& map) const;
    // Whether they were made from this list's locations, no location's cell has changed since
    // (CLocation::CellChanges), no unit has been listed and no slot has shifted.
    bool IsCurrent(const TokenMap& units) const;
    // Made again before the next use.
    void Forget() { m_made = false; }

    // The owner bits of the blocks that the cells x0..x1 by y0..y1 (on the grid, x0 <= x1 and
    // y0 <= y1) lie in.
    std::uint64_t OwnersIn(int x0, int y0, int x1, int y1) const;
    // The same for the square of the radius (at least 0) round the cell, held to the grid.
    std::uint64_t OwnersAround(WORD cell, int radius) const;
    // The owner bits of one block (bx, by below kBlocksPerSide).
    std::uint64_t OwnersOfBlock(int bx, int by) const {
        return m_owners[static_cast<std::size_t>(by * kBlocksPerSide + bx)];
    }
    // Appends to out the cells x0..x1 by y0..y1 (on the grid, x0 <= x1 and y0 <= y1) that lie
    // in blocks holding an owner of the bits, each cell once; with a test, only the cells it
    // keeps.
    template <class Keep>
    void CellsOfOwners(int x0, int y0, int x1, int y1, std::uint64_t owners,
                       std::vector<WORD>& out, Keep keep) const {
        for (int by = y0 >> kBlockShift; by <= y1 >> kBlockShift; ++by) {
            const int cy0 = std::max(y0, by << kBlockShift);
            const int cy1 = std::min(y1, ((by + 1) << kBlockShift) - 1);
            for (int bx = x0 >> kBlockShift; bx <= x1 >> kBlockShift; ++bx) {
                if ((OwnersOfBlock(bx, by) & owners) == 0)
                    continue;
                const int cx0 = std::max(x0, bx << kBlockShift);
                const int cx1 = std::min(x1, ((bx + 1) << kBlockShift) - 1);
                for (int y = cy0; y <= cy1; ++y) {
                    for (int x = cx0; x <= cx1; ++x) {
                        const WORD cell = PackCell(x, y);
                        if (keep(cell))
                            out.push_back(cell);
                    }
                }
            }
        }
    }
    void CellsOfOwners(int x0, int y0, int x1, int y1, std::uint64_t owners,
                       std::vector<WORD>& out) const {
        CellsOfOwners(x0, y0, x1, y1, owners, out, [](WORD) { return true; });
    }
    // The bits of the owners that the side of the owner id regards as enemies (relations as
    // they are when asked).
    static std::uint64_t EnemiesOf(const RelationTable& relations, int ownerId,
                                   std::uint64_t owners);

    // How many times they have been made (for tests and figures).
    std::uint64_t Builds() const { return m_builds; }

private:
    void Clear();
    void Add(WORD cell, const Player* owner);

    std::vector<std::uint64_t> m_owners;
    // What the blocks were made from, and the counts that tell when they no longer hold.
    const void* m_source = nullptr;
    std::uint64_t m_changes = 0;
    std::uint64_t m_slots = 0;
    std::uint32_t m_shifts = 0;
    bool m_made = false;
    std::uint64_t m_builds = 0;
};
