// The application: start-up, the idle-time loop and shut-down.
#pragma once

#include <memory>
#include <string>

#include "platform/namedevent.h"
#include "platform/wintypes.h"

class CMainWindow;
class CTempFolder;

namespace platform {
class CSdlInput;
}

class CGameApp {
public:
    // serverListFile: the file named after "-tvsfile", handed to the main window.
    CGameApp(std::string commandLine, std::string programPath, std::string serverListFile = {});
    ~CGameApp();
    CGameApp(const CGameApp&) = delete;
    CGameApp& operator=(const CGameApp&) = delete;

    // The start-up steps in order; FALSE when the program must end (the reason was shown).
    BOOL InitInstance();
    // The message loop with an idle pass whenever no message waits; returns the exit code.
    int Run();
    // One round of that loop: the input and the messages waiting, an idle pass, and the sleep
    // until the next pass is due; false when the loop ends (WM_QUIT).
    bool RunPass(LONG count);
    // One idle pass; always asks for more idle time.
    BOOL OnIdle(LONG count);
    int ExitInstance();
    // Asks the game to close as if its window were closed; safe from a signal handler.
    static void RequestClose();

    CMainWindow* MainWindow() const { return m_window.get(); }
    const std::string& CommandLine() const { return m_commandLine; }

private:
    bool Fail(const char* text);
    // What happens when the display goes away while the game runs.
    void WatchTheDisplay();
    // An error ended the loop: the desktop back, the report, the settings; 1.
    int Stopped(const char* what);

    std::string m_commandLine;
    std::string m_programPath;
    std::string m_serverListFile;
    std::unique_ptr<CMainWindow> m_window;
    std::unique_ptr<CTempFolder> m_temp;
    std::unique_ptr<platform::CSdlInput> m_input;
    HEVENT m_autoRunEvent = nullptr;
};

// The application while one runs; null otherwise.
CGameApp* GetGameApp();
