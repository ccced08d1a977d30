// Terrain of a map tile: a tile code's bits 6-9 name a pair of terrain kinds, bits 4-5 and
// 0-3 the shape in which the two blend; the kind and the cost of entering the cell follow.
#pragma once

#include <array>

#include "platform/wintypes.h"
#include "world/map/mapparams.h"

struct TerrainPair {
    BYTE first;
    BYTE second;
};

// Pairs of terrain kinds by bits 6-9 of the tile code; unused pairs are zero.
inline constexpr std::array<TerrainPair, 16> kTerrainPairs{{
    {2, 1},
    {5, 1},
    {4, 1},
    {7, 1},
    {6, 1},
    {5, 6},
    {3, 7},
    {8, 6},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {10, 1},
    {0, 0},
    {0, 0},
    {0, 0},
}};

// Blend shapes by bits 4-5 (row) and bits 0-3 (column, below 14): 1 all second kind .. 5 all
// first kind.
inline constexpr BYTE kBlendShapes[4][14] = {
    {2, 3, 2, 4, 3, 4, 2, 2, 2, 2, 4, 4, 4, 4},
    {3, 5, 3, 3, 1, 3, 2, 4, 2, 2, 4, 2, 4, 4},
    {2, 3, 2, 4, 3, 4, 2, 4, 2, 2, 4, 2, 4, 4},
    {5, 5, 5, 5, 5, 5, 2, 2, 2, 2, 4, 4, 4, 4},
};

struct TileTerrainResult {
    BYTE kind;
    BYTE cost;
    bool operator==(const TileTerrainResult&) const = default;
};

// The terrain kind and cost of a 10-bit tile code, costs taken from the table.
TileTerrainResult TileTerrain(WORD code, const std::array<BYTE, kTerrainKinds>& cost);
