// Sessions with the game's own host: a host-and-play game started as the front end's dialog
// starts it (command 1153 with "-map") on the sample maps, where the hero list waits for the host
// to accept the hero, the battle starts and the view shows the host's map; network clients of a
// loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "battle/clientstate.h"
#include "foundation/core/gameglobals.h"
#include "frontend/frontendcommands.h"
#include "frontend/herolist.h"
#include "frontend/mapselect.h"
#include "host/passwords/passwordfile.h"
#include "host/passwords/passwordlist.h"
#include "net/drivers.h"
#include "net/lldriver.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/hostsession.h"

using namespace frontend_test;
using namespace mainwindow_test;

TEST_F(HostSession, HostAndPlayFromTheMapSwitchReachesTheBattleOnTheSampleMap) {
    OpenWithView("-map\"glade.tvm\" -nameBob");
    AppServices().heroFromCommandLine();
    EXPECT_EQ(window->Hero.name, "Bob");
    ::PostMessage(window->Window(), CommandHostAndPlayFromList, 0, 0);
    RunQueue();

    EXPECT_EQ(SessionMode, SessionHostAndPlay);
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_EQ(window->MapFileName, "glade.tvm");
    ASSERT_NE(WorldHost, nullptr);
    EXPECT_EQ(window->LocalWorldHost, 1);
    ASSERT_NE(testView().TerrainMap(), nullptr);
    EXPECT_EQ(testView().mapWidth, 32);
    EXPECT_NE(testView().HeroUnit(), nullptr) << "the host accepted the hero";
    EXPECT_EQ(testView().Ready, 1);
    EXPECT_EQ(testView().sent,
              (std::vector<std::string>{"event4 0", "wimpy 0", "formation 1", "autocast 1"}));
    EXPECT_FALSE(ObjectDescs.empty()) << "the battle's object catalogue";
    EXPECT_FALSE(StructureDescs.empty());
    EXPECT_EQ(window->GameSpeed, 4);
    EXPECT_EQ(window->LastEventNumber, -1);

    // The game ends: the host keeps the local player, the battle is left, the menu follows.
    Send(CommandEndGame);
    EXPECT_EQ(window->ScreenFlags & ScreenBattle, 0);
    EXPECT_TRUE(ObjectDescs.empty());
    EXPECT_EQ(testView().TerrainMap(), nullptr);
}

// A campaign map: the host reads it from the scenario folder, and the view, told the mission
// number with the map's name, opens the same file.
TEST_F(HostSession, HostAndPlayOnACampaignMapReachesTheBattle) {
    OpenWithView("-map\"1.tvm\" -nameBob");
    AppServices().heroFromCommandLine();
    ::PostMessage(window->Window(), CommandHostAndPlayFromList, 0, 0);
    RunQueue();
    EXPECT_EQ(SessionMode, SessionHostAndPlay);
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    ASSERT_NE(testView().TerrainMap(), nullptr);
    EXPECT_EQ(testView().mapWidth, 64);
    EXPECT_NE(testView().HeroUnit(), nullptr) << "the host accepted the hero";
    EXPECT_EQ(testView().Ready, 1);
}

TEST_F(HostSession, UnderSdlsDummyDriverTheSameStartReachesTheBattle) {
    OpenWithView("-map\"glade.tvm\" -nameAnn -mage", true);
    AppServices().heroFromCommandLine();
    EXPECT_EQ(window->Hero.flags, 0x40);
    ::PostMessage(window->Window(), CommandHostAndPlay, 0, 0);
    RunQueue();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    ASSERT_NE(testView().TerrainMap(), nullptr);
    EXPECT_NE(testView().HeroUnit(), nullptr);
    // A few frames of the running battle, drawn to the dummy screen.
    window->WindowActive = 1;
    for (int i = 0; i < 3; ++i)
        window->IdlePass();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    Send(WM_CLOSE);
    EXPECT_EQ(WorldHost, nullptr);
}

// A single-player battle, back to the main menu, then a dedicated server in the same run: the
// server keeps nothing of the game before. Its lobby's chat is the operator's own, in the log
// and in the lobby's list, and its console's table lists nobody of the game before.
TEST_F(HostSession, ADedicatedServerAfterASinglePlayerBattleHasNoClientOfIt) {
    // The campaign's first mission.
    struct FirstMission {
        FirstMission() {
            AppServices().currentMission = [] { return 1; };
        }
        ~FirstMission() { AppServices().currentMission = nullptr; }
    } mission;
    ASSERT_NO_FATAL_FAILURE(StartCommandLineBattle("-nameBob -ip\"127.0.0.1\""));
    ASSERT_EQ(window->ScreenFlags, ScreenBattle);
    ASSERT_NE(HostDriver().LocalLink(), nullptr) << "the game's host and client are linked";
    Send(CommandEndGame);
    RunQueue();
    ASSERT_EQ(window->ScreenFlags, ScreenMainMenu);

    // The server, on loopback ports of its own; its lobby lists the sample maps.
    CTcpSettings tcp;
    tcp.gamePort = 0;
    tcp.pingPort = 0;
    window->Transport().SetTcpSettings(tcp);
    window->SetGameCommandHandler(RunFrontEndCommand);
    struct StartFolder {
        StartFolder() { SetStartDirectory(testing_support::GameDir().c_str()); }
        ~StartFolder() { SetStartDirectory(""); }
    } maps;
    ::PostMessage(window->Window(), CommandInternetServer, 0, 0);
    RunQueue();
    ASSERT_EQ(SessionMode, SessionDedicatedServer);
    ASSERT_NE(WorldHost, nullptr);
    EXPECT_TRUE(HostDriver().Connections().empty());
    EXPECT_EQ(ClientDriver().LinkedDriver(), nullptr);
    auto* lobby = dynamic_cast<CMapSelectDialog*>(window->MapSelectDialog);
    ASSERT_NE(lobby, nullptr);
    const auto scanned = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(lobby->ScanFinished() && lobby->Maps().size() == 2) &&
           std::chrono::steady_clock::now() < scanned)
        RunQueue();
    ASSERT_EQ(lobby->Maps().size(), 2u);

    // The operator's line.
    auto* input = static_cast<CChatInput*>(lobby->FindChild(CMapSelectDialog::ChatInputId));
    input->SetContents("hello");
    input->OnKeyDown(VK_RETURN);
    RunQueue();
    const CMessageLog& log = testView().MessageLog;
    ASSERT_GT(log.Count(), 0u);
    EXPECT_EQ(log.Line(log.Count() - 1).rfind("hello", 0), 0u);
    ASSERT_GT(lobby->ChatList()->GetCount(), 0);
    EXPECT_EQ(lobby->ChatList()->Rows().back(), log.Line(log.Count() - 1));

    // The glade, then OK: the mission runs, and the console's table is empty.
    ASSERT_EQ(lobby->Maps()[1].fileName, "glade.tvm");
    CMapListBox* list = lobby->MapList();
    const CRect rows = list->ScreenRect();
    list->OnLButtonDown(0, rows.left + 40, rows.top + 4 + list->LineHeight());
    EXPECT_EQ(lobby->CurrentRow(), 1);
    lobby->HandleMessage(CMD_OK, 0, 0);
    RunQueue();
    EXPECT_EQ(window->MapSelectDialog, nullptr);
    EXPECT_EQ(window->MapFileName, "glade.tvm");
    CConsoleStatus status;
    ASSERT_TRUE(WorldHost->ConsoleStatus(&status)) << "the mission runs";
    EXPECT_TRUE(WorldHost->ConsoleClients(16).empty());
    EXPECT_TRUE(HostDriver().Connections().empty());
}

namespace {

// An internet server of its own in this process, listening on a free loopback port and
// admitting "anna" with "pw-a", and the window of its client, whose waits run the host.
class LoopbackSession : public HostSession {
protected:
    void TearDown() override {
        if (m_previousWait)
            SetClientPollWait(*m_previousWait);
        if (window) {
            window->LeaveBattle();
            window->Transport().Disconnect();
        }
        if (serverTransport)
            serverTransport->Disconnect();
        HostDriver().SetLlDriver(nullptr);
        HostSession::TearDown();
        host.reset();
        serverTransport.reset();
    }

    void StartServer() {
        const std::string passwords = m_dir / "passbase.txt";
        std::string error;
        ASSERT_TRUE(SetPasswordRecord(passwords, "anna", "pw-a", kMinPasswordCost, &error))
            << error;
        list.Open(passwords);
        HostSetup setup;
        setup.tables = &tables;
        setup.console = &console;
        setup.passwords = &list;
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        serverTransport = std::make_unique<CLlDriver>(&HostDriver());
        HostDriver().SetLlDriver(serverTransport.get());
        tcp.gamePort = 0;
        tcp.pingPort = 0;
        serverTransport->SetTcpSettings(tcp);
        ASSERT_TRUE(serverTransport->SetConnectionKind(ConnKindTcp));
        const CTargetRecord local = MakeTargetRecord("", "127.0.0.1");
        ASSERT_TRUE(serverTransport->StartServer(16, "srv", &local));
        ASSERT_EQ(host->Init(kServerNetwork), kHostOk);
        tcp.gamePort = serverTransport->BoundGamePort();
    }

    // The client's window: the join question answered with yes, the host run in every wait.
    void OpenClient(const char* commandLine) {
        OpenWithView(commandLine);
        CScreenFactory f = window->ScreenFactory();
        f.messageDialog = [](LONG id, const RECT& rect, const char*, int, int) -> CPanel* {
            return new YesDialog(id, rect);
        };
        window->SetScreenFactory(f);
        window->ServerListEntry = {"anna", "pw-a", "127.0.0.1"};
        window->Transport().SetTcpSettings(tcp);
        auto runHost = [this](DWORD ms) { RunHost(ms); };
        window->SetPollWait(runHost);
        m_previousWait = SetClientPollWait(runHost);
        AppServices().heroFromCommandLine();
    }
    void RunHost(DWORD ms) {
        HostDriver().Update();
        host->ProcessAndFlush();
        ClientDriver().WaitForInput(ms);
    }
    std::vector<UINT> TakePostedCommands() {
        std::vector<UINT> posted;
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            posted.push_back(msg.message);
        return posted;
    }

    CPasswordList list;
    std::unique_ptr<CGameServer> host;
    std::unique_ptr<CLlDriver> serverTransport;
    CTcpSettings tcp;

private:
    std::optional<ClientPollWait> m_previousWait;
};

} // namespace

TEST_F(LoopbackSession, AServerListsClientLogsInJoinsAndEntersTheBattleOverLoopback) {
    StartServer();
    ASSERT_EQ(host->StartMission("glade.tvm"), kHostOk);
    OpenClient("-tvsfile -nameAnna");

    ::PostMessage(window->Window(), CommandServerList, 0, 0);
    RunQueue(1);
    EXPECT_EQ(SessionMode, SessionClient);
    EXPECT_EQ(window->ServerReady, 1);
    EXPECT_EQ(TakePostedCommands(), (std::vector<UINT>{CommandClientHeroList}));

    // The hero list's OK leads to the network set-up, which joins the listed server.
    ::PostMessage(window->Window(), CommandNetworkSetUp, 0, 0);
    RunQueue();
    EXPECT_EQ(window->ServerInMission, 1) << "the host told the new client of its mission";
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    ASSERT_NE(testView().TerrainMap(), nullptr);
    EXPECT_EQ(testView().mapWidth, 32);
    EXPECT_NE(testView().HeroUnit(), nullptr);
    // Where players log in, a player's name is its login name, whatever -name says.
    EXPECT_STREQ(testView().PlayerName(testView().OwnPlayerIndex()), "anna");
    EXPECT_EQ(window->LocalWorldHost, 0);
}

// A client that connects by address waits for the battle when the host runs a mission, else
// goes to the map selection; the host's start and end of a mission reach it as they happen.
TEST_F(LoopbackSession, AClientByAddressLearnsWhetherTheHostRunsAMission) {
    StartServer();
    OpenClient("-nameAnna");
    const CTargetRecord local = MakeTargetRecord("", "0.0.0.0");
    ASSERT_TRUE(window->Transport().SetConnectionKind(ConnKindTcp));
    ASSERT_TRUE(window->Transport().PrepareForConnect("127.0.0.1", &local));
    // What an earlier session left is not this host's.
    window->ServerInMission = 1;
    window->ConnectToServer();
    EXPECT_EQ(window->ServerInMission, 0);
    EXPECT_EQ(TakePostedCommands(), (std::vector<UINT>{CommandMapSelect}));

    // The mission starts, and ends.
    ASSERT_EQ(host->StartMission("glade.tvm"), kHostOk);
    for (int i = 0; i < 50 && !window->ServerInMission; ++i) {
        RunHost(10);
        testView().HandleServerMessages(0);
    }
    EXPECT_EQ(window->ServerInMission, 1);
    EXPECT_EQ(TakePostedCommands(), (std::vector<UINT>{MsgMissionStarted}));
    host->EndMission();
    for (int i = 0; i < 50 && window->ServerInMission; ++i) {
        RunHost(10);
        testView().HandleServerMessages(0);
    }
    EXPECT_EQ(window->ServerInMission, 0);
    EXPECT_EQ(TakePostedCommands(), (std::vector<UINT>{MsgMissionOver}));

    // Connected while the mission runs: the battle is next.
    ASSERT_EQ(host->StartMission("glade.tvm"), kHostOk);
    window->Transport().Disconnect();
    RunHost(10);
    ASSERT_TRUE(window->Transport().PrepareForConnect("127.0.0.1", &local));
    window->ConnectToServer();
    EXPECT_EQ(window->ServerInMission, 1);
    // The host knows Anna from the first connection: her own record says she returns, and she
    // is asked whether to go on (the question's end is the dialog's completion) before the
    // battle's wait.
    EXPECT_EQ(window->HeroFlag, 0);
    EXPECT_EQ(TakePostedCommands(), (std::vector<UINT>{CMD_DIALOGDONE, CommandWaitAndBattle}));
}

// A client's lobby over loopback: it lists the maps of its own folder, follows the choice the
// host relays, and closes by itself when the host starts the mission, which the client enters.
TEST_F(LoopbackSession, AClientsLobbyFollowsTheHostsRelayAndEndsWhenTheHostStarts) {
    StartServer();
    OpenClient("-nameAnna");
    window->SetGameCommandHandler(RunFrontEndCommand);
    SetStartDirectory(testing_support::GameDir().c_str());
    const CTargetRecord local = MakeTargetRecord("", "0.0.0.0");
    ASSERT_TRUE(window->Transport().SetConnectionKind(ConnKindTcp));
    ASSERT_TRUE(window->Transport().PrepareForConnect("127.0.0.1", &local));
    window->ConnectToServer();
    ASSERT_EQ(TakePostedCommands(), (std::vector<UINT>{CommandMapSelect}));
    Send(CommandMapSelect);
    auto* lobby = dynamic_cast<CMapSelectDialog*>(window->MapSelectDialog);
    ASSERT_NE(lobby, nullptr);
    EXPECT_FALSE(lobby->IsHost());
    const auto scanned = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(lobby->ScanFinished() && lobby->Maps().size() == 2) &&
           std::chrono::steady_clock::now() < scanned) {
        RunHost(1);
        RunQueue();
    }
    ASSERT_EQ(lobby->Maps().size(), 2u);
    EXPECT_EQ(lobby->Maps()[1].fileName, "glade.tvm");
    EXPECT_EQ(lobby->CurrentRow(), 0);

    // The host relays its choice as the host's lobby does, to the clients that play a player;
    // the client reads it once, with the tick the host's pass sends after it.
    const auto admitted = [] {
        for (const CBufferManager* c : HostDriver().Connections())
            if (c->GetPlayerId() != 0)
                return true;
        return false;
    };
    for (int i = 0; i < 200 && !admitted(); ++i) {
        RunHost(10);
        testView().HandleServerMessages(0);
    }
    ASSERT_TRUE(admitted());
    CMsgText relay("the glade");
    relay.type = MsgRelay;
    relay.destination = 0;
    HostDriver().SendMessage(relay);
    for (int i = 0; i < 500 && lobby->CurrentRow() != 1; ++i) {
        RunHost(10);
        testView().HandleServerMessages(0);
    }
    EXPECT_EQ(lobby->CurrentRow(), 1);

    // The host starts: the client's lobby ends by itself and the client enters the battle.
    ASSERT_EQ(host->StartMission("glade.tvm"), kHostOk);
    for (int i = 0; i < 50 && !window->ServerInMission; ++i) {
        RunHost(10);
        testView().HandleServerMessages(0);
    }
    RunQueue();
    SetStartDirectory("");
    EXPECT_EQ(window->MapSelectDialog, nullptr);
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    ASSERT_NE(testView().TerrainMap(), nullptr);
    EXPECT_EQ(testView().mapWidth, 32);
}

// A login the host refuses ends the connect with the host's error; no join is sent.
TEST_F(LoopbackSession, AClientByAddressWithAWrongPasswordIsToldAndDoesNotJoin) {
    StartServer();
    OpenClient("-nameAnna");
    window->ServerListEntry[1] = "wrong";
    const CTargetRecord local = MakeTargetRecord("", "0.0.0.0");
    ASSERT_TRUE(window->Transport().SetConnectionKind(ConnKindTcp));
    ASSERT_TRUE(window->Transport().PrepareForConnect("127.0.0.1", &local));
    window->ConnectToServer();
    EXPECT_EQ(ClientErrorCode, ClientErrorHost);
    EXPECT_EQ(TakePostedCommands(), (std::vector<UINT>{CMD_DIALOGDONE, CommandAfterMission}));
    RunHost(10);
    EXPECT_EQ(host->GetWorld().Players().FindByName("Anna"), nullptr);
}

TEST_F(HostSession, AHeroFromTheCommandLineTakesTheLowestFreeFileNumber) {
    OpenWithView("-nameCarla Bold -female");
    CHeroList& list = TheHeroList();
    list.names = {"Old", "Older", "New hero"};
    list.numbers = {0, 2};
    list.otherNumbers = {1, 4};
    list.SetHeroFromCommandLine(0, nullptr, nullptr);
    EXPECT_EQ(list.name, "Carla");
    EXPECT_EQ(list.heroFlags, 0x80u);
    EXPECT_EQ(list.numbers, (std::vector<DWORD>{0, 2, 3}));
    EXPECT_EQ(list.names, (std::vector<std::string>{"Old", "Older", "Carla", "New hero"}));
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(list.recordFlags, HeroRecordShort);
    EXPECT_EQ(list.body, 25);
    EXPECT_EQ(list.skill, 1);
    EXPECT_EQ(window->Hero.name, "Carla");
    // A name given is taken as it is, cut to 31 characters.
    list.SetHeroFromCommandLine(0x40, "A name much longer than thirty-one letters", "x");
    EXPECT_EQ(list.name, "A name much longer than thirty-");
    EXPECT_EQ(list.heroFlags, 0x40u);
    EXPECT_EQ(list.numbers.back(), 5u);
}

TEST_F(HostSession, AHostThatNeverAcceptsTheHeroEndsTheWaitWithItsCode) {
    OpenWithView("-nameDan");
    SessionMode = SessionClient;
    HostDriver().LinkLocal(&ClientDriver());
    ClientDriver().LinkLocal(&HostDriver());
    HostDriver().Update();
    ClientDriver().Update();
    TheHeroList().SetHeroFromCommandLine(0, nullptr, nullptr);
    // The join empties the view's objects, the hero's display unit with them.
    testView().ForgetObjects();
    int polls = 0;
    const ClientPollWait previous = SetClientPollWait([&](DWORD ms) {
        now += ms;
        ++polls;
    });
    EXPECT_EQ(TheHeroList().WaitForServer(), 0);
    EXPECT_EQ(ClientErrorCode, 4104);
    EXPECT_GT(polls, 100);
    // A quit ends the wait at once and stays in the queue.
    ClientErrorCode = 0;
    PostQuitMessage(3);
    EXPECT_EQ(TheHeroList().WaitForServer(), 0);
    EXPECT_EQ(ClientErrorCode, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    SetClientPollWait(previous);
}
