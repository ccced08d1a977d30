/*
 * Decodes a tile code into a terrain kind and an entry cost by mixing the costs of the two kinds
 * its pair names, with one tile set handled apart by fixed rules and a fixed cost.
 */
#include "world/map/terrain.h"

namespace {

constexpr int kSpecialTileSet = 2;
constexpr BYTE kDefaultCost = 8;

} // namespace

TileTerrainResult TileTerrain(WORD code, const std::array<BYTE, kTerrainKinds>& cost) {
    const int nibble = code & 0xF;
    const int row = (code >> 4) & 3;
    if (((code >> 8) & 3) == kSpecialTileSet) {
        BYTE kind = kTerrainWater;
        if (nibble >= 8)
            kind = kTerrainInvalid;
        else if (nibble == 4 && row == 1)
            kind = kTerrainLand;
        return {kind, kDefaultCost};
    }
    // The shape table has 14 columns, so 14 and 15 must leave before it is read.
    if (nibble >= 14)
        return {kTerrainInvalid, kDefaultCost};
    const TerrainPair pair = kTerrainPairs[(code >> 6) & 0xF];
    const int shape = kBlendShapes[row][nibble];
    const int a = cost[pair.first];
    const int b = cost[pair.second];
    const BYTE kind = shape <= 2 ? pair.second : pair.first;
    int c = kDefaultCost;
    switch (shape) {
    case 1:
        c = b;
        break;
    case 2:
        // With a = 16 and b = 8, shapes 2, 3 and 4 give 10, 12 and 14.
        c = (3 * b + a) / 4;
        break;
    case 3:
        c = (b + a) / 2;
        break;
    case 4:
        c = (3 * a + b) / 4;
        break;
    case 5:
        c = a;
        break;
    default:
        break;
    }
    return {kind, static_cast<BYTE>(c)};
}
