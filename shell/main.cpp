// tarvel: the game.
#include <csignal>

#include "battle/battleview.h"
#include "battle/monsters.h"
#include "campaign/npccatalogue.h"
#include "frontend/herolist.h"
#include "host/hostgame.h"
#include "host/shellhost.h"
#include "shell/app.h"
#include "shell/appservices.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // Closing from the system (a terminal's interrupt, a session's end) closes the window.
    std::signal(SIGINT, [](int) { CGameApp::RequestClose(); });
    std::signal(SIGTERM, [](int) { CGameApp::RequestClose(); });
    // The sessions make this world host, with the game's AI and mission loader.
    SetWorldHostFactory(GameServerFactory(GameHostSetup()));
    // The NPC catalogue is read at start-up and freed at exit (a catalogue that can't be read
    // is said on the host's console when a mission first needs it).
    AppServices().loadNpcTable = [] { LoadNpcTable(); };
    AppServices().freeNpcTable = [] { TheNpcCatalogue().Clear(); };
    // The battle view, the hero list's part of the sessions, and the monster prototypes from
    // the rule tables of the host in this process.
    AppServices().installScreens = [](CScreenFactory& factory) { InstallBattleView(factory); };
    InstallHeroList();
    AppServices().buildUnitPrototypes = [] {
        if (auto* host = dynamic_cast<CGameServerHost*>(WorldHost))
            FillMonsterPrototypes(host->Server().GetWorld());
    };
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
    return code;
}
