// The AI's awareness grid: which parts of the map the players' units are near, counted over
// blocks of 8 x 8 cells, and how many computer units that makes alert. The AI recomputes it at
// the start of each of its turns (CWorldMap::Refresh).
#pragma once

#include <array>

#include "platform/wintypes.h"

class TokenMap;

class CAwarenessGrid {
public:
    static constexpr int kBlockCells = 8;
    // Blocks 0..31 of the grid at rows and columns 1..32, with a rim of one block round them.
    static constexpr int kSide = 34;

    // Every counter and total to 0, then: each unit of a player's side (not a computer side)
    // adds 1 to the blocks of the 5 x 5 square round its own block, leaving out the square's
    // corners (blocks beyond the rim are left out); each unit of a computer side adds 1 to its
    // group's alert count (which starts at 0) when its group is always alert or its own block
    // was counted. Units without an owner take no part, but count among the units.
    void Refresh(TokenMap& units);

    // The counter of block (x / 8, y / 8) for blocks 0..31; 0 outside them.
    DWORD BlockCount(int blockX, int blockY) const;

    // Computer units made alert, the units that are not, and those alert because their group
    // always is.
    DWORD alerted = 0;
    DWORD notAlerted = 0;
    DWORD alwaysAlerted = 0;

private:
    // m_counts[blockX + 1][blockY + 1].
    std::array<std::array<DWORD, kSide>, kSide> m_counts{};
};
