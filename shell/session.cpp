// The world host's life, the ends of a game and of a battle, and the battle layouts.
#include <initializer_list>

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/sound/music.h"
#include "net/drivers.h"
#include "net/transport.h"
#include "shell/battleviewbase.h"
#include "shell/mainwindow.h"
#include "shell/panel.h"
#include "shell/startup.h"
#include "shell/worldhost.h"

// Returns 0 on success, otherwise Init's own result, or 2 when MakeWorldHost gave nothing.
// WorldHost is only a plain pointer to what m_worldHost owns. A host whose Init failed stays in
// both, so LocalWorldHost is what tells whether a host started here.
int CMainWindow::CreateWorldHost(int mode) {
    // A host made before goes first; the transport is the session's business.
    m_worldHost.reset();
    m_worldHost = MakeWorldHost();
    WorldHost = m_worldHost.get();
    const int result = m_worldHost ? m_worldHost->Init(mode) : 2;
    LocalWorldHost = result == 0 ? 1 : 0;
    if (result == 0)
        m_worldHost->SetServerFiles(ServerDescriptionFile.c_str(),
                                    HasSwitch(m_commandLine, "-saveonserver") ||
                                        HasSwitch(m_commandLine, "-internetserver"));
    return result;
}

void CMainWindow::DestroyWorldHost() {
    // The host's destructor tells the clients and stops it; the local link and the transport
    // go afterwards, so that the next host starts with no connection of this one's.
    m_worldHost.reset();
    WorldHost = nullptr;
    HostDriver().UnlinkLocal();
    CTransport* host = HostDriver().GetLlDriver();
    CTransport* client = ClientDriver().GetLlDriver();
    if (host)
        host->Disconnect();
    // Both drivers can hold the same transport, since the window hands its single one to either
    // side; the comparison keeps it from being disconnected twice.
    if (client && client != host)
        client->Disconnect();
    HostDriver().Update();
    ClientDriver().Update();
    Ticks.Stop();
}

// The host and the view are dealt with while the battle is still up, because LeaveBattle frees the
// catalogues and clears ScreenBattle.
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

// --- Battle layouts

namespace {

// The column's children are replaced, not added to, and keep the order of the list. Null panels
// are skipped, so a caller may name panels that were not created.
void SetColumn(CMainWindow& w, std::initializer_list<CPanel*> panels) {
    if (!w.RightColumn)
        return;
    w.RightColumn->RemoveAllChildren();
    for (CPanel* panel : panels)
        if (panel)
            w.RightColumn->AddChild(panel);
}

void SetRootToBattle(CMainWindow& w) {
    if (!w.RootControl)
        return;
    w.RootControl->RemoveAllChildren();
    if (w.BattleView)
        w.RootControl->AddChild(w.BattleView);
    if (w.RightColumn)
        w.RootControl->AddChild(w.RightColumn);
}

} // namespace

// Assigning ScreenFlags drops every other flag as well, whereas ResetBattleLayout and LeaveBattle
// clear just the ScreenBattle bit.
void CMainWindow::SetUpBattleLayout() {
    SetColumn(*this, {MiniMap, CommandPanel, InfoWindow, StructureInfo});
    SetRootToBattle(*this);
    if (BattleView)
        BattleView->MessageLog.Clear();
    ScreenFlags = ScreenBattle;
}

void CMainWindow::ResetBattleLayout() {
    SetColumn(*this, {InfoWindow});
    SetRootToBattle(*this);
    ScreenFlags &= ~ScreenBattle;
    // The view travels as a pointer inside WPARAM and may be null here, so the receiver has to
    // allow for that.
    if (RightColumn)
        RightColumn->HandleMessage(MessageViewReady, reinterpret_cast<WPARAM>(BattleView), 0);
}
