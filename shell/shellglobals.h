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

// Posts a game command (or any message) to the main window; FALSE when there is none.
BOOL PostToMainWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
