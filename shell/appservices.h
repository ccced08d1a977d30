// The start-up and shut-down steps whose work belongs to parts of the game not built yet (the
// campaign and its hall of fame, the NPC table, the global map, the current mission). Each is a
// hook that does nothing until the library that does that work installs it.
#pragma once

#include <functional>

class CFile;

struct CAppServices {
    std::function<void()> readGeneralScenario;
    std::function<void(CFile&)> readFameHall;
    std::function<void()> defaultFameHall;
    std::function<void(CFile&)> writeFameHall;
    std::function<void()> reloadGlobalMap;
    std::function<void()> loadNpcTable;
    std::function<void()> freeNpcTable;
    // The campaign's current mission number (its cut-scene is the line "m<number>" of the
    // cut-scene paths).
    std::function<int()> currentMission;
    // The campaign keeps the party of the world when the battle view ends a mission.
    std::function<void()> storePartyFromWorld;
};

CAppServices& AppServices();
