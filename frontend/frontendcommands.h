// The game commands that the main window leaves to the front end and the campaign (their
// screens and dialogs), in one table: for each, when it acts, the screen or dialog it opens and
// what it does. A command whose screen is not built yet tells the player so in a message
// dialog ("The <name> screen is not available yet."): its entry has no handler, or names the
// window's member that its screen's maker would fill. A screen that gets built replaces its
// entry's handler. The commands the shell carries out itself (sessions, battles, saves, the tips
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
// The entry of the command, or null.
const FrontEndCommand* FindFrontEndCommand(UINT command);
// The notice of a screen that is not built yet.
std::string NotThereYetText(const char* screen);
// What the town says when the shop finds no customer (the player's hero is not in the party).
inline constexpr const char* kShopWithoutHeroText =
    "The shopkeeper deals only with your hero, and your hero is not here.";

// The handler of the commands the main window leaves (CMainWindow::SetGameCommandHandler).
void RunFrontEndCommand(UINT command, WPARAM wParam, LPARAM lParam);
// The makers of what the front end builds for the main window: the main menu, the credits,
// logo, hall of fame and documents screens, the message dialog, the battle's tips panel and the
// hero screens.
void InstallFrontEndScreens(CScreenFactory& factory);
// The handler into AppServices().gameCommands, the main menu's hooks (saved games, its buttons'
// mask, a command chosen from the command line), the hall of fame's reading at start-up (when
// nothing reads it yet), the hero screens' services, and the makers after those already
// installed.
void InstallFrontEnd();

// Messages to the logo screen: the picture to show, and for how long (ms).
inline constexpr UINT MessageLogoPicture = 1082;
inline constexpr UINT MessageLogoTime = 1081;
// The logo screen's end (wParam the picture shown last).
inline constexpr UINT CommandLogoNext = 1080;
