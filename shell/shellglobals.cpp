#include "shell/shellglobals.h"

HWND MainWindowHandle = nullptr;
int CtrlDown = 0;
int ShiftDown = 0;
int AltDown = 0;
int LeftButtonDown = 0;
int SessionMode = SessionSinglePlayer;

BOOL PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!MainWindowHandle)
        return FALSE;
    return PostMessage(MainWindowHandle, message, wParam, lParam);
}
