// The world map's parameters from "World\Data\map.reg": terrain costs, path finding and
// scanning.
#pragma once

#include <array>

#include "platform/wintypes.h"

class CRegistry;

inline constexpr const char* kMapParametersFile = "World\\Data\\map.reg";

// Terrain kinds; the cost table is indexed by them.
enum TerrainKind : BYTE {
    kTerrainNone = 0,
    kTerrainLand = 1,
    kTerrainGrass = 2,
    kTerrainFlowers = 3,
    kTerrainSand = 4,
    kTerrainCracked = 5,
    kTerrainStones = 6,
    kTerrainSavanna = 7,
    kTerrainMountain = 8,
    kTerrainWater = 9,
    kTerrainRoad = 10,
    kTerrainInvalid = 255,
};
inline constexpr int kTerrainKinds = 11;
inline constexpr BYTE kImpassableCost = 255;

struct CMapParameters {
    // By terrain kind; entry 0 (no terrain) is impassable. Costs are bytes: the low 8 bits of
    // the value read.
    std::array<BYTE, kTerrainKinds> cost{kImpassableCost, 8, 8, 9, 14, 6, 12, 11, 16, 8, 6};
    int speedMultiplier = 8;
    int staticScanAhead = 5;
    int dynamicScanAhead = 3;
    int staticRefreshRate = 16;
    int dynamicRefreshRate = 32;
    int dynamicByStaticLookup = 3;
    int staticIsntNeeded = 5;
    int scanShift = 7;

    bool operator==(const CMapParameters&) const = default;
};

// The values of the tree, each key's default where it has none; raises CRegException when a
// key has the wrong type.
CMapParameters ReadMapParameters(const CRegistry& reg);
// The values of the file, opened through the file system. A file that is missing or can't be
// read gives every default (nothing is reported).
CMapParameters LoadMapParameters(const char* fileName = kMapParametersFile);
