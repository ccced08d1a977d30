// tarvel: the game.
#include <csignal>

#include "program/gameparts.h"
#include "shell/app.h"
#include "shell/shellglobals.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // Closing from the system (a terminal's interrupt, a session's end) closes the window.
    std::signal(SIGINT, [](int) { CGameApp::RequestClose(); });
    std::signal(SIGTERM, [](int) { CGameApp::RequestClose(); });
    InstallGameParts();
    CGameApp app(BuildCommandLine(argc, argv), argv[0], ServerListFileArgument(argc, argv));
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    const int code = app.Run();
    // After an error the engine is shut down here, before the static objects go: nothing of SDL
    // may run from their destructors.
    if (code != 0)
        app.ExitInstance();
    return code != 0 ? code : ExitStatus;
}
