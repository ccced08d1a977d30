// The art a battle frame draws with on the headless display, for the tests, fuzz targets and
// benchmarks that draw frames: the interface pictures, the object, projectile, structure and
// unit catalogues and the terrain tiles of some groups; and all of it let go again with the
// display.
#pragma once

#include "foundation/artcatalogue.h"
#include "foundation/display.h"
#include "foundation/interfaceart.h"
#include "foundation/terraintiles.h"
#include "foundation/unitcatalogue.h"
#include "platform/ddraw.h"

namespace testing_support {

// After InitDisplay, with the sample game's archives mounted.
inline void LoadBattleArt(unsigned terrainGroups) {
    LoadInterfaceArt();
    LoadObjectCatalogue();
    LoadProjectileCatalogue();
    LoadStructureCatalogue();
    LoadUnitCatalogue();
    LoadTerrainTiles(terrainGroups);
}

// The art, the display, its shade tables and the video backend it was opened on.
inline void FreeBattleArtAndDisplay() {
    FreeTerrainTiles();
    FreeObjectCatalogue();
    FreeProjectileCatalogue();
    FreeStructureCatalogue();
    FreeUnitCatalogue();
    FreeInterfaceArt();
    ShutdownDisplay();
    FreeBlendTable();
    platform::SetVideoBackendFactory(nullptr);
}

} // namespace testing_support
