// The path finder's wave: summed step costs spread from a start over the distance layer, one
// generation of steps at a time, until the goal is reached or a bound on the generations runs
// out. The hot part of the server; kept apart from the map's rules about units and paths.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/wintypes.h"

// The distance layer's value of a cell that the last search has not reached.
inline constexpr WORD kUnreached = 0xFFFF;
// Step costs of units that don't pay terrain.
inline constexpr unsigned kPlainStraightStep = 2;
inline constexpr unsigned kPlainDiagonalStep = 3;

class CPathWave {
public:
    struct Search {
        const BYTE* flags; // the flag layer searched, 256 x 256
        const BYTE* cost;  // the cost layer, read when the unit pays terrain
        BYTE mask;         // flag bits that block the unit
        int size;          // side of the unit's square footprint, at least 1
        bool terrain;      // steps cost the cost of the cell entered (else 2, diagonals 3)
        WORD start;
        WORD goal;
        int bound; // generations at most
    };

    CPathWave();

    // The search: the start gets 0, then generations go in pairs while the goal is unreached,
    // some cell is left to expand and the bound is not reached. Expanding a cell tries its
    // neighbours in a fixed order (size 1: north-west, north-east, south-west, south-east,
    // north, west, east, south; larger footprints: dx from -1 to 1, dy from -1 to 1 within);
    // a neighbour whose footprint is free and whose distance drops is appended to the next
    // generation, once per drop. A cell's distance is read when its turn comes, so a value
    // lowered earlier in the same generation is used at once. Straight steps cost the cost of
    // the cell entered, diagonals one and a half times that (truncated). A sum that reaches
    // kUnreached lowers nothing.
    void Run(const Search& search);

    WORD Distance(WORD cell) const { return m_distance[cell]; }

private:
    // Makes room for a generation that expands `cells` cells.
    WORD* Reserve(size_t cells);

    std::array<WORD, 65536> m_distance;
    // The distance each cell had when it was last expanded: expanding it again with the same
    // distance can lower nothing, so it is skipped.
    std::array<WORD, 65536> m_expandedAt;
    // Every cell appended, generation after generation, in order; the next search resets only
    // these.
    std::vector<WORD> m_frontier;
    size_t m_count = 0;
};
