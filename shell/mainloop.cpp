// The session's tick routines, run from the application's idle passes.
#include <algorithm>
#include <cstdlib>

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "net/drivers.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/battleviewbase.h"
#include "shell/mainwindow.h"
#include "shell/panel.h"
#include "shell/passdue.h"
#include "shell/redrawgate.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

void ClientFrame(CMainWindow& w) {
    if (w.BattleView)
        w.BattleView->HandleServerMessages(100);
    if (w.RootControl)
        w.RootControl->HandleMessage(WM_CLIENTFRAME, 0, 0);
}

void DrawFrame(CMainWindow& w) {
    if (w.WindowActive && w.RootControl)
        w.RootControl->HandleMessage(WM_DRAWFRAME, 0, 0);
}

// Whether the screen on show steps nothing between passes but what it asks its passes for
// (WantPassBy), so that the loop may wait as the main menu does.
bool RestsOnItsAsks(const CMainWindow& w) {
    // A single player's battle under a modal dialog: the world stands still and nothing draws
    // but what input changes.
    if (w.ScreenFlags & ScreenBattle)
        return w.LocalWorldHost && SessionMode == SessionSinglePlayer &&
               (w.ScreenFlags & (ScreenModal | ScreenDocuments));
    // Outside a battle: the main menu, the hero screens, the town (no flag), the school, the
    // shop, the inn, the global map, the credits, the documents, the dialogs and the hall of
    // fame ask for the steps of their clocks (the redraw gate's, the credits' rows, the map's
    // frames, a caret's blink). A world host outside a single player's game serves clients.
    constexpr int asking = ScreenMainMenu | ScreenHeroSelect | ScreenHeroCreate | ScreenSchool |
                           ScreenShop | ScreenInn | ScreenGlobalMap | ScreenCredits |
                           ScreenDocuments | ScreenModal | ScreenFameHall;
    return (w.ScreenFlags & ~asking) == 0 && (!WorldHost || SessionMode == SessionSinglePlayer);
}

// What may change a screen (InterfaceChanges) when the last idle pass ended, and whether
// anything came in that pass: a pass that saw something is followed by the usual pace, so that
// the host's answers to what came are not kept waiting.
DWORD g_changesAfterPass = 0;
bool g_passSawChange = true;

void WorldSubStep() {
    if (WorldHost)
        WorldHost->Tick();
}

// A dedicated server steps its world while its mission runs. Between battles (its lobby, or an
// internet server without a map) it answers its clients at every pass, as a host does outside a
// battle, so that players who wait in its lobby join, chat and hear the operator there.
bool ServerSteps() {
    return SessionMode == SessionDedicatedServer && WorldHost && WorldHost->MissionRunning();
}

} // namespace

static_assert(RestDrawPace == CMainWindow::kIdleWaitMax);
static_assert(CMainWindow::kMenuWaitMax == RestTickPeriod + 1);

void CMainWindow::IdlePass() {
    ClearPassAsks();
    if (ServerSteps()) {
        ServerTick();
    } else if (ScreenFlags & ScreenBattle) {
        try {
            if (!LocalWorldHost)
                ClientTick();
            else if (SessionMode == SessionSinglePlayer && (ScreenFlags & 0x4008)) {
                // paused while a modal dialog is up
            } else if (CaptureFrames)
                CaptureTick();
            else
                FixedRateTick();
        } catch (...) {
            SetWindowedMode();
            throw;
        }
    } else {
        if (LocalWorldHost && WorldHost)
            WorldHost->ProcessAndFlush();
        if (BattleView)
            BattleView->HandleServerMessages(0);
        // The pointer's next frame is taken first, so that a screen drawing at this tick of
        // the rest clock shows it in its own present.
        {
            const CRestPass rest(timeGetTime());
            if (WindowActive && RootControl)
                RootControl->HandleMessage(WM_DRAWFRAME, 0, 0);
        }
        MousePointer.Update();
    }
    ClientDriver().Update();
    HostDriver().Update();
    MousePointer.Update();
    if (RootControl)
        RootControl->HandleMessage(WM_IDLEPASS, 0, 0);
    g_passSawChange = InterfaceChanges() != g_changesAfterPass;
    g_changesAfterPass = InterfaceChanges();
}

DWORD CMainWindow::IdleWait(ULONGLONG now) const {
    // Which tick routine the next pass runs, as IdlePass chooses it.
    bool clock = false;
    if (ServerSteps()) {
        clock = true;
    } else if ((ScreenFlags & ScreenBattle) && !LocalWorldHost) {
        return kClientWaitMax;
    } else if ((ScreenFlags & ScreenBattle) &&
               !(SessionMode == SessionSinglePlayer && (ScreenFlags & 0x4008))) {
        if (CaptureFrames)
            return 0;
        clock = true;
    }
    if (clock && Ticks.IsRunning()) {
        const ULONGLONG due = Ticks.DueAt();
        return due <= now ? 0 : DWORD(std::min<ULONGLONG>(due - now, kIdleWaitMax));
    }
    // The main menu with no session waits for the player: the pass comes with input, or when
    // the pointer or the music has something to do, and at least every kMenuWaitMax. A session
    // is a world host or a live network transport (the drivers' local link ends with its host).
    const auto live = [](const CHLDriver& driver) {
        const CTransport* transport = driver.GetLlDriver();
        return transport && transport->IsActive();
    };
    const bool network = live(ClientDriver()) || live(HostDriver());
    // A screen whose clocks ask for their passes waits as the main menu does after a pass in
    // which nothing came; a pass that saw something keeps the usual pace (the credits' step).
    if (RestsOnItsAsks(*this) && !g_passSawChange && !network)
        return RestWait(DWORD(now));
    if (ScreenFlags & ScreenCredits)
        return kCreditsWaitMax;
    if ((ScreenFlags & ~ScreenMainMenu) != 0 || WorldHost || network)
        return kIdleWaitMax;
    return RestWait(DWORD(now));
}

DWORD CMainWindow::RestWait(DWORD now) const {
    DWORD wait = std::min(kMenuWaitMax, MousePointer.NextDue(now));
    if (MusicPlayer)
        wait = std::min(wait, MusicPlayer->TickDueIn(now));
    return PassAskedWithin(now, wait);
}

bool CMainWindow::EdgeScroll() {
    if (MousePointer.IsTooltipShown() || ScreenFlags != ScreenBattle || !BattleView)
        return false;
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    bool scrolled = false;
    if (x == 0) {
        BattleView->ScrollX(-1);
        scrolled = true;
    }
    if (y == 0) {
        BattleView->ScrollY(-1);
        scrolled = true;
    }
    if (x >= ScreenWidth - 2) {
        BattleView->ScrollX(1);
        scrolled = true;
    }
    if (y >= ScreenHeight - 2) {
        BattleView->ScrollY(1);
        scrolled = true;
    }
    return scrolled;
}

void CMainWindow::FixedRateTick() {
    MousePointer.Update();
    Ticks.RunDueSteps([] { return GetTickCount64(); },
                      [this] {
                          WorldSubStep();
                          ClientFrame(*this);
                          MousePointer.Update();
                      });
    if (EdgeScroll() && MiniMap)
        MiniMap->HandleMessage(MessagePanelsRefresh, 0, 0);
    DrawFrame(*this);
    MousePointer.Update();
}

void CMainWindow::CaptureTick() {
    MousePointer.Update();
    WorldSubStep();
    ClientFrame(*this);
    Ticks.CountCaptureStep();
    MousePointer.Update();
    if (EdgeScroll() && MiniMap)
        MiniMap->HandleMessage(MessagePanelsRefresh, 0, 0);
    if (WindowActive && RootControl) {
        RootControl->HandleMessage(WM_DRAWFRAME, 0, 0);
        SaveScreenshot();
    }
    MousePointer.Update();
}

void CMainWindow::ServerTick() {
    MousePointer.Update();
    Ticks.RunDueSteps([] { return GetTickCount64(); },
                      [this] {
                          WorldSubStep();
                          MousePointer.Update();
                          // The console is redrawn once per group of 16 sub-steps.
                          if (WindowActive && ServerConsolePanel && Ticks.Counter() == 1)
                              ServerConsolePanel->Redraw();
                      });
    MousePointer.Update();
}

void CMainWindow::ClientTick() {
    if (!ClientDriver().IsConnected()) {
        if (RootControl)
            RootControl->HandleMessage(CMD_CANCEL, 0, 0);
        ::PostMessage(Window(), 1116, 0, 0);
        return;
    }
    MousePointer.Update();
    const ULONGLONG now = GetTickCount64();
    if (ClientDriver().PendingTicks() == 0) {
        const ULONGLONG since =
            now > LastTickRequestTime ? now - LastTickRequestTime : LastTickRequestTime - now;
        if (since > 1000) {
            ClientDriver().SendTick(1);
            LastTickRequestTime = now;
        }
    } else {
        // One client frame per tick; a frame that takes no tick (no view yet) ends the pass.
        for (auto pending = ClientDriver().PendingTicks(); pending != 0;) {
            ClientFrame(*this);
            MousePointer.Update();
            const auto left = ClientDriver().PendingTicks();
            if (left >= pending)
                break;
            pending = left;
        }
        LastTickRequestTime = GetTickCount64();
    }
    EdgeScroll();
    DrawFrame(*this);
    MousePointer.Update();
}

void CMainWindow::SetUpGraphicsAndSound() {
    ClearTerrainTileTable();
    LoadCursors();
    LoadInterfaceArt();
    LoadUnitCatalogue();
    LoadSfxCatalogue();
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    MousePointer.Show();
    StartSoundSystem(Window()); // on failure it says so, and the game goes on silent
    // A new player replaces the one an earlier set-up made.
    MusicPlayer = std::make_unique<CMusicPlayer>(LowMemoryMode ? CMusicPlayer::kLowMemoryBufferSize
                                                               : 0xAC000);
    if (MusicPlayer->GetState() != 5)
        MusicPlayer->SetVolume(SoundSettings.SoundMusPos);
}
