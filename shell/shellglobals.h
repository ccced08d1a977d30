// State the shell shares with the controls, the battle view and the pointer.
#pragma once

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

// Posts a game command (or any message) to the main window; FALSE when there is none.
BOOL PostToMainWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
