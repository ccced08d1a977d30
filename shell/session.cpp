// The world host's life and the ends of a game and of a battle.
#include "foundation/artcatalogue.h"
#include "foundation/gameglobals.h"
#include "foundation/music.h"
#include "foundation/terraintiles.h"
#include "foundation/unitcatalogue.h"
#include "net/drivers.h"
#include "net/transport.h"
#include "shell/battleview.h"
#include "shell/mainwindow.h"
#include "shell/worldhost.h"

int CMainWindow::CreateWorldHost(int mode) {
    // A host made before goes first; the transport is the session's business.
    m_worldHost.reset();
    m_worldHost = MakeWorldHost();
    WorldHost = m_worldHost.get();
    const int result = m_worldHost ? m_worldHost->Init(mode) : 2;
    LocalWorldHost = result == 0 ? 1 : 0;
    return result;
}

void CMainWindow::DestroyWorldHost() {
    // The host's destructor tells the clients and stops it; the transport goes afterwards.
    m_worldHost.reset();
    WorldHost = nullptr;
    CTransport* host = HostDriver().GetLlDriver();
    CTransport* client = ClientDriver().GetLlDriver();
    if (host)
        host->Disconnect();
    if (client && client != host)
        client->Disconnect();
    Ticks.Stop();
}

void CMainWindow::EndSession() {
    if ((SessionMode == SessionSinglePlayer || SessionMode == SessionHostAndPlay) && WorldHost &&
        BattleActive())
        WorldHost->PrepareLocalGame();
    if (ClientDriver().IsConnected() && SessionMode != SessionDedicatedServer && BattleView)
        BattleView->ClearObjects(0);
    if (BattleActive())
        LeaveBattle();
}

void CMainWindow::LeaveBattle() {
    if (BattleView)
        BattleView->StopLoopSounds();
    if (SoundSettings.MusicAvailable && MusicPlayer)
        MusicPlayer->Stop();
    FreeObjectCatalogue();
    UnloadUnitSpriteFiles();
    FreeTerrainTiles();
    FreeProjectileCatalogue();
    FreeStructureCatalogue();
    ScreenFlags &= ~ScreenBattle;
}
