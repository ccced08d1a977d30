// The art a battle frame draws with on the headless display, for the tests, fuzz targets and
// benchmarks that draw frames: the interface pictures, the object, projectile, structure and
// unit catalogues and the terrain tiles of some groups; and all of it let go again with the
// display. Also the main window with its battle view shown.
#pragma once

#include <memory>

#include "battle/battleview.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/graphics/display.h"
#include "platform/ddraw.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"

namespace testing_support {

// A main window made with the command line, its battle view made, added and shown, the window
// active; the display is not opened.
inline std::unique_ptr<CMainWindow> MakeBattleWindow(const char* commandLine) {
    auto window = std::make_unique<CMainWindow>(commandLine);
    CScreenFactory f;
    InstallBattleView(f);
    window->SetScreenFactory(std::move(f));
    window->CreateScreens();
    window->RootControl->AddChild(window->BattleView);
    window->ScreenFlags = BattleShown;
    window->WindowActive = 1;
    return window;
}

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
