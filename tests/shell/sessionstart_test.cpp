// The session starts, the battle start with its wait, the shell's game commands and the
// completion of dialogs, on a headless main window with a world host that the test drives.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/sound/music.h"
#include "foundation/sound/sound.h"
#include "net/drivers.h"
#include "net/lldriver.h"
#include "net/transport.h"
#include "platform/audio.h"
#include "platform/audio_null.h"
#include "platform/diskpath.h"
#include "platform/msgbox.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/nestedwait.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/worldhost.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/shell/quiethost.h"

using namespace mainwindow_test;

namespace {

// Hosts are built by a factory inside the window code, so the tests reach their calls through this
// pointer. SetUp aims it at the fixture's list and TearDown clears it; while it is null, Record
// drops the call.
std::vector<std::string>* g_hostCalls = nullptr;

// A host that records its calls and, when told to, ends every sub-step with a tick.
class Host : public CQuietHost {
public:
    // initResult is what Init will return, with 0 for success; ticks decides whether a sub-step
    // sends anything to the players.
    Host(int initResult, bool ticks) : m_initResult(initResult), m_ticks(ticks) {}
    // The call is recorded before the result is returned, so a refused start still leaves its
    // "init" entry.
    int Init(int mode) override {
        Record("init " + std::to_string(mode));
        return m_initResult;
    }
    // The call is recorded even when no tick is sent. With the drivers linked by LinkHost,
    // SendTick is what ends up setting the view's Ready, so a host built with ticks false leaves
    // StartBattle waiting.
    void Tick() override {
        Record("tick");
        if (m_ticks)
            HostDriver().SendTick(1);
    }
    // CampaignValue and LoadedGame are written into the entry at the moment of the call, so a
    // comparison also proves that they were set before the mission started and not after it.
    void StartMission(const char* map) override {
        Record(std::string("start ") + map + " value " + std::to_string(CampaignValue) +
               " loaded " + std::to_string(LoadedGame));
    }
    void PrepareLocalGame() override { Record("prepare local game"); }
    void OpenPasswordList(const char* name) override { Record(std::string("passwords ") + name); }

private:
    static void Record(const std::string& call) {
        if (g_hostCalls)
            g_hostCalls->push_back(call);
    }
    int m_initResult;
    bool m_ticks;
};

// Swaps the process-wide hooks (host factory, message box, drivers, services) for recording ones
// around a test. What SetUp replaces TearDown has to put back, because the lambdas capture this
// fixture.
class SessionStart : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        g_hostCalls = &hostCalls;
        // The lambda reads initResult and hostTicks when a host is made, not here. A test may
        // change them at any time before the host is created; a host that already exists keeps its
        // old values.
        m_previous = SetWorldHostFactory(
            [this] { return std::make_unique<Host>(initResult, hostTicks); });
        // Answering IDOK at once keeps a box from blocking the headless run, and the text is kept
        // for the test to check.
        m_box = platform::SetMessageBoxHook([this](const char* text, const char*, UINT) {
            boxes.emplace_back(text);
            return IDOK;
        });
    }
    // Takes things down from the window outwards: first the battle and the window, then the driver
    // links, then the hooks, and the base fixture last.
    void TearDown() override {
        // The battle's catalogues go with it.
        if (window)
            window->LeaveBattle();
        window.reset();
        HostDriver().SetLlDriver(nullptr);
        ClientDriver().SetLlDriver(nullptr);
        ClientDriver().LinkLocal(nullptr);
        HostDriver().LinkLocal(nullptr);
        // Both drivers are updated after unlinking and then read until empty. They outlive the
        // fixture, so a message left in a queue would turn up in the next test.
        HostDriver().Update();
        ClientDriver().Update();
        while (ClientDriver().ReceiveMessage()) {
        }
        while (HostDriver().ReceiveMessage()) {
        }
        AppServices().waitForServer = nullptr;
        SetWorldHostFactory(m_previous);
        platform::SetMessageBoxHook(m_box);
        // The list is a member of the fixture and dies with it, so the global pointer must not
        // outlive this call.
        g_hostCalls = nullptr;
        MainWindowTest::TearDown();
    }

    // A window whose messages are the platform's boxes (they need no answer from a dialog).
    void OpenWindow(const char* commandLine = "") {
        Open(commandLine);
        MountArchive("graphics.res");
        // This is a copy of the window's factory. The changes below take effect through
        // SetScreenFactory, and the makers that are not replaced stay those of the base fixture.
        CScreenFactory f = window->ScreenFactory();
        f.messageDialog = nullptr;
        f.tipsPanel = [](LONG id, const RECT& rect, const char* text) -> CVisualObject* {
            auto* panel = new FakePanel("tips", id, rect);
            panel->SetText(text);
            return panel;
        };
        window->SetScreenFactory(f);
        // Waiting advances the fixture's clock instead of sleeping, so a wait of a minute passes
        // at once and its length can be measured through now.
        window->SetPollWait([this](DWORD ms) { now += ms; });
    }
    // The view and the host linked in memory, the host's ticks reaching the view; the view is
    // ready once it has applied one.
    void LinkHost() {
        // The link is set in both directions and both drivers are updated before LocalLink is used
        // below.
        HostDriver().LinkLocal(&ClientDriver());
        ClientDriver().LinkLocal(&HostDriver());
        HostDriver().Update();
        ClientDriver().Update();
        // The host sends its ticks to admitted players.
        HostDriver().LocalLink()->SetPlayerId(1);
        // The handler empties the client's queue and then sets Ready whether or not a message was
        // there; the argument is ignored.
        view().onServerMessages = [this](int) {
            while (ClientDriver().ReceiveMessage()) {
            }
            view().Ready = 1;
        };
    }
    // Names the children in their order in the tree, so comparisons check the order as well. The
    // battle view is known by its address, the panels by the name they were made with; anything
    // else becomes "?", so an unexpected child fails the comparison instead of going unnoticed.
    std::vector<std::string> Children(const CVisualObject* parent) {
        std::vector<std::string> names;
        for (const CVisualObject* child : parent->Children()) {
            if (child == window->BattleView)
                names.push_back("battleview");
            else if (auto* panel = dynamic_cast<const FakePanel*>(child))
                names.push_back(panel->name);
            else
                names.push_back("?");
        }
        return names;
    }
    // Taking the posted messages also removes them, so a second call returns what was posted since
    // the first. Parameters are dropped and the message numbers are kept in order.
    std::vector<UINT> PostedCommands() {
        std::vector<UINT> out;
        for (const Seen& s : TakePosted())
            out.push_back(s.message);
        return out;
    }

    // Several tests also point g_viewCalls here. View and host then write into one list, and the
    // order between their calls can be checked.
    std::vector<std::string> hostCalls;
    std::vector<std::string> boxes;
    // Read by the factory when a host is made: 0 lets CreateWorldHost succeed, while 1 and 2 are
    // the failures the server start reports.
    int initResult = 0;
    bool hostTicks = true;

private:
    WorldHostFactory m_previous;
    MessageBoxHook m_box;
};

} // namespace

TEST_F(SessionStart, TheBattleLayoutAndItsResetHoldTheViewAndTheColumn) {
    OpenWindow();
    window->SetUpBattleLayout();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_EQ(Children(window->RootControl), (std::vector<std::string>{"battleview", "rightcolumn"}));
    EXPECT_EQ(Children(window->RightColumn), (std::vector<std::string>{"minimap", "commandpanel",
                                                                      "infowindow",
                                                                      "structureinfo"}));
    // A second screen flag is set beside ScreenBattle to show that the reset clears its own bit
    // and leaves the others: battle plus shop becomes shop.
    window->ScreenFlags |= ScreenShop;
    window->ResetBattleLayout();
    EXPECT_EQ(window->ScreenFlags, ScreenShop);
    // Of the four panels the info window alone stays in the column; the minimap, the command panel
    // and the structure info are taken out.
    EXPECT_EQ(Children(window->RightColumn), (std::vector<std::string>{"infowindow"}));
    EXPECT_EQ(Panel(window->RightColumn)->seen.back(),
              (Seen{MessageViewReady, reinterpret_cast<WPARAM>(window->BattleView), 0}));
}

TEST_F(SessionStart, AHostAndPlayBattleStartsWithItsLayoutTheHostsEventsAndSpeedFour) {
    OpenWindow();
    SessionMode = SessionHostAndPlay;
    ASSERT_EQ(window->CreateWorldHost(SessionHostAndPlay), 0);
    LinkHost();
    window->MapFileName = "1.tvm";
    // The speed and the two mission flags get values left over from an earlier battle, so the
    // checks below prove that StartBattle sets them: 6 becomes 4, and both flags go from 1 to 0.
    window->GameSpeed = 6;
    window->MissionEndShown = window->MissionLostShown = 1;
    EXPECT_EQ(window->StartBattle(0), 1);
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_EQ(Children(window->RootControl), (std::vector<std::string>{"battleview", "rightcolumn"}));
    // The host is given the level plus 1: the level is 1 from the program's start.
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"init 1", "start 1.tvm value 2 loaded 0", "tick"}));
    // The list is compared whole, so both the order of these settings and the absence of any other
    // count.
    EXPECT_EQ(view().sent,
              (std::vector<std::string>{"event4 0", "wimpy 0", "formation 1", "autocast 1"}));
    EXPECT_EQ(view().serverCalls, (std::vector<int>{100}));
    EXPECT_EQ(window->GameSpeed, 4);
    EXPECT_EQ(window->LastEventNumber, -1);
    EXPECT_EQ(window->MissionEndShown, 0);
    EXPECT_EQ(window->MissionLostShown, 0);
    EXPECT_EQ(window->LoadingBattle, 0);
    // Only a single-player battle saves itself at its start.
    EXPECT_TRUE(PostedCommands().empty());
}

TEST_F(SessionStart, ABattleWhoseHostNeverTicksGivesUpAfterAMinute) {
    OpenWindow();
    SessionMode = SessionClient;
    hostTicks = false;
    ASSERT_EQ(window->CreateWorldHost(SessionHostAndPlay), 0);
    // The host was made as for host-and-play, then the local flag is cleared. Together with the
    // client mode the window now treats the battle as one run elsewhere, and since hostTicks is
    // false no tick comes to make the view ready.
    window->LocalWorldHost = 0;
    LinkHost();
    const DWORD start = now;
    EXPECT_EQ(window->StartBattle(0), 0);
    EXPECT_EQ(ClientErrorCode, ClientErrorBattleTimeOut);
    // The clock moves by the poll waits alone, so the difference is the time waited. The upper
    // bound allows the last poll to overshoot the minute by less than 100 ms.
    EXPECT_GE(now - start, 60000u);
    EXPECT_LT(now - start, 60100u);
    EXPECT_TRUE(view().serverCalls.empty());
    // The loading flag must be cleared on the failing path too, just as after a successful start.
    EXPECT_EQ(window->LoadingBattle, 0);
}

TEST_F(SessionStart, TheBattleWaitHoldsCommandsAndClosesAndAQuitEndsIt) {
    OpenWindow();
    SessionMode = SessionClient;
    hostTicks = false;
    LinkHost();
    int polls = 0;
    // This replaces the wait set by OpenWindow, so it has to advance now itself. The first poll
    // posts a command, a close and a mouse move; the third posts the quit, well before the minute
    // is over.
    window->SetPollWait([&](DWORD ms) {
        now += ms;
        if (++polls == 1) {
            ::PostMessage(window->Window(), CommandMainMenu, 0, 0);
            ::PostMessage(window->Window(), WM_CLOSE, 0, 0);
            ::PostMessage(window->Window(), WM_MOUSEMOVE, 0, 0);
        } else if (polls == 3) {
            PostQuitMessage(7);
        }
    });
    EXPECT_EQ(window->StartBattle(0), 0);
    // Nothing of the battle was taken away while it waited.
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    ASSERT_NE(window->Window(), nullptr);
    // The quit comes first again, then what was held, in its order.
    std::vector<UINT> left;
    MSG msg;
    // Reads what StartBattle left in the queue. The mouse move is missing because the wait let it
    // through, while the command and the close were kept back and posted again. Handling either
    // one during the wait could have taken the battle or the window away under StartBattle.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        left.push_back(msg.message);
    EXPECT_EQ(left, (std::vector<UINT>{WM_QUIT, CommandMainMenu, WM_CLOSE}));
}

TEST_F(SessionStart, TheCommandLinesHeroNameAndFlags) {
    struct Case {
        const char* line;
        const char* name;
        int flags;
    };
    // The name starts directly after the switch and ends at a blank: "-nameBob Smith" gives "Bob"
    // and "-name Bob" gives an empty name. Without the switch it is "Unnamed". The last line's 36
    // characters are cut to 31, the 26 letters and five digits.
    const Case cases[] = {
        {"-nameBob Smith", "Bob", 0},
        {"-window -mage -female", "Unnamed", HeroFlagMage | HeroFlagFemale},
        {"-name Bob", "", 0},
        {"-female -nameAbcdefghijklmnopqrstuvwxyz0123456789", "Abcdefghijklmnopqrstuvwxyz01234",
         HeroFlagFemale},
    };
    for (const Case& c : cases) {
        OpenWindow(c.line);
        window->StartFromCommandLine();
        EXPECT_EQ(window->Hero.name, c.name) << c.line;
        EXPECT_EQ(window->Hero.flags, c.flags) << c.line;
        EXPECT_EQ(SessionMode, SessionSinglePlayer);
        EXPECT_EQ(window->LocalGameFlag, 1);
        EXPECT_EQ(window->LocalWorldHost, 1);
        // The window goes before the next round opens one with another command line; the same
        // holds for the other loops over cases.
        window.reset();
    }
}

TEST_F(SessionStart, AServerStartWithoutAHostSaysWhyAndGoesBack) {
    for (int result : {1, 2}) {
        OpenWindow();
        // Setting this after OpenWindow is early enough, since the factory reads it when
        // StartDedicatedServer makes the host.
        initResult = result;
        boxes.clear();
        window->StartDedicatedServer();
        ASSERT_EQ(boxes.size(), 1u);
        // The text depends on Init's result: 1 speaks of another server, 2 of the data tables.
        // Both then lead to the same command.
        EXPECT_NE(boxes[0].find(result == 1 ? "Another server" : "data tables"), std::string::npos);
        EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandConnectionLost}));
        window.reset();
    }
}

// A game port another program holds: the server start says so and goes back to the set-up,
// and makes no host; the same for a host-and-play game.
TEST_F(SessionStart, AServerWhosePortIsTakenSaysSoAndGoesBack) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one. getsockname below
    // reads it back into the same structure, and the server is then told to use exactly that port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &size), 0);
    for (const bool dedicated : {true, false}) {
        SCOPED_TRACE(dedicated ? "dedicated server" : "host and play");
        OpenWindow();
        CTcpSettings tcp;
        tcp.gamePort = ntohs(a.sin_port);
        tcp.pingPort = 0;
        window->Transport().SetTcpSettings(tcp);
        ASSERT_EQ(window->Transport().SetConnectionKind(ConnKindTcp), 1);
        boxes.clear();
        hostCalls.clear();
        if (dedicated)
            window->StartDedicatedServer();
        else
            window->StartHostAndPlay();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("could not be hosted"), std::string::npos);
        // No "init" entry means that the port is tried before a host is created, so a failed start
        // has no host to clean up.
        EXPECT_TRUE(hostCalls.empty());
        EXPECT_FALSE(window->Transport().IsActive());
        EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandConnectionLost}));
        window.reset();
    }
    ::close(holder);
}

TEST_F(SessionStart, AnInternetServerListensOnLoopbackAndStartsTheMapOfTheCommandLine) {
    OpenWindow("-internetserver -ip\"127.0.0.1\" -map\"1.tvm\"");
    CTcpSettings tcp;
    // Port 0 lets the system choose, so the test can't collide with a running server;
    // BoundGamePort tells which port it got.
    tcp.gamePort = 0;
    tcp.pingPort = 0;
    window->Transport().SetTcpSettings(tcp);
    Send(CommandInternetServer);
    EXPECT_TRUE(window->Transport().IsServerMode());
    EXPECT_NE(window->Transport().BoundGamePort(), 0);
    EXPECT_EQ(SessionMode, SessionDedicatedServer);
    // The host is initialised before the password list is opened, and both happen before the map
    // selection is posted.
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"init 0", "passwords passbase.txt"}));
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandMapSelect}));

    // The map comes from the command line; a dedicated server's battle has no layout.
    hostCalls.clear();
    // The start runs in two posted steps. Map selection fills in the map name and posts
    // CommandWaitAndBattle, which then starts the mission; the test sends each step by hand
    // because posted messages are only collected here.
    Send(CommandMapSelect);
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandWaitAndBattle}));
    Send(CommandWaitAndBattle);
    EXPECT_EQ(window->MapFileName, "1.tvm");
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"start 1.tvm value 2 loaded 0"}));
    EXPECT_EQ(WorldHost->DedicatedBattle, 1);
    EXPECT_EQ(window->ScreenFlags & ScreenBattle, 0);
    EXPECT_TRUE(view().sent.empty());
    EXPECT_EQ(window->GameSpeed, 4);
    EXPECT_TRUE(boxes.empty());

    window->Transport().Disconnect();
}

TEST_F(SessionStart, AnAddressTooLongForItsRecordEndsTheServerStart) {
    // An address of 128 characters no longer fits. The start ends before the transport or the host
    // is touched, and it closes the program instead of going back to a set-up screen.
    OpenWindow(("-internetserver -ip\"" + std::string(128, '1') + "\"").c_str());
    Send(CommandInternetServer);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(window->Transport().IsServerMode());
    EXPECT_TRUE(hostCalls.empty());
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{WM_CLOSE}));
}

// An internet server shows no map selection: without -map it starts the battle with no map,
// which the host refuses (it says so and refuses every login).
TEST_F(SessionStart, AnInternetServerWithoutAMapStartsWithNone) {
    OpenWindow("-internetserver");
    std::vector<UINT> handled;
    // The handler would receive the command if the window passed it on to open the map selection
    // dialog, so an empty list shows that none was asked for.
    window->SetGameCommandHandler([&](UINT c, WPARAM, LPARAM) { handled.push_back(c); });
    SessionMode = SessionDedicatedServer;
    // An old name is put in first to show that it is cleared: without the switch the battle must
    // not start on the map of an earlier game.
    window->MapFileName = "old.tvm";
    Send(CommandMapSelect);
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(window->MapFileName, "");
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandWaitAndBattle}));
}

// An address the server can't listen on ends the start with exit status 1, whatever form the
// switch came in.
TEST_F(SessionStart, AnAddressTheServerCantUseEndsItWithStatusOne) {
    // One address is a word and the other has three parts instead of four. The second matters
    // because inet_aton would accept such a short form, yet the start must refuse it.
    for (const char* line : {"-internetserver -ip\"nowhere\"", "-internetserver -ip\"1.2.3\""}) {
        SCOPED_TRACE(line);
        // The exit status is global, so it is set back before each line; otherwise the first
        // line's 1 would satisfy the check for the second. It is set back after the loop too, for
        // the tests that follow.
        ExitStatus = 0;
        boxes.clear();
        OpenWindow(line);
        Send(CommandInternetServer);
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_FALSE(window->Transport().IsActive());
        EXPECT_TRUE(hostCalls.empty());
        EXPECT_EQ(PostedCommands(), (std::vector<UINT>{WM_CLOSE}));
        EXPECT_EQ(ExitStatus, 1);
        window.reset();
    }
    ExitStatus = 0;
}

TEST_F(SessionStart, MapSelectionWithTheMapSwitchPostsTheBattleAndOpensNothing) {
    OpenWindow("-map\"2.tvm\"");
    std::vector<UINT> handled;
    window->SetGameCommandHandler([&](UINT c, WPARAM, LPARAM) { handled.push_back(c); });
    Send(CommandMapSelect);
    EXPECT_EQ(window->MapFileName, "2.tvm");
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandWaitAndBattle}));
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(window->ScreenFlags, 0);

    // The second half repeats the command without the switch. The window does not handle it itself
    // then, and passes it to the handler.
    window.reset();
    OpenWindow();
    window->SetGameCommandHandler([&](UINT c, WPARAM, LPARAM) { handled.push_back(c); });
    Send(CommandMapSelect);
    EXPECT_EQ(handled, (std::vector<UINT>{CommandMapSelect})) << "the map selection dialog";
}

TEST_F(SessionStart, ALostConnectionReopensTheSetUpOfItsModeAndKind) {
    struct Case {
        int mode;
        int kind;
        UINT next;
        bool hostGoesFirst;
    };
    // The next screen depends on both mode and connection kind. A client returns to the set-up of
    // its line, serial or modem; host-and-play goes to the join-or-serve choice for both TCP
    // kinds; a dedicated server goes to the address screen or to the network set-up.
    const Case cases[] = {
        {SessionClient, ConnKindSerial, CommandSerial, true},
        {SessionClient, ConnKindModem, CommandModem, true},
        {SessionHostAndPlay, ConnKindTcp, CommandJoinOrServe, true},
        {SessionHostAndPlay, ConnKindDpTcp, CommandJoinOrServe, true},
        {SessionDedicatedServer, ConnKindDpTcp, CommandAddress, false},
        {SessionDedicatedServer, ConnKindTcp, CommandNetworkSetUp, false},
    };
    for (const Case& c : cases) {
        OpenWindow();
        // The transport lives on the stack of this round, so the host driver must let go of it
        // before the round ends.
        CQuietTransport transport(c.kind);
        HostDriver().SetLlDriver(&transport);
        SessionMode = c.mode;
        ASSERT_EQ(window->CreateWorldHost(c.mode), 0);
        window->ScreenFlags = ScreenBattle;
        g_viewCalls = &hostCalls;
        // Cleared after CreateWorldHost, so that the "init" entry does not appear in the
        // comparison.
        hostCalls.clear();
        Send(CommandConnectionLost);
        EXPECT_EQ(PostedCommands(), (std::vector<UINT>{c.next})) << c.mode << " " << c.kind;
        EXPECT_EQ(WorldHost, nullptr);
        // For the dedicated server the calls and the screen flags are not compared; the posted
        // command and the vanished host are checked for all cases.
        if (c.hostGoesFirst) {
            EXPECT_EQ(hostCalls, (std::vector<std::string>{"clear objects 1", "stop loop sounds"}));
            EXPECT_EQ(window->ScreenFlags, 0);
        }
        g_viewCalls = nullptr;
        HostDriver().SetLlDriver(nullptr);
        window.reset();
    }
    // A game from a server-list file ends with it; a single player's game is not lost.
    OpenWindow();
    // The third entry is the address. While it is filled the game came from a server-list file,
    // and losing the connection closes the program.
    window->ServerListEntry[2] = "127.0.0.1";
    Send(CommandConnectionLost);
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{WM_CLOSE}));
    window->ServerListEntry[2].clear();
    SessionMode = SessionSinglePlayer;
    Send(CommandConnectionLost);
    EXPECT_TRUE(PostedCommands().empty());
}

TEST_F(SessionStart, AfterAMissionEachModeGoesOnItsWay) {
    struct Case {
        int mode;
        std::vector<std::string> calls;
        UINT next;
    };
    // The order of the calls is part of the expectation. A single player's game is prepared before
    // the loop sounds stop, while the hosting modes clear the objects first and prepare last.
    const Case cases[] = {
        {SessionHostAndPlay,
         {"clear objects 0", "stop loop sounds", "prepare local game"},
         CommandMapSelect},
        {SessionDedicatedServer,
         {"clear objects 1", "stop loop sounds", "prepare local game"},
         CommandMapSelect},
        {SessionClient, {"clear objects 1", "stop loop sounds"}, CommandJoinOrServe},
        {SessionSinglePlayer,
         {"prepare local game", "stop loop sounds"},
         CommandMainMenu},
    };
    for (const Case& c : cases) {
        OpenWindow();
        SessionMode = c.mode;
        ASSERT_EQ(window->CreateWorldHost(c.mode), 0);
        window->ScreenFlags = ScreenBattle;
        g_viewCalls = &hostCalls;
        hostCalls.clear();
        Send(CommandAfterMission);
        EXPECT_EQ(hostCalls, c.calls) << c.mode;
        EXPECT_EQ(PostedCommands(), (std::vector<UINT>{c.next})) << c.mode;
        EXPECT_EQ(window->ScreenFlags, 0) << c.mode;
        g_viewCalls = nullptr;
        window.reset();
    }
}

// Unlike CommandAfterMission, which sends a client back to the join-or-serve choice, this command
// keeps it in the session: the objects are cleared with 0 instead of 1 and the map selection
// follows. Host-and-play ignores the command.
TEST_F(SessionStart, TheEndOfTheHostsMissionTakesANetworkClientToTheMapSelection) {
    OpenWindow();
    SessionMode = SessionClient;
    window->ScreenFlags = ScreenBattle;
    g_viewCalls = &hostCalls;
    Send(CommandMissionOver);
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"clear objects 0", "stop loop sounds"}));
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandMapSelect}));
    hostCalls.clear();
    SessionMode = SessionHostAndPlay;
    Send(CommandMissionOver);
    EXPECT_TRUE(hostCalls.empty());
    EXPECT_TRUE(PostedCommands().empty());
    g_viewCalls = nullptr;
}

TEST_F(SessionStart, TheTipsPanelComesWithItsTextAndGoesAgain) {
    OpenWindow();
    std::filesystem::create_directories(m_dir / "main/text/battle/m0");
    std::ofstream(m_dir / "main/text/battle/m0/tips03.txt") << "Press F1 for help.";
    AddSearchPath(m_dir.Path().c_str());
    // Looks the panel up by its id each time. The panel is deleted and replaced during the test,
    // so a stored pointer would dangle.
    auto tips = [this] { return dynamic_cast<FakePanel*>(view().FindChild(16)); };

    // The parameter picks the file: 3 becomes tips03.txt, with two digits.
    Send(CommandTips, 3);
    ASSERT_NE(tips(), nullptr);
    EXPECT_STREQ(tips()->GetText(), "Press F1 for help.");
    EXPECT_EQ(tips()->Rect(), CRect(10, 20, 370, 188));
    // Another tip takes the place of the one shown; one whose file is missing shows nothing new.
    Send(CommandTips, 3);
    EXPECT_EQ(freed["tips"], 1);
    // There is no tips04.txt. The missing file is noticed before the old panel is removed, so the
    // count of freed panels stays at 1 and the panel is still found.
    Send(CommandTips, 4);
    EXPECT_EQ(freed["tips"], 1);
    ASSERT_NE(tips(), nullptr);

    // Closing it removes and deletes it; without one the command goes down the tree.
    Send(CMD_CLOSETIPS);
    EXPECT_EQ(tips(), nullptr);
    EXPECT_EQ(freed["tips"], 2);
    // With no tips panel left, a recorder in the tree shows that the close command is passed on to
    // the children instead of being swallowed.
    auto* root = new Recorder(99, CRect(0, 0, 10, 10));
    window->RootControl->AddChild(root);
    Send(CMD_CLOSETIPS);
    EXPECT_EQ(root->Of(CMD_CLOSETIPS).size(), 1u);

    // With the tips switched off nothing is shown.
    GameOptions.TipsMode = 0;
    Send(CommandTips, 3);
    EXPECT_EQ(tips(), nullptr);
    GameOptions.TipsMode = 1;
}

TEST_F(SessionStart, AFailedJoinShowsTheTextOfItsErrorAndLosesTheConnection) {
    OpenWindow();
    SessionMode = SessionClient;
    // Stands in for the wait for the server: 0 reports failure, and the error code left behind
    // selects the text. TearDown removes the hook.
    AppServices().waitForServer = [] {
        ClientErrorCode = 4104;
        return 0;
    };
    Send(CommandWaitAndBattle);
    EXPECT_EQ(boxes, (std::vector<std::string>{ClientErrorText(4104)}));
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandConnectionLost}));
    EXPECT_TRUE(hostCalls.empty()) << "no battle was started";
}

TEST_F(SessionStart, ARepeatedCompletionDeletesItsDialogOnce) {
    OpenWindow();
    auto* dialog = new FakePanel("dialog", 1, CRect(0, 0, 100, 100));
    window->ShowDialog(dialog);
    EXPECT_EQ(window->ScreenFlags, ScreenModal);
    // The pointer is converted to CVisualObject before it becomes a number, because the receiver
    // gets a bare address and must see the same base pointer.
    const auto w = reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(dialog));
    Send(CMD_DIALOGDONE, w);
    EXPECT_EQ(freed["dialog"], 1);
    EXPECT_EQ(window->ScreenFlags, 0);
    // The address now belongs to a deleted object. The window may compare it with the dialogs it
    // knows but must not follow it, or this second completion would touch freed memory.
    Send(CMD_DIALOGDONE, w);
    EXPECT_EQ(freed["dialog"], 1);
    // A screen is only taken off; a panel the window did not make is never deleted.
    window->RootControl->AddChild(window->InnScreen);
    window->ScreenFlags = ScreenInn;
    Send(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(window->InnScreen)));
    EXPECT_EQ(window->InnScreen->Parent(), nullptr);
    EXPECT_EQ(window->ScreenFlags, 0);
    EXPECT_EQ(freed["inn"], 0);
    // This panel lives on the stack and was never shown by the window, so deleting it on
    // completion would be an invalid free.
    FakePanel stranger("stranger", 2, CRect(0, 0, 10, 10));
    Send(CMD_DIALOGDONE, reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(&stranger)));
    EXPECT_EQ(freed["stranger"], 0);
}

TEST_F(SessionStart, RelationFlagsGoBackIntoTheViewAndComeOutAgain) {
    OpenWindow();
    view().players = {{"Self", 0}, {"", 0}, {"Ann", 3}, {"Bob", 4}};
    // The key is 100 plus the player's slot, and bits 0x1, 0x2 and 0x4 become flags 0, 1 and 2.
    // Ann in slot 2 has 0x9 and gets {1,0,0}; Bob in slot 3 has 0x6 and gets {0,1,1}; the own 0xA
    // gives {0,1,0}. Bit 0x8 is not shown in the list.
    view().relations = {{100, 0xA}, {102, 0x8 | 0x1}, {103, 0x2 | 0x4}};
    window->RebuildPartyList();
    ASSERT_EQ(window->RelationList.size(), 4u);
    ASSERT_NE(window->RelationList[0], nullptr) << "the own entry";
    EXPECT_EQ(window->RelationList[0]->name, "Self");
    EXPECT_EQ(window->RelationList[0]->flags, (std::array<int, 3>{0, 1, 0}));
    EXPECT_EQ(window->RelationList[1], nullptr) << "no player";
    ASSERT_NE(window->RelationList[2], nullptr);
    EXPECT_EQ(window->RelationList[2]->name, "Ann");
    EXPECT_EQ(window->RelationList[2]->flags, (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(window->RelationList[3]->flags, (std::array<int, 3>{0, 1, 1}));

    // The dialog's changes go back with bit 0x8 kept, and to the host; the own word stays the
    // own side's mark.
    window->RelationList[0]->flags = {1, 0, 1};
    window->RelationList[2]->flags = {0, 1, 0};
    window->RelationList[3]->flags = {1, 0, 0};
    auto* dialog = new FakePanel("relations", 1, CRect(0, 0, 100, 100));
    // The window recognises the dialog by this pointer, and so writes the list back when it
    // completes. OK only starts the completion; Pump lets it run, after which the dialog is
    // deleted and the pointer cleared.
    window->RelationsDialog = dialog;
    window->ShowDialog(dialog);
    dialog->HandleMessage(CMD_OK, 0, 0);
    Pump();
    // Ann's 0x9 loses 0x1 and gains 0x2 while 0x8 stays, giving 0xA. Bob had no 0x8, so his word
    // becomes plain 0x1 and none is added.
    EXPECT_EQ(view().relations[102], 0x8 | 0x2);
    EXPECT_EQ(view().relations[103], 0x1);
    EXPECT_EQ(view().relations[100], 0xA);
    EXPECT_EQ(view().sent, (std::vector<std::string>{"relations"}));
    EXPECT_EQ(window->RelationsDialog, nullptr);
    EXPECT_EQ(freed["relations"], 1);
    window->RebuildPartyList();
    EXPECT_EQ(window->RelationList[2]->flags, (std::array<int, 3>{0, 1, 0}));
    EXPECT_EQ(window->RelationList[3]->flags, (std::array<int, 3>{1, 0, 0}));
}

TEST_F(SessionStart, TheMainMenuTakesTheInternetServersIdAndDescriptionFromTheCommandLine) {
    struct Case {
        const char* line;
        int id;
        const char* description;
    };
    // A missing id and an id of 0 both give 28, while 12 is taken as it is. The description is the
    // word ending in .srv in any case and is turned to lower case, with default.srv when there is
    // none. Without -internetserver a .srv name is ignored.
    const Case cases[] = {
        {"-internetserver -serverid0", 28, "default.srv"},
        {"-internetserver -serverid", 28, "default.srv"},
        {"-internetserver -serverid12", 12, "default.srv"},
        {"-window Maps\\North.SRV -internetserver", 28, "maps\\north.srv"},
        {"-internetserver south.srv", 28, "south.srv"},
        {"-window north.srv", 28, ""},
    };
    for (const Case& c : cases) {
        OpenWindow(c.line);
        // Old values show what the menu writes: without the server switch the id stays 5, but the
        // description is emptied all the same.
        window->InternetServerId = 5;
        window->ServerDescriptionFile = "old.srv";
        window->ShowMainMenu();
        const bool server = std::string(c.line).find("-internetserver") != std::string::npos;
        EXPECT_EQ(window->InternetServerId, server ? c.id : 5) << c.line;
        EXPECT_EQ(window->ServerDescriptionFile, c.description) << c.line;
        EXPECT_EQ(PostedCommands(),
                  server ? std::vector<UINT>{CommandInternetServer} : std::vector<UINT>{})
            << c.line;
        EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
        window.reset();
    }
}

TEST_F(SessionStart, AServerListFileWithABlankInItsNameIsReadOnce) {
    const std::string file = m_dir / "my servers.tvs";
    // The lines end in carriage return and line feed, and the entries must come out without
    // either.
    std::ofstream(file) << "anna\r\nsecret\r\n127.0.0.1\r\n";
    OpenWindow("-tvsfile");
    window->ServerListFile = file;
    window->ShowMainMenu();
    EXPECT_EQ(window->ServerListEntry, (std::array<std::string, 3>{"anna", "secret", "127.0.0.1"}));
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandServerList}));
    // Later menus do not read it again.
    std::ofstream(file) << "bert\npw\n10.0.0.1\n";
    // The file now holds other names, so "anna" proves that it was not read again. The command is
    // posted again nevertheless.
    window->ShowMainMenu();
    EXPECT_EQ(window->ServerListEntry[0], "anna");
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandServerList}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SessionStart, AServerListFileThatCantBeReadOrIsTooLongEndsTheGameCleanly) {
    const std::string file = m_dir / "bad.tvs";
    const std::string longName(32, 'n');
    // In each content one line is too long and the others are valid: 32 characters for the name or
    // the password, 128 for the address. The check for empty entries means that the valid lines
    // are not kept either.
    for (const std::string& content : {longName + "\npw\nhost\n",
                                       "name\n" + std::string(32, 'p') + "\nhost\n",
                                       "name\npw\n" + std::string(128, '1') + "\n"}) {
        std::ofstream(file) << content;
        OpenWindow("-tvsfile");
        window->ServerListFile = file;
        boxes.clear();
        window->ShowMainMenu();
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(window->ServerListEntry, (std::array<std::string, 3>{}));
        EXPECT_EQ(PostedCommands(), (std::vector<UINT>{WM_CLOSE}));
        window.reset();
    }
    OpenWindow("-tvsfile");
    window->ServerListFile = m_dir / "missing.tvs";
    window->ShowMainMenu();
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{WM_CLOSE}));
    // Two lines leave the address empty.
    std::array<std::string, 3> entry;
    // A missing last line is not an error, and neither is a last line without a line end.
    ASSERT_TRUE(ParseServerList("anna\nsecret", &entry));
    EXPECT_EQ(entry, (std::array<std::string, 3>{"anna", "secret", ""}));
}

TEST_F(SessionStart, TheMainMenusLoadButtonFollowsTheSavedGamesAndTheHostGoes) {
    OpenWindow("-startserver");
    std::vector<int> masks;
    std::vector<int> chosen;
    bool saves = false;
    AppServices().saveGamesExist = [&] { return saves; };
    // The mask is recorded for each menu: 0x10 while there are no saved games, 0 once there are.
    AppServices().setMenuButtons = [&](CPanel*, int mask) { masks.push_back(mask); };
    AppServices().menuChosen = [&](CPanel*, int command) { chosen.push_back(command); };
    // A host left from a game must be gone when the main menu is shown.
    ASSERT_EQ(window->CreateWorldHost(SessionSinglePlayer), 0);
    window->ShowMainMenu();
    EXPECT_EQ(WorldHost, nullptr);
    saves = true;
    window->ShowMainMenu();
    EXPECT_EQ(masks, (std::vector<int>{0x10, 0}));
    EXPECT_EQ(chosen, (std::vector<int>{CommandSession, CommandSession}));
    EXPECT_EQ(PostedCommands(), (std::vector<UINT>{CommandSession, CommandSession}));
    EXPECT_EQ(window->MainMenuScreen->Parent(), window->RootControl);
    // These services hold lambdas that refer to variables of this test, so they are removed before
    // those go out of scope.
    AppServices().saveGamesExist = nullptr;
    AppServices().setMenuButtons = nullptr;
    AppServices().menuChosen = nullptr;
}

TEST_F(SessionStart, MusicAlreadyPlayingIsKeptWhereTheScreenSaysSo) {
    // The null backend must be chosen before InitSound, so that no sound device is needed.
    platform::UseNullAudio();
    ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
    MountArchive("music.res");
    OpenWindow();
    window->MusicPlayer = std::make_unique<CMusicPlayer>(CMusicPlayer::kLowMemoryBufferSize);
    const int available = SoundSettings.MusicAvailable;
    SoundSettings.MusicAvailable = 1;
    // The last argument allows music that is already playing to go on. The first names of the two
    // lists are compared: menu.wav against a list that also starts with menu.wav keeps the old
    // list of one, and passing false replaces it with the list of two.
    window->PlayMusic({"music\\menu.wav"}, true);
    EXPECT_EQ(window->MusicPlayer->GetPlaylist(), std::vector<std::string>{"music\\menu.wav"});
    // The same first name is kept; another list, or one that is never kept, is handed over.
    window->PlayMusic({"music\\menu.wav", "music\\map.wav"}, true);
    EXPECT_EQ(window->MusicPlayer->GetPlaylist().size(), 1u);
    window->PlayMusic({"music\\menu.wav", "music\\map.wav"}, false);
    EXPECT_EQ(window->MusicPlayer->GetPlaylist().size(), 2u);
    window->PlayBattleMusic();
    // The size is asserted first because the next line reads element 11, the last of the twelve.
    ASSERT_EQ(window->MusicPlayer->GetPlaylist().size(), 12u);
    EXPECT_EQ(window->MusicPlayer->GetPlaylist()[11], "music\\B11.wav");
    // Without music nothing is handed over.
    SoundSettings.MusicAvailable = 0;
    window->PlayMusic({"music\\map.wav"}, false);
    EXPECT_EQ(window->MusicPlayer->GetPlaylist().size(), 12u);
    SoundSettings.MusicAvailable = available;
    // The player and the window are released before the sound system they use is shut down, and
    // the backend is put back last.
    window->MusicPlayer.reset();
    window.reset();
    ShutdownSound();
    platform::SetAudioBackendFactory(nullptr);
}

TEST_F(SessionStart, EndingASessionByMode) {
    struct Case {
        int mode;
        bool battle;
        std::vector<std::string> calls;
    };
    // Leaving a battle stops the loop sounds in all four modes, but a dedicated server neither
    // prepares a local game nor clears the objects. The last case has no battle on the screen, so
    // clearing the objects is all that happens.
    const Case cases[] = {
        {SessionSinglePlayer, true, {"prepare local game", "clear objects 0", "stop loop sounds"}},
        {SessionHostAndPlay, true, {"prepare local game", "clear objects 0", "stop loop sounds"}},
        {SessionDedicatedServer, true, {"stop loop sounds"}},
        {SessionClient, true, {"clear objects 0", "stop loop sounds"}},
        {SessionHostAndPlay, false, {"clear objects 0"}},
    };
    for (const Case& c : cases) {
        OpenWindow();
        SessionMode = c.mode;
        ASSERT_EQ(window->CreateWorldHost(c.mode), 0);
        LinkHost();
        window->ScreenFlags = c.battle ? ScreenBattle : 0;
        g_viewCalls = &hostCalls;
        // Drops the "init" entry of the host just made, so that the list holds what EndSession
        // itself causes.
        hostCalls.clear();
        window->EndSession();
        EXPECT_EQ(hostCalls, c.calls) << c.mode;
        EXPECT_EQ(window->ScreenFlags & ScreenBattle, 0);
        g_viewCalls = nullptr;
        // The drivers are unlinked and updated after each case, so the next call of LinkHost
        // starts from drivers without a link.
        HostDriver().LinkLocal(nullptr);
        ClientDriver().LinkLocal(nullptr);
        HostDriver().Update();
        ClientDriver().Update();
        window.reset();
    }
}
