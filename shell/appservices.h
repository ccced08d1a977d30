// The start-up and shut-down steps whose work belongs to parts of the game not built yet (the
// campaign and its hall of fame, the NPC table, the global map, the current mission). Each is a
// hook that does nothing until the library that does that work installs it.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/wintypes.h"

class CFile;
class CPanel;
struct CScreenFactory;

struct CAppServices {
    std::function<void()> readGeneralScenario;
    std::function<void(CFile&)> readFameHall;
    std::function<void()> defaultFameHall;
    std::function<void(CFile&)> writeFameHall;
    // The hall of fame read at start-up and written at exit where it lives; when set they
    // are used in place of the three above, which go through "famehall.dat" of the current
    // folder.
    std::function<void()> loadFameHall;
    std::function<void()> keepFameHall;
    std::function<void()> reloadGlobalMap;
    std::function<void()> loadNpcTable;
    std::function<void()> freeNpcTable;
    // The campaign's current mission number (its cut-scene is the line "m<number>" of the
    // cut-scene paths).
    std::function<int()> currentMission;
    // The campaign keeps the party of the world when the battle view ends a mission.
    std::function<void()> storePartyFromWorld;
    // The main menu's reloads: the host's static data tables (from "World\Data\").
    std::function<void()> loadStaticData;
    // The front end's part of the main menu: whether a saved game exists, the menu's button
    // mask (0x10 disables loading), the command a command-line switch chose.
    std::function<bool()> saveGamesExist;
    std::function<void(CPanel* menu, int mask)> setMenuButtons;
    std::function<void(CPanel* menu, int command)> menuChosen;
    // Installs the makers of the screens that the folders above the shell build (the battle
    // view), before the main window makes its screens.
    std::function<void(CScreenFactory&)> installScreens;
    // Fills the one table of monster prototypes that a battle shows monsters with until the
    // host sends their own values (what links the world installs it).
    std::function<void()> buildUnitPrototypes;
    // The campaign has been played to its end.
    std::function<bool()> campaignFinished;
    // The hero files' part of the sessions: a new hero from "-name", "-mage" and "-female";
    // the wait until the host has accepted the hero (1, else 0 with the reason in
    // ClientErrorCode). Without them the command line's hero is taken as it is and no
    // acceptance is awaited.
    std::function<void()> heroFromCommandLine;
    // The campaign state's part of a saved game, after the client block; false when what
    // the file holds can't be read.
    std::function<void(CFile&)> saveCampaign;
    std::function<bool(CFile&)> loadCampaign;
    // The campaign's shop price range (lowest, highest), which the host's shop restocks within
    // when a game saved between battles is loaded.
    std::function<std::pair<int, int>()> shopPriceRange;
    std::function<int()> waitForServer;
    // The game commands the shell leaves to the front end and the campaign (their screens and
    // dialogs): every main window made afterwards hands them here
    // (CMainWindow::SetGameCommandHandler replaces it for one window).
    std::function<void(UINT command, WPARAM wParam, LPARAM lParam)> gameCommands;
    // The campaign's part of a single-player game: a new campaign at level 1 with its first main
    // mission taken, and the level the hero selection chose.
    std::function<void()> newCampaign;
    std::function<void(int level)> setCampaignLevel;
    // The hero selection screen, as it is shown: the hero's name, the current level (0 to 2)
    // and the class-and-sex choice (the hero flags shifted right by 6).
    std::function<void(CPanel* screen, const std::string& name, int level, int choice)>
        setHeroChoice;
};

CAppServices& AppServices();
