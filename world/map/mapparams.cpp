/*
 * Fills a CMapParameters from a registry tree. The struct starts with its defaults, and each
 * field's present value goes to the tree as the fallback for its own key, so a missing key leaves
 * its default standing. The file loader opens the tree and runs the same reader on it.
 */
#include "world/map/mapparams.h"

#include "foundation/files/registry.h"

namespace {

// Indexed by terrain kind, so the order has to match TerrainKind. Entry 0 is null, which is why
// the reading loop starts at 1.
constexpr const char* kCostKeys[kTerrainKinds] = {
    nullptr,      "CostLand",    "CostGrass",    "CostFlowers", "CostSand", "CostCracked",
    "CostStones", "CostSavanna", "CostMountain", "CostWater",   "CostRoad",
};

} // namespace

CMapParameters ReadMapParameters(const CRegistry& reg) {
    CMapParameters p;
    for (int kind = 1; kind < kTerrainKinds; ++kind)
        p.cost[kind] = static_cast<BYTE>(reg.GetInt("Terrain", kCostKeys[kind], p.cost[kind]));
    const char* const path = "Path Finding";
    p.speedMultiplier = reg.GetInt(path, "SpeedMultiplier", p.speedMultiplier);
    p.staticScanAhead = reg.GetInt(path, "StaticScanAhead", p.staticScanAhead);
    p.dynamicScanAhead = reg.GetInt(path, "DynamicScanAhead", p.dynamicScanAhead);
    p.staticRefreshRate = reg.GetInt(path, "StaticRefreshRate", p.staticRefreshRate);
    p.dynamicRefreshRate = reg.GetInt(path, "DynamicRefreshRate", p.dynamicRefreshRate);
    p.dynamicByStaticLookup = reg.GetInt(path, "DynamicByStaticLookup", p.dynamicByStaticLookup);
    p.staticIsntNeeded = reg.GetInt(path, "StaticIsntNeeded", p.staticIsntNeeded);
    p.scanShift = reg.GetInt("Scanning", "ScanShift", p.scanShift);
    return p;
}

CMapParameters LoadMapParameters(const char* fileName) {
    try {
        const CRegistry reg(fileName);
        return ReadMapParameters(reg);
    } catch (const CRegException&) {
    } catch (const CFileException&) {
    }
    // Reached only after one of the two exceptions. Values read before it are dropped with the
    // reader's local struct, so a half-read file gives plain defaults.
    return CMapParameters();
}
