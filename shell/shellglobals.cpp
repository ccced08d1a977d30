#include "shell/shellglobals.h"

#include "shell/appservices.h"

HWND MainWindowHandle = nullptr;
int CtrlDown = 0;
int ShiftDown = 0;
int AltDown = 0;
int LeftButtonDown = 0;
int SessionMode = SessionSinglePlayer;
std::string VideoSetName;
int MoviesAvailable = 1;
int TraceMessages = 0;

BOOL PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!MainWindowHandle)
        return FALSE;
    return PostMessage(MainWindowHandle, message, wParam, lParam);
}

CAppServices& AppServices() {
    static CAppServices services;
    return services;
}
