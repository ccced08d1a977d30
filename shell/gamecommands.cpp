// The game commands the shell carries out itself: sessions, battles, saves, the tips panel and
// the ends of network games. The front end's and the campaign's screens and dialogs take the
// rest through the installed handler.
#include "shell/gamecommands.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/graphics/cursor.h"
#include "foundation/sound/music.h"
#include "foundation/text/texttable.h"
#include "net/drivers.h"
#include "net/lldriver.h"
#include "net/transport.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/mainwindow.h"
#include "shell/panel.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/startup.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

// The child id under which the battle view holds its tip: showing and closing both look the panel
// up by it.
constexpr LONG kTipsPanelId = 16;
const RECT kTipsRect = {10, 20, 370, 188};
const RECT kJoinErrorRect = {64, 100, 380, 594};
constexpr int kAutoSaveLine = 55;
constexpr const char* kAutoSaveFile = "game9999.sav";
// The session name is a hero-name field.
constexpr size_t kSessionNameLength = 31;

// One byte less than the buffer is offered to gethostname, so the zero-filled array stays
// terminated even when a long name is cut. A failed call or an empty name gives the fixed name.
std::string ComputerName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "Tarvel";
    return name;
}

} // namespace

// True means the command is dealt with, even if nothing was done; false leaves it to another
// handler. Follow-up commands are posted, not called, so they run after this one has returned. The
// screen flags are sampled once on entry, so loading a game acts on the state from before
// EndSession.
bool CMainWindow::RunGameCommand(UINT command, WPARAM wParam, LPARAM) {
    const bool free = ScreenFlags == 0;
    switch (command) {
    case CommandLoadGame:
        if (InBattle())
            EndSession();
        DestroyWorldHost();
        if (free) {
            if (BattleView)
                BattleView->ClearObjects(1);
            if (TownScreen)
                TownScreen->HandleMessage(CMD_OK, 0, 0);
        }
        LoadSinglePlayerGame();
        return true;
    case CommandAfterMission:
        if (SessionMode == SessionSinglePlayer && MissionEndShown)
            return false; // the campaign's sequence
        AfterMission();
        return true;
    case CommandEndGame:
        EndSession();
        PostMessage(CommandMainMenu, 0, 0);
        return true;
    case CommandMainMenu:
        if (free)
            ShowMainMenu();
        return true;
    case CommandSession:
        if (!free || WorldHost)
            return false; // the session dialog
        {
            std::string name = ComputerName();
            // The quote is part of the search, so a bare -session without a quoted value leaves
            // the computer's name in use. Either name is cut to the field: one of 40 characters
            // keeps its first 31.
            if (m_commandLine.find("-session\"") != std::string::npos)
                name = QuotedSwitchValue(m_commandLine, "-session");
            if (name.size() > kSessionNameLength)
                name.resize(kSessionNameLength);
            Hero.name = name;
        }
        SessionMode = SessionDedicatedServer;
        PostMessage(CommandNetworkSetUp, 0, 0);
        return true;
    case CommandBattle:
        StartBattle(0);
        return true;
    case 1074:
        PostMessage(CommandFinalMovie, 0, 0);
        return true;
    case 1075:
        // Kept beyond this command: StepGameState reads it when the load dialog is closed without
        // OK, and 255 then ends the game if a world host exists.
        LastEventNumber = static_cast<int>(wParam);
        if (wParam == 255) {
            PostMessage(CommandMissionLost, 0, 0);
            return true;
        }
        return false; // the event's text is the campaign's
    case CommandSetUpGraphics:
        SetUpGraphicsAndSound();
        return true;
    case CommandInternetServer:
        StartInternetServer();
        return true;
    case CommandServerList:
        ConnectFromServerList();
        return true;
    case CommandAutoSave:
        SaveSlot.description = PatchTextLine(kAutoSaveLine);
        SaveSlot.fileName = kAutoSaveFile;
        SaveBattleState();
        Ticks.Restart();
        return true;
    case CommandModalFlag:
        // Stays set until StepGameState clears it at the end of a dialog. Meanwhile the flags are
        // not 0, so CommandMainMenu does nothing and CommandSession is passed on.
        ScreenFlags |= ScreenModal;
        SelectGameCursor(CursorDefault);
        return true;
    case CMD_DIALOGDONE:
        StepGameState(reinterpret_cast<CVisualObject*>(wParam));
        return true;
    case CommandNetworkSetUp:
        // One filled entry of the three is enough to join without the dialog. ConnectionLost makes
        // the same test.
        if (ServerListEntry[0].empty() && ServerListEntry[1].empty() && ServerListEntry[2].empty())
            return false; // the protocol dialog
        JoinFromServerList();
        return true;
    case CommandJoinOrServe:
        if (SessionMode != SessionDedicatedServer)
            return false; // the join dialog
        StartDedicatedServer();
        return true;
    case CommandWaitAndBattle: {
        // A dedicated server never waits, and a missing waitForServer hook counts as accepted. The
        // test below short-circuits: StartBattle is not tried after a refusal, and either failure
        // shows the client error and then posts the loss of the connection.
        const bool accepted = SessionMode == SessionDedicatedServer ||
                              !AppServices().waitForServer || AppServices().waitForServer();
        if (!accepted || !StartBattle(0)) {
            RunMessageDialog(kJoinErrorRect, ClientErrorText(ClientErrorCode), 0, 0);
            PostMessage(CommandConnectionLost, 0, 0);
        }
        return true;
    }
    case CommandMapSelect:
        if (m_commandLine.find("-map\"") == std::string::npos) {
            // An internet server shows no screens: without a map it runs with none, says so
            // and refuses every login (the host's StartMission).
            if (SessionMode != SessionDedicatedServer || !HasSwitch(m_commandLine, "-internetserver"))
                return false; // the map selection dialog
            MapFileName.clear();
            PostMessage(CommandWaitAndBattle, 0, 0);
            return true;
        }
        MapFileName = QuotedSwitchValue(m_commandLine, "-map");
        PostMessage(CommandWaitAndBattle, 0, 0);
        return true;
    case CMD_CLOSETIPS:
        // A tip in the battle view is deleted directly; otherwise the command goes down the
        // control tree for the current screen to handle.
        if (BattleView && BattleView->FindChild(kTipsPanelId))
            BattleView->DeleteChildById(kTipsPanelId);
        else if (RootControl)
            RootControl->HandleMessage(command, wParam, 0);
        return true;
    case CommandTips:
        // With tips switched off, no battle view or no panel factory, the command is used up
        // without effect.
        if (GameOptions.TipsMode && BattleView && m_factory.tipsPanel) {
            const int mission = AppServices().currentMission ? AppServices().currentMission() : 0;
            char name[64];
            // Only the low byte of wParam picks the tip: mission 3 with wParam 0x105 reads
            // main\text\battle\m3\tips05.txt. Without a currentMission hook the mission is 0.
            std::snprintf(name, sizeof name, "main\\text\\battle\\m%d\\tips%02d.txt", mission,
                          static_cast<int>(wParam & 0xFF));
            std::string text;
            // Read before the old panel is touched, so a tip whose text cannot be read leaves the
            // one on screen alone.
            if (!ReadGameText(name, &text))
                return true;
            // The old tip goes first, so that two panels never share the id the lookups rely on.
            if (BattleView->FindChild(kTipsPanelId))
                BattleView->DeleteChildById(kTipsPanelId);
            if (CVisualObject* panel = m_factory.tipsPanel(kTipsPanelId, kTipsRect, text.c_str()))
                BattleView->AddChild(panel);
        }
        return true;
    case CommandConnectionLost:
        ConnectionLost();
        return true;
    case CommandMissionOver:
        // Only a client moves on to map selection here; in the other modes the command is used up
        // without effect.
        if (SessionMode == SessionClient) {
            if (BattleView)
                BattleView->ClearObjects(0);
            if (BattleActive())
                LeaveBattle();
            PostMessage(CommandMapSelect, 0, 0);
        }
        return true;
    case CommandHostAndPlay:
    case CommandHostAndPlayFromList:
        StartHostAndPlay();
        return true;
    default:
        return false;
    }
}

// Hosts keep their world host, prepare it for another game and go back to map selection. A client
// drops its connection and returns to the join step; all other modes end the session.
void CMainWindow::AfterMission() {
    switch (SessionMode) {
    case SessionHostAndPlay:
    case SessionDedicatedServer:
        if (BattleView)
            BattleView->ClearObjects(SessionMode == SessionDedicatedServer ? 1 : 0);
        if (BattleActive())
            LeaveBattle();
        if (WorldHost)
            WorldHost->PrepareLocalGame();
        PostMessage(CommandMapSelect, 0, 0);
        break;
    case SessionClient:
        if (BattleView)
            BattleView->ClearObjects(1);
        if (BattleActive())
            LeaveBattle();
        Transport().Disconnect();
        Ticks.Stop();
        PostMessage(CommandJoinOrServe, 0, 0);
        break;
    default:
        // A campaign mission that was not won ends the game.
        EndSession();
        PostMessage(CommandMainMenu, 0, 0);
        break;
    }
}

void CMainWindow::ConnectionLost() {
    // When a server list is given, the window closes instead of going back to a connection screen,
    // and none of the steps below run.
    if (!ServerListEntry[0].empty() || !ServerListEntry[1].empty() || !ServerListEntry[2].empty()) {
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    // The transport the session gave to its side.
    const CTransport* transport = HostDriver().GetLlDriver() ? HostDriver().GetLlDriver()
                                                             : ClientDriver().GetLlDriver();
    // Copied out now because DestroyWorldHost runs before the client and host-and-play branch
    // chooses its next screen. With no transport on either side the kind is ConnKindNone.
    const int kind = transport ? transport->GetConnectionKind() : ConnKindNone;
    switch (SessionMode) {
    case SessionClient:
    case SessionHostAndPlay:
        // An open shop is told to finish before the battle's objects are cleared and the battle is
        // left.
        if ((ScreenFlags & ScreenShop) && RootControl)
            RootControl->HandleMessage(CMD_OK, 0, 0);
        if (BattleView)
            BattleView->ClearObjects(1);
        if (BattleActive())
            LeaveBattle();
        DestroyWorldHost();
        // Serial and modem players return to their own set-up step; any other kind, or none, goes
        // to the join step.
        PostMessage(kind == ConnKindSerial  ? CommandSerial
                    : kind == ConnKindModem ? CommandModem
                                            : CommandJoinOrServe,
                    0, 0);
        break;
    case SessionDedicatedServer:
        // Posting only queues the command, so the host is already destroyed when the next step
        // runs.
        PostMessage(kind == ConnKindDpTcp ? CommandAddress : CommandNetworkSetUp, 0, 0);
        DestroyWorldHost();
        break;
    default:
        break;
    }
}
