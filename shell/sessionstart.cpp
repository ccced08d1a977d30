// The session starts and the start of a battle, with their waits for the host.
#include <cstdio>
#include <string>

#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/music.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "net/drivers.h"
#include "net/lldriver.h"
#include "net/msgtypes.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/nestedwait.h"
#include "shell/panel.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/startup.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"

namespace {

constexpr int kMaxClients = 16;
// Both wait limits are in milliseconds, 60 and 15 seconds, as they are compared with differences
// of GetTickCount64.
constexpr DWORD kBattleWaitLimit = 60000;
constexpr DWORD kServerListWaitLimit = 15000;
constexpr DWORD kPollSlice = 10;
// As a local address this means all IPv4 interfaces of the machine, not one of them.
constexpr const char* kAnyAddress = "0.0.0.0";
constexpr const char* kPasswordFile = "passbase.txt";
// The host's join answer names the player list's own entry, once the host is in a mission.
constexpr int kJoinQuestionLine = 210;
// Patch text lines of the network failures.
constexpr int kPatchNoAnswer = 0;
constexpr int kPatchHostMessagesFailed = 1;
constexpr int kPatchServerFailed = 2;
constexpr int kPatchConnectFailed = 3;
constexpr int kPatchConnecting = 4;
const RECT kQuestionRect = {64, 100, 428, 594};
const RECT kFailureRect = {64, 100, 594, 380};
// Dialog result of the join question's "yes".
constexpr UINT kAnswerYes = 1095;
// The address field of a connection record holds 127 characters and its end.
constexpr size_t kMaxAddressLength = kAddressTextSize - 1;

// Why a server start found no world host.
constexpr const char* kHostSideFailedText =
    "The game could not be hosted on this network: its port may be in use.";

// Meant for a nonzero result of CreateWorldHost. Only 1 has its own text; any other value, the 2
// for a host that was not made included, gets the second one.
const char* HostFailureText(int result) {
    return result == 1 ? "Another server is already running on this computer."
                       : "The game's data tables could not be loaded.";
}

// The link has to be set in both directions: the driver sends through the transport, and the
// transport must name the driver now using it, which may differ from the one it was made with.
void GiveTransport(CHLDriver& driver, CLlDriver& transport) {
    driver.SetLlDriver(&transport);
    transport.SetOwner(&driver);
}

} // namespace

// Made on first use and then kept, so settings such as the connection kind or the time-out carry
// over from one session start to the next. It begins with the client driver as its owner;
// GiveTransport changes that when the host side takes it.
CLlDriver& CMainWindow::Transport() {
    if (!m_transport)
        m_transport = std::make_unique<CLlDriver>(&ClientDriver());
    return *m_transport;
}

// Without a dialog factory, or when the factory returns null, the system's message box shows the
// text and the answer is CMD_OK whatever the player does; a and b are then unused.
UINT CMainWindow::RunMessageDialog(const RECT& rect, const char* text, int a, int b) {
    CPanel* dialog = m_factory.messageDialog ? m_factory.messageDialog(1, rect, text, a, b) : nullptr;
    if (!dialog) {
        ::MessageBox(m_window, text, "Tarvel", MB_OK);
        return CMD_OK;
    }
    AdoptDialog(dialog);
    RunModal(dialog);
    return dialog->Result();
}

// --- Session starts

void CMainWindow::StartFromCommandLine() {
    LocalGameFlag = 1;
    SessionMode = SessionSinglePlayer;
    if (CreateWorldHost(SessionSinglePlayer) != 0) {
        ::MessageBox(m_window, "Suxx", "Tarvel", MB_OK);
        FatalExit("Suxx");
    }
    // The flags are cleared first because the switches below only add bits.
    Hero.flags = 0;
    if (HasSwitch(m_commandLine, "-female"))
        Hero.flags |= HeroFlagFemale;
    if (HasSwitch(m_commandLine, "-mage"))
        Hero.flags |= HeroFlagMage;
    const size_t at = m_commandLine.find("-name");
    if (at == std::string::npos) {
        Hero.name = "Unnamed";
    } else {
        // The name begins directly behind the five characters of the switch, so "-nameAnna -mage"
        // gives "Anna -mage", cut at the first blank to "Anna". Even with nothing after the switch
        // the start equals the string's length, which substr accepts and answers with an empty
        // string.
        std::string name = m_commandLine.substr(at + 5, CJoinHero::MaxNameLength);
        const size_t blank = name.find(' ');
        if (blank != std::string::npos)
            name.resize(blank);
        Hero.name = name;
    }
}

// Each step of the chain depends on the one before: a host, the save loaded into it, a client
// connected to it, and then either the battle or the town. The failing branches lead back to the
// main menu. They all meet at the end, so the tooltips switched off at the start are switched on
// again on every path. Returns nonzero only when the game was restored.
int CMainWindow::LoadSinglePlayerGame() {
    MousePointer.SetTooltipsEnabled(false);
    Hero.name = "Self";
    LocalGameFlag = 1;
    SessionMode = SessionSinglePlayer;
    int loaded = 0;
    // WorldHost may be used in the later branches without a check, because a result of 0 implies
    // that a host exists.
    if (const int result = CreateWorldHost(SessionSinglePlayer); result != 0) {
        RunMessageDialog(kFailureRect, HostFailureText(result), 0, 0);
        PostMessage(CommandMainMenu, 0, 0);
    } else if (WorldHost->LoadGame(SaveSlot.fileName.c_str()) != 0) {
        // The host said why on its console; the player gets the menu back.
        RunMessageDialog(kFailureRect, "The saved game could not be loaded.", 0, 0);
        PostMessage(CommandMainMenu, 0, 0);
    } else if (!BattleView || !BattleView->ConnectToServer()) {
        PostMessage(CommandMainMenu, 0, 0);
    } else if (IsSavedInBattle()) {
        // With loading set, StartBattle does not start a mission: the host already holds the one
        // from the save.
        loaded = StartBattle(1);
        if (!loaded) {
            // StartBattle can fail after the battle screen and catalogues are set up, so the
            // session is ended before the menu returns.
            EndSession();
            PostMessage(CommandMainMenu, 0, 0);
        }
    } else {
        // The host's word of the own player first: the request for the party names it.
        BattleView->HandleServerMessages(0);
        BattleView->SendSignal74();
        // The host runs inside this program and needs a turn between the request and the reading
        // of its answer. Without this call the next line would look for a reply that has not been
        // produced yet.
        WorldHost->ProcessAndFlush();
        BattleView->HandleServerMessages(MsgTick);
        loaded = LoadClientState();
        if (loaded) {
            // The shop's stock as the campaign left it, within the price range the save kept.
            if (AppServices().shopPriceRange) {
                const auto [lowest, highest] = AppServices().shopPriceRange();
                BattleView->SendEvent63(lowest, highest);
            }
            // Gives the host its turn with the price range just sent before the town is asked for.
            WorldHost->ProcessAndFlush();
            PostMessage(CommandTown, 0, 0);
        } else {
            PostMessage(CommandMainMenu, 0, 0);
        }
    }
    MousePointer.SetTooltipsEnabled(true);
    return loaded;
}

// Failures and a refused question lead to CommandAfterMission and leave the program running,
// unlike the starts from the server list, which close the window.
void CMainWindow::ConnectToServer() {
    SessionMode = SessionClient;
    // What the host runs is learnt from this connection's messages.
    ServerInMission = 0;
    CLlDriver& transport = Transport();
    GiveTransport(ClientDriver(), transport);
    // Set before connecting, so that the changed time-out already holds for the connection
    // attempt.
    if (HasSwitch(m_commandLine, "-waitforever"))
        transport.SetTimeOut(-1);
    if (!BattleView || !BattleView->ConnectToServer()) {
        transport.Disconnect();
        PostMessage(CommandAfterMission, 0, 0);
        return;
    }
    // The question is put only while HeroFlag is 0; otherwise the dialog is never opened and the
    // join goes straight on.
    if (HeroFlag == 0 &&
        RunMessageDialog(kQuestionRect, TextLine(kJoinQuestionLine), 0, 4) != kAnswerYes) {
        PostMessage(CommandAfterMission, 0, 0);
        return;
    }
    // ServerInMission was cleared before the connection, so a nonzero value here can only have
    // come in since: the client then waits for the running battle instead of going to the map
    // selection.
    PostMessage(ServerInMission ? CommandWaitAndBattle : CommandMapSelect, 0, 0);
}

// Opens the connection and logs in, then waits for the first tick of the host before asking for
// the hero list. JoinFromServerList is the later step that enters the game itself.
void CMainWindow::ConnectFromServerList() {
    if (IsDisplayReady() && LockBackBuffer()) {
        const char* text = PatchTextLine(kPatchConnecting);
        if (Font1) {
            // Centres the line: a text 200 wide on a screen of 640 starts at (640 - 200) / 2 =
            // 220. It is drawn and presented here because the connection attempt follows before
            // the function returns to the message loop.
            const LONG width = Font1->GetTextWidth(text);
            Font1->DrawText((ScreenWidth - width) / 2, ScreenHeight / 2, text, 0, TextRampLightGrey);
        }
        UnlockBackBuffer();
        PresentScreen();
    }
    SessionMode = SessionClient;
    ServerInMission = 0;
    CLlDriver& transport = Transport();
    GiveTransport(ClientDriver(), transport);
    transport.SetConnectionKind(ConnKindTcp);
    if (HasSwitch(m_commandLine, "-waitforever"))
        transport.SetTimeOut(-1);

    // Failures on this path close the window once the message has been dismissed, as there is no
    // set-up screen to go back to.
    auto fail = [this](int line) {
        RunMessageDialog(kFailureRect, PatchTextLine(line), 0, 0);
        PostMessage(WM_CLOSE, 0, 0);
    };
    const CTargetRecord local = MakeTargetRecord("", kAnyAddress);
    // Connect is tried only if the preparation succeeded; the Disconnect below covers a failure of
    // either.
    if (!transport.PrepareForConnect(ServerListEntry[2].c_str(), &local) ||
        !transport.Connect(Hero.name.c_str(), nullptr)) {
        transport.Disconnect();
        fail(kPatchConnectFailed);
        return;
    }
    ClientDriver().Update();
    if (BattleView)
        BattleView->SendLogin();
    // Cleared before the loop, which ends only when a tick has been handled or the wait fails.
    ServerReady = 0;
    CNestedWait wait;
    ULONGLONG start = GetTickCount64();
    while (!ServerReady) {
        // A wait that may not go on ends without a message and without a command.
        if (!wait.Pass())
            return;
        if (ClientDriver().PendingTicks() == 0) {
            // The start time is never renewed, so this is a limit on the whole wait. It is looked
            // at only when no tick is pending: an answer that has arrived is handled even after
            // the 15 seconds.
            if (GetTickCount64() - start > kServerListWaitLimit) {
                fail(kPatchNoAnswer);
                return;
            }
            MousePointer.Update();
            PumpInput();
            // Waiting in slices of 10 ms keeps the pointer and the input alive while the host is
            // silent.
            PollWait(kPollSlice);
        } else if (!BattleView || !BattleView->HandleServerMessages(MsgTick)) {
            fail(kPatchHostMessagesFailed);
            return;
        } else {
            // The host's answer to the login (its initial value and tick) has been applied.
            ServerReady = 1;
        }
    }
    PostMessage(CommandClientHeroList, 0, 0);
}

void CMainWindow::JoinFromServerList() {
    if (!BattleView || !BattleView->JoinGame()) {
        RunMessageDialog(kFailureRect, ClientErrorText(ClientErrorCode), 0, 0);
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    if (HeroFlag == 0 &&
        RunMessageDialog(kQuestionRect, TextLine(kJoinQuestionLine), 0, 4) != kAnswerYes) {
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    PostMessage(CommandWaitAndBattle, 0, 0);
}

// The transport must listen before the world host is made: a taken port is then reported with no
// host to take down, and if the host fails afterwards only the transport has to be disconnected.
void CMainWindow::StartInternetServer() {
    SessionMode = SessionDedicatedServer;
    CLlDriver& transport = Transport();
    GiveTransport(HostDriver(), transport);
    transport.SetConnectionKind(ConnKindTcp);
    std::string address = kAnyAddress;
    // Only -ip followed directly by a quotation mark counts as an address given by the user;
    // without it the server listens on all interfaces.
    const bool ownAddress = m_commandLine.find("-ip\"") != std::string::npos;
    // A server that can't listen where it was told to says why in the system's message box
    // (on stderr, the log, where nothing shows one: it waits for nobody's click) and ends
    // with exit status 1, so that whatever started it sees that it did not start.
    const auto refuse = [this](const std::string& why) {
        ExitStatus = 1;
        ::MessageBox(m_window, why.c_str(), "Tarvel", MB_OK);
        PostMessage(WM_CLOSE, 0, 0);
    };
    if (ownAddress) {
        address = QuotedSwitchValue(m_commandLine, "-ip");
        // A length of 127 still fits the record with its terminator, 128 does not. Refusing keeps
        // the server from listening on a shortened and therefore different address.
        if (address.size() > kMaxAddressLength) {
            refuse("The address after -ip is too long.");
            return;
        }
    }
    const CTargetRecord local = MakeTargetRecord("", address.c_str());
    if (!transport.StartServer(kMaxClients, Hero.name.c_str(), &local)) {
        refuse(std::string(PatchTextLine(kPatchServerFailed)) + " " +
               (ownAddress ? "It can't listen on " + address +
                                 ": -ip takes a dotted address of this machine."
                           : std::string("It can't listen on the game's ports: another program "
                                         "may hold them.")));
        return;
    }
    if (const int result = CreateWorldHost(0); result != 0) {
        // Stops listening, so that the port is not held while the message is on the screen.
        transport.Disconnect();
        RunMessageDialog(kFailureRect, HostFailureText(result), 0, 0);
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    PostMessage(CommandMapSelect, 0, 0);
    WorldHost->OpenPasswordList(kPasswordFile);
}

// The transport listens for the host's side: over the game's TCP/IP as an internet server
// does, over DirectPlay's TCP/IP and IPX as a session without a record; a serial cable or a
// modem waits for its one caller the same way.
bool CMainWindow::StartHostSide(const char* session) {
    CLlDriver& transport = Transport();
    GiveTransport(HostDriver(), transport);
    // The kind is only read here and must have been chosen on the transport before;
    // StartInternetServer sets it for itself. Kinds other than the three handled below return true
    // without starting anything.
    const int kind = transport.GetConnectionKind();
    if (kind == ConnKindTcp) {
        const CTargetRecord local = MakeTargetRecord("", kAnyAddress);
        return transport.StartServer(kMaxClients, session, &local) == 1;
    }
    if (kind == ConnKindIpx || kind == ConnKindDpTcp)
        return transport.StartServer(kMaxClients, session, nullptr) == 1;
    return true;
}

// A session that could not be hosted (its port taken, its network gone): the player is told
// and goes back to the set-up of the connection.
void CMainWindow::HostSideFailed() {
    Transport().Disconnect();
    RunMessageDialog(kFailureRect, kHostSideFailedText, 0, 0);
    PostMessage(CommandConnectionLost, 0, 0);
}

// Differs from the internet server in its failures: they go back to the connection set-up through
// CommandConnectionLost instead of closing the window.
void CMainWindow::StartDedicatedServer() {
    SessionMode = SessionDedicatedServer;
    if (!StartHostSide(Hero.name.c_str())) {
        HostSideFailed();
        return;
    }
    if (const int result = CreateWorldHost(0); result != 0) {
        Transport().Disconnect();
        RunMessageDialog(kFailureRect, HostFailureText(result), 0, 0);
        PostMessage(CommandConnectionLost, 0, 0);
        return;
    }
    PostMessage(CommandMapSelect, 0, 0);
}

// This process is both sides: the transport is given to the host driver, the world host is made,
// and only then can the view connect as a client, since it needs a host to answer it.
void CMainWindow::StartHostAndPlay() {
    SessionMode = SessionHostAndPlay;
    if (!StartHostSide(Hero.name.c_str())) {
        HostSideFailed();
        return;
    }
    if (const int result = CreateWorldHost(SessionHostAndPlay); result != 0) {
        Transport().Disconnect();
        RunMessageDialog(kFailureRect, HostFailureText(result), 0, 0);
        PostMessage(CommandConnectionLost, 0, 0);
        return;
    }
    if (BattleView && BattleView->ConnectToServer()) {
        PostMessage(CommandMapSelect, 0, 0);
        return;
    }
    if (RootControl)
        RootControl->HandleMessage(CMD_CANCEL, 0, 0);
    PostMessage(CommandConnectionLost, 0, 0);
}

// --- The battle

void CMainWindow::PollWait(DWORD ms) {
    // A wait function that has been set replaces the driver's own wait entirely; both get the same
    // time in milliseconds.
    if (m_pollWait)
        m_pollWait(ms);
    else
        ClientDriver().WaitForInput(ms);
}

// Starts the mission on a local host, sets up the screen and waits until the view is ready; a
// dedicated server skips the view and the wait. A nonzero loading means the host already has the
// battle from a save. Returns 1 when the battle can run and 0 when the wait or the loading of the
// battle state failed; cleaning up after a 0 is left to the caller.
int CMainWindow::StartBattle(int loading) {
    if (AppServices().buildUnitPrototypes)
        AppServices().buildUnitPrototypes();
    // Must be cleared before the host hears of this battle, or a value left by the last one would
    // end the wait below at once.
    if (BattleView)
        BattleView->Ready = 0;
    SelectGameCursor(CursorWait);
    if (SoundSettings.MusicAvailable && MusicPlayer)
        MusicPlayer->Stop();
    const bool dedicated = SessionMode == SessionDedicatedServer;
    const bool single = SessionMode == SessionSinglePlayer;

    if (dedicated) {
        // Leaves 72 rows free at the bottom: on a screen 768 high the log ends at 696.
        if (BattleView)
            BattleView->MessageLog.SetRect(CRect(0, 0, ScreenWidth, ScreenHeight - 72));
        ClearScreen();
        if (WorldHost)
            WorldHost->DedicatedBattle = 1;
        // The console panel is made once and kept, so later battles of the same server do not
        // stack a second one on it.
        if (m_factory.serverConsole && !ServerConsolePanel) {
            ServerConsolePanel = m_factory.serverConsole(1, CRect(0, 0, ScreenWidth, ScreenHeight));
            ShowDialog(ServerConsolePanel);
        }
    }

    std::string map = MapFileName;
    if (single) {
        const int mission = AppServices().currentMission ? AppServices().currentMission() : 0;
        char name[32];
        // In single player the mission number replaces the chosen map: mission 3 plays "3.tvm".
        // Other modes keep MapFileName.
        std::snprintf(name, sizeof name, "%d.tvm", mission);
        map = name;
    }
    // Skipped for a save, which would be overwritten by a fresh mission, and for a client whose
    // host is elsewhere and starts the mission itself.
    if (!loading && LocalWorldHost && WorldHost) {
        WorldHost->CampaignValue = Level + 1;
        WorldHost->LoadedGame = 0;
        WorldHost->StartMission(map.c_str());
    }

    if (!dedicated && BattleView) {
        SetUpBattleLayout();
        // Loads again what LeaveBattle frees, before any message of the new battle is handled.
        LoadObjectCatalogue();
        LoadStructureCatalogue();
        LoadProjectileCatalogue();
        LoadingBattle = loading;
        BattleView->SendEvent4(loading);
        BattleView->SendEvent70(BattleView->WimpyMode);
        BattleView->SendEvent70c(BattleView->FormationMode);
        BattleView->SendEvent70b(GameOptions.AutoCasting);
        // A local host gets one turn now, to take up the events just sent before the client starts
        // waiting for its answer.
        if (LocalWorldHost && WorldHost)
            WorldHost->Tick();
        CNestedWait wait;
        // Holds the time of the last handled tick, not of the start. A load of two minutes
        // therefore passes as long as no silence exceeds 60 seconds.
        ULONGLONG last = GetTickCount64();
        while (!BattleView->Ready) {
            if (!wait.Pass()) {
                // LoadingBattle has to be reset on every way out of this loop, the failing ones
                // included.
                LoadingBattle = 0;
                return 0;
            }
            if (ClientDriver().PendingTicks() == 0) {
                MousePointer.Update();
                if (GetTickCount64() - last > kBattleWaitLimit) {
                    ClientErrorCode = ClientErrorBattleTimeOut;
                    LoadingBattle = 0;
                    return 0;
                }
                PumpInput();
                PollWait(kPollSlice);
            } else {
                if (!BattleView->HandleServerMessages(MsgTick)) {
                    LoadingBattle = 0;
                    return 0;
                }
                last = GetTickCount64();
            }
        }
        LoadingBattle = 0;
    }

    // The client's part of a save is applied only after the view is ready.
    if (single && loading && !LoadBattleState()) {
        ResetBattleLayout();
        return 0;
    }
    if (RightColumn)
        RightColumn->HandleMessage(MessagePanelsRefresh, 0, 0);
    if (RootControl)
        RootControl->Redraw();
    if (!dedicated) {
        PlayBattleMusic();
        LastEventNumber = -1;
        MissionEndShown = 0;
        MissionLostShown = 0;
    }
    // Only single player uses the player's own speed; the other modes run at the fixed value 4,
    // the middle of the 0 to 8 that the settings accept.
    SetGameSpeed(single ? GameSpeed : 4);
    if (single) {
        const int mission = AppServices().currentMission ? AppServices().currentMission() : 0;
        char name[64];
        // Mission 3 reads main\text\battle\m3\briefing.txt; if that cannot be read, a fixed
        // sentence takes its place.
        std::snprintf(name, sizeof name, "main\\text\\battle\\m%d\\briefing.txt", mission);
        if (!ReadGameText(name, &BriefingText))
            BriefingText = "No objectives available. Do what you want.";
        // Only a freshly started mission is saved automatically; a loaded one already comes from a
        // save.
        if (!loading)
            PostMessage(CommandAutoSave, 0, 0);
    }
    SelectGameCursor(CursorDefault);
    return 1;
}
