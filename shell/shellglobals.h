// State the shell shares with the controls, the battle view and the pointer.
#pragma once

#include <string>

#include "platform/msgqueue.h"
#include "platform/wintypes.h"

// The main window's handle, for code that posts game commands without a window object.
extern HWND MainWindowHandle;
// 1 while the key is held, as last seen by the main window.
extern int CtrlDown;
extern int ShiftDown;
extern int AltDown;
// 1 between a left button press and its release inside the window.
extern int LeftButtonDown;

// 0 network client, 1 host and play, 2 single player, 3 dedicated server.
inline constexpr int SessionClient = 0;
inline constexpr int SessionHostAndPlay = 1;
inline constexpr int SessionSinglePlayer = 2;
inline constexpr int SessionDedicatedServer = 3;
extern int SessionMode;

// Start-up state: the movie set's folder ("video4" or "video8"), whether the movie archives are
// mounted, and "-trace" (protocol diagnostics in the message log).
extern std::string VideoSetName;
extern int MoviesAvailable;
extern int TraceMessages;

// The client's last connection error: 0 none, 0x1000 | the host's error code, 0x1004 the
// scenario the host named could not be loaded, 0x1007 no player entry after joining, 0x1009 no
// answer from the host in time. Its low byte picks the text (ClientErrorText).
extern int ClientErrorCode;
inline constexpr int ClientErrorHost = 0x1000;
inline constexpr int ClientErrorScenario = 4100;
inline constexpr int ClientErrorNoPlayer = 4103;
inline constexpr int ClientErrorNoAnswer = 4105;
// No tick from the host within a minute of entering the battle.
inline constexpr int ClientErrorBattleTimeOut = 0x1005;
// The text of a connection error, by its low byte c: main text line 192 + c for c up to 10,
// else line c of the patch text table, and for a line past that table the text of c = 10.
const char* ClientErrorText(int code);
// The program's exit status once its window has closed normally: 0, or 1 after a session start
// that failed in a way whatever started the program must see (a server that can't listen).
extern int ExitStatus;
// The game time at which the host last confirmed that the hero was saved.
extern int LastHeroSaveTime;

// Posts a game command (or any message) to the main window; FALSE when there is none.
BOOL PostToMainWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// A whole file of the game's folders (archives first) as text; false when it does not open.
bool ReadGameText(const char* name, std::string* text);

// Selects the cursor (an index of GameCursors) when it is loaded.
void SelectGameCursor(int id);
// Line n of the patch text table; empty when the table or the line is missing.
const char* PatchTextLine(int n);
