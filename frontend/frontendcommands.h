// The game commands that the main window leaves to the front end (its screens and dialogs), in
// one table: for each, when it acts, the screen or dialog it opens and what it does. A command
// whose screen is not built yet tells the player so in a message dialog ("The <name> screen is
// not available yet."): its entry has no handler, or names the window's member that its screen's
// maker would fill. A screen that gets built replaces its entry's handler. The campaign's screens
// have a table of their own rows (campaign/commands/campaigncommands.h), whose handler comes
// before this one. The commands the shell carries out itself (sessions, battles, saves, the tips
// panel, the ends of network games) never come here.
#pragma once

#include <span>
#include <string>

#include "platform/wintypes.h"

class CMainWindow;
class CPanel;
struct CScreenFactory;

struct FrontEndCommand {
    UINT command;
    // When the command acts; null: always. Otherwise it does nothing.
    bool (*when)(const CMainWindow& w, WPARAM wParam);
    // The screen or dialog it opens, as the notice names it.
    const char* screen;
    // The window's member that holds the screen; while it is null the screen is not there.
    CPanel* CMainWindow::*member;
    // What it does; null while the screen or dialog is not built.
    void (*run)(CMainWindow& w, WPARAM wParam);
};

std::span<const FrontEndCommand> FrontEndCommands();
// Carries out the table's entry of the command for the main window: nothing unless it acts now;
// the notice while its screen or dialog is not there; else its handler. False when the table
// does not hold the command.
bool RunTableCommand(std::span<const FrontEndCommand> table, UINT command, WPARAM wParam);
// The notice of a screen that is not built yet, and the message dialog that shows it.
std::string NotThereYetText(const char* screen);
void TellNotThereYet(CMainWindow& w, const char* screen);
// The campaign's current mission as AppServices().currentMission says it; 0 without it.
int CurrentCampaignMission();

// The handler of the commands the main window leaves (CMainWindow::SetGameCommandHandler).
void RunFrontEndCommand(UINT command, WPARAM wParam, LPARAM lParam);
// The makers of what the front end builds for the main window: the main menu, the credits and
// logo screens, the message dialog, the gold amount dialog, the battle's tips panel, the
// dedicated server's console and the hero screens.
void InstallFrontEndScreens(CScreenFactory& factory);
// The handler into AppServices().gameCommands, the main menu's hooks (saved games, its buttons'
// mask, a command chosen from the command line), the hero screens' services, and the makers
// after those already installed.
void InstallFrontEnd();

// Messages to the logo screen: the picture to show, and for how long (ms).
inline constexpr UINT MessageLogoPicture = 1082;
inline constexpr UINT MessageLogoTime = 1081;
// The logo screen's end (wParam the picture shown last).
inline constexpr UINT CommandLogoNext = 1080;
