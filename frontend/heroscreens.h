// The hero screens' part of the main window: their makers, what the window hands the selection
// screen before it shows, a new single-player game (command 1061), and what follows the end of
// the selection and of the creation screen. Main thread only.
#pragma once

#include "platform/wintypes.h"

class CMainWindow;
class CVisualObject;
struct CScreenFactory;

// The campaign's first main mission, the one a new single-player game starts with.
inline constexpr int FirstCampaignMission = 10;

// The makers of the selection (1126) and the creation screen (1110).
void InstallHeroScreens(CScreenFactory& factory);
// The hand-over to the selection screen (AppServices().setHeroChoice), and the campaign's
// current mission while no campaign state answers for it (AppServices().currentMission).
void InstallHeroServices();

// The mission a new game set, which the campaign's current mission is until the campaign
// state exists; 0 before the first new game.
int NewGameMission();

// Command 1061: a new single-player campaign. The host starts in this process, the level is 1
// and the mission the first; then the current hero from the command line and the selection
// screen (a dedicated server starts the battle at once).
void StartNewGame(CMainWindow& w);
// The end of a hero screen (command 1100 with it); false for another object.
bool HeroScreenEnded(CMainWindow& w, CVisualObject* screen);
