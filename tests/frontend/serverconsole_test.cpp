// The dedicated server's console on an internet server with scripted clients over loopback:
// the clients' table with their traffic, the status line, the operator's commands typed into
// the command line, chat from the clients never taken for commands, the save switch, and the
// console's picture in both 16-bit layouts. The dedicated server as the main menu starts it,
// with players who join it and chat in its lobby.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "frontend/frontendcommands.h"
#include "frontend/mapselect.h"
#include "frontend/serverconsole.h"
#include "host/shellhost.h"
#include "net/lldriver.h"
#include "platform/clock.h"
#include "platform/session/udp.h"
#include "platform/winmsg.h"
#include "shell/controls/choicegroup.h"
#include "shell/controls/editfield.h"
#include "shell/screenfactory.h"
#include "tests/frontend/scriptedgame.h"
#include "tests/support/goldenpicture.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"

namespace {

using namespace scripted_test;
using namespace mainwindow_test;
using scripted::ScriptedClient;

class ServerConsole : public ScriptedGame {
protected:
    void SetUp() override {
        ScriptedGame::SetUp();
        MountArchive("graphics.res");
    }
    void TearDown() override {
        SetStartDirectory("");
        FreeUnitCatalogue();
        FreeInterfaceArt();
        FreeFonts();
        Font1 = Font2 = font.get();
        ScriptedGame::TearDown();
    }

    // The server on the sample map with three players in the mission, and its console as the
    // battle's start shows it.
    void StartWithThreeClients() {
        StartServer("glade.tvm");
        for (size_t i = 0; i < 3; ++i) {
            ScriptedClient& c = Connect(kNames[i]);
            LogInAndJoin(c, static_cast<DWORD>(100 + i));
            c.ChooseHero(30, 20, 10, 10, 1, 0);
            ASSERT_TRUE(c.Enter(kLimit)) << c.Name();
        }
        ShowConsole();
    }
    void ShowConsole() {
        Font1 = Font2 = nullptr;
        LoadFonts();
        LoadInterfaceArt();
        // The players' colours.
        LoadUnitCatalogue();
        CScreenFactory f;
        InstallFrontEndScreens(f);
        ASSERT_TRUE(f.serverConsole);
        window->ServerConsolePanel = f.serverConsole(1, CRect(0, 0, ScreenWidth, ScreenHeight));
        window->ShowDialog(window->ServerConsolePanel);
    }
    CServerConsolePanel* Console() {
        return dynamic_cast<CServerConsolePanel*>(window->ServerConsolePanel);
    }
    // Typed on the keyboard, then Enter.
    void Type(const std::string& line) {
        for (char c : line)
            Send(WM_CHAR, static_cast<unsigned char>(c));
        Send(WM_KEYDOWN, VK_RETURN);
    }
    Player* PlayerOf(const ScriptedClient& c) { return m_hostPlayers(c.PlayerId()); }
    Player* m_hostPlayers(WORD id) {
        auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
        return host ? host->Server().GetWorld().Players().FindById(id) : nullptr;
    }
    bool Connected(const ScriptedClient& c) {
        return HostDriver().FindConnection(c.PlayerId()) != nullptr;
    }
    CMapSelectDialog* Lobby() { return dynamic_cast<CMapSelectDialog*>(window->MapSelectDialog); }
    // The lobby's scan run to its end.
    void FinishScan() {
        ASSERT_NE(Lobby(), nullptr);
        const auto scanned = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Lobby()->ScanFinished() && std::chrono::steady_clock::now() < scanned)
            Pump();
        Pump();
    }
    // The map clicked in the lobby's list; its title.
    std::string ClickMap(const std::string& map) {
        const auto& maps = Lobby()->Maps();
        const auto at = std::find_if(maps.begin(), maps.end(),
                                     [&](const MapInfo& m) { return m.fileName == map; });
        EXPECT_NE(at, maps.end()) << map;
        if (at == maps.end())
            return {};
        CMapListBox* list = Lobby()->MapList();
        const CRect rows = list->ScreenRect();
        list->OnLButtonDown(0, rows.left + 40,
                            rows.top + 4 + LONG(at - maps.begin()) * list->LineHeight());
        return at->title;
    }
    // The lobby's scan run to its end, the map clicked in its list and OK: the battle starts.
    void FinishScanAndStart(const std::string& map) {
        ASSERT_NO_FATAL_FAILURE(FinishScan());
        ASSERT_FALSE(ClickMap(map).empty());
        Lobby()->HandleMessage(CMD_OK, 0, 0);
        Pump();
        ASSERT_EQ(window->MapSelectDialog, nullptr);
        ASSERT_EQ(window->MapFileName, map);
    }

    // The dedicated server as the main menu starts it (TCP/IP on the local network, over
    // 127.0.0.1): the server button, then what the protocol and address dialogs do on their
    // OK. Its host's lines go to the operator's log, as in the game. The lobby is open.
    void ServeFromTheMenu() {
        // The session service's resends and their acknowledgements keep the real clock's time.
        platform::SetClockSource(nullptr);
        HostSetup setup;
        setup.tables = &tables;
        setup.serverFolder = m_dir / "server";
        SetWorldHostFactory(GameServerFactory(GameHostSetup(setup)));
        window = std::make_unique<CMainWindow>("");
        window->SetScreenFactory(FakeFactory());
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        ASSERT_EQ(InitDisplay(), TRUE);
        Font1 = Font2 = nullptr;
        LoadFonts();
        m_udp.bindAddress = "127.0.0.1";
        m_udp.announceAddress = "127.0.0.1";
        m_udp.port = 0;
        auto service = std::make_shared<CUdpProvider>(m_udp);
        auto providers = std::make_shared<CSessionProviders>();
        providers->Add(DPSPGUID_TCPIP, "TCP/IP on the local network", service);
        window->Transport().SetSessionProviders(providers);
        window->SetGameCommandHandler(RunFrontEndCommand);
        SetStartDirectory(testing_support::GameDir().c_str());
        Send(CommandSession);
        TakePosted();
        ASSERT_EQ(SessionMode, SessionDedicatedServer);
        ASSERT_TRUE(window->Transport().SetConnectionKind(ConnKindDpTcp));
        ASSERT_TRUE(window->Transport().PrepareForConnect("127.0.0.1", nullptr));
        Send(CommandJoinOrServe);
        Pump();
        ASSERT_NE(Lobby(), nullptr);
        m_udp.port = service->BoundPort();
    }
    // A player whose client found the server's session and connected to it; its waits run the
    // server's passes and what they post to the window.
    ScriptedClient& FindTheSession(const std::string& name) {
        clients.push_back(std::make_unique<ScriptedClient>(name));
        ScriptedClient& c = *clients.back();
        c.SetPump([this] {
            StepAll();
            Pump();
        });
        EXPECT_TRUE(c.ConnectToSession(m_udp, "127.0.0.1", kLimit)) << name;
        return c;
    }
    static bool Hears(const ScriptedClient& c, const std::string& text) {
        return std::any_of(c.Chat().begin(), c.Chat().end(),
                           [&](const scripted::ChatLine& l) { return l.text == text; });
    }
    static bool WasTold(const ScriptedClient& c, const std::string& title) {
        return !c.Relays().empty() && c.Relays().back() == title;
    }
    // Told the title in a relay that came after the first `before` ones.
    static bool WasToldSince(const ScriptedClient& c, size_t before, const std::string& title) {
        return c.Relays().size() > before && WasTold(c, title);
    }
    // The lobby's chat list shows a line that holds the text.
    bool LobbyShows(const std::string& text) {
        const std::vector<std::string>& rows = Lobby()->ChatList()->Rows();
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(text) != std::string::npos;
        });
    }

    CUdpSettings m_udp;
};

TEST_F(ServerConsole, TheTableShowsEachClientWithItsTrafficAndConnectTime) {
    StartWithThreeClients();
    ASSERT_NE(Console(), nullptr);
    for (int i = 0; i < 40; ++i)
        StepAll();
    // The connect time is the clock's: an hour, two minutes and five seconds later.
    now += 3725 * 1000;
    const std::vector<CConsoleClient> rows = WorldHost->ConsoleClients(16);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_EQ(rows[i].name, kNames[i]);
        EXPECT_EQ(rows[i].playerId, clients[i]->PlayerId());
        EXPECT_GE(rows[i].connectedSeconds, 3725u);
        EXPECT_LT(rows[i].connectedSeconds, 3740u);
        EXPECT_GT(rows[i].averageRound, 0);
        EXPECT_GE(rows[i].largestRound, rows[i].lastRound);
    }
    EXPECT_EQ(CServerConsolePanel::ConnectTime(3725), "1:02:05");
    EXPECT_EQ(CServerConsolePanel::ConnectTime(0), "0:00:00");
    CConsoleStatus status;
    ASSERT_TRUE(WorldHost->ConsoleStatus(&status));
    auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(status.players, host->Server().GetWorld().Players().CountPlayers());
    EXPECT_GE(status.players, 3);
    EXPECT_GT(status.liveUnits, 3);
    // A status line of texts with '%' in them is shown as they stand.
    const std::string line = CServerConsolePanel::StatusLine(status, "100%s%n.tvm");
    EXPECT_EQ(line.rfind("Players " + std::to_string(status.players) + "  Units ", 0), 0u);
    EXPECT_NE(line.find("Map 100%s%n.tvm"), std::string::npos);
}

TEST_F(ServerConsole, OperatorCommandsActOnThePlayerNamedAndChatGoesToEveryone) {
    StartWithThreeClients();
    ScriptedClient& anna = *clients[0];
    ScriptedClient& bert = *clients[1];
    ScriptedClient& cora = *clients[2];

    // Chat: to every client and into the log; the field is empty afterwards.
    Type("hello all");
    EXPECT_EQ(Console()->CommandLine()->Contents(), "");
    Pump();
    const CMessageLog& log = window->BattleView->MessageLog;
    ASSERT_GT(log.Count(), 0u);
    EXPECT_EQ(log.Line(log.Count() - 1).rfind("hello all", 0), 0u);
    ASSERT_TRUE(Until([&] {
        for (const auto& c : clients) {
            const auto& chat = c->Chat();
            if (std::none_of(chat.begin(), chat.end(),
                             [](const scripted::ChatLine& l) { return l.text == "hello all"; }))
                return false;
        }
        return true;
    }));

    // A client's chat line that reads like a command is chat, never a command.
    anna.Say("#disconnect " + std::to_string(bert.PlayerId()));
    for (int i = 0; i < 10; ++i)
        StepAll();
    EXPECT_TRUE(Connected(bert));

    struct Case {
        std::string line;
        bool bertConnected;
        bool coraCursed;
    };
    const std::vector<Case> cases = {
        {"#disconnect 999", true, false},
        {"#frobnicate " + std::to_string(bert.PlayerId()), true, false},
        {"#curse 999", true, false},
        {"#CURSE " + std::to_string(cora.PlayerId()), true, true},
        {"#DISCONNECT " + std::to_string(bert.PlayerId()), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Type(c.line);
        EXPECT_EQ(Console()->CommandLine()->Contents(), "");
        HostDriver().Update();
        EXPECT_EQ(Connected(bert), c.bertConnected);
        Player* player = PlayerOf(cora);
        ASSERT_NE(player, nullptr);
        auto* hero = dynamic_cast<Humanoid*>(player->hero.Get());
        ASSERT_NE(hero, nullptr);
        const bool cursed = hero->experience == 0 && hero->OwnStatistic(0) == 10 &&
                            hero->OwnStatistic(1) == 10 && hero->OwnStatistic(2) == 10 &&
                            hero->OwnStatistic(3) == 1;
        EXPECT_EQ(cursed, c.coraCursed);
    }
    // Cora's client hears of its cursed hero.
    EXPECT_TRUE(Until([&] { return cora.Hero() && cora.Hero()->hitPoints <= 50; }));
}

// Two players join the running battle of the dedicated server the main menu started, and after
// it they wait in the lobby, where the server answers them: the operator's line reaches both (and
// his own log and chat list), a player's line the other and the operator's lobby, the lobby lists
// both, each map the operator clicks, away from the one the lobby chose first, is marked in
// theirs, and the lobby lists the one who stays when the other's link goes.
TEST_F(ServerConsole, PlayersWaitingInTheLobbyHearTheOperatorEachOtherAndTheMapChosen) {
    ASSERT_NO_FATAL_FAILURE(ServeFromTheMenu());
    ASSERT_NO_FATAL_FAILURE(FinishScanAndStart("glade.tvm"));
    for (const char* name : {"Anna", "Bert"}) {
        ScriptedClient& c = FindTheSession(name);
        ASSERT_TRUE(c.Join(static_cast<DWORD>(100 + clients.size()), 1, kLimit))
            << name << " " << c.ServerError();
        c.ChooseHero(30, 20, 10, 10, 1, 0);
        ASSERT_TRUE(c.Enter(kLimit)) << name;
    }
    ScriptedClient& anna = *clients[0];
    ScriptedClient& bert = *clients[1];

    // The battle is over: the lobby again, the players still there.
    Send(CommandAfterMission);
    Pump();
    ASSERT_NE(Lobby(), nullptr);
    ASSERT_NO_FATAL_FAILURE(FinishScan());
    auto* input = static_cast<CChatInput*>(Lobby()->FindChild(CMapSelectDialog::ChatInputId));
    ASSERT_NE(input, nullptr);
    input->SetContents("hello all");
    input->OnKeyDown(VK_RETURN);
    EXPECT_EQ(input->Contents(), "");
    Pump();
    const CMessageLog& log = window->BattleView->MessageLog;
    ASSERT_GT(log.Count(), 0u);
    EXPECT_EQ(log.Line(log.Count() - 1).rfind("hello all", 0), 0u);
    ASSERT_GT(Lobby()->ChatList()->GetCount(), 0);
    EXPECT_EQ(Lobby()->ChatList()->Rows().back(), log.Line(log.Count() - 1));
    EXPECT_TRUE(Until([&] { return Hears(anna, "hello all") && Hears(bert, "hello all"); }))
        << "the players in the lobby did not hear the operator";

    anna.Say("shall we?");
    EXPECT_TRUE(Until([&] { return Hears(bert, "shall we?") && LobbyShows("Anna: shall we?"); }))
        << "Bert heard it: " << Hears(bert, "shall we?")
        << "; the operator's lobby shows it: " << LobbyShows("Anna: shall we?");

    EXPECT_TRUE(Until([&] {
        return Lobby()->PlayerList()->Rows() == std::vector<std::string>{"Anna", "Bert"};
    })) << "the operator's lobby lists " << Lobby()->PlayerList()->GetCount() << " players";

    // The lobby chose its first row and told them so; each click is told anew.
    ASSERT_EQ(Lobby()->CurrentRow(), 0);
    const std::string first = Lobby()->Maps().front().title;
    EXPECT_TRUE(Until([&] { return WasTold(anna, first) && WasTold(bert, first); }))
        << "the players were not told the lobby's first map";
    for (const char* map : {"glade.tvm", "fords.tvm"}) {
        const size_t annaBefore = anna.Relays().size();
        const size_t bertBefore = bert.Relays().size();
        const std::string title = ClickMap(map);
        ASSERT_FALSE(title.empty()) << map;
        EXPECT_TRUE(Until([&] {
            return WasToldSince(anna, annaBefore, title) && WasToldSince(bert, bertBefore, title);
        })) << "the players were not told the map chosen, " << map;
    }

    // Bert's link goes: the lobby lists Anna alone.
    bert.Vanish();
    EXPECT_TRUE(Until([&] {
        return Lobby()->PlayerList()->Rows() == std::vector<std::string>{"Anna"};
    })) << "the operator's lobby lists " << Lobby()->PlayerList()->GetCount() << " players";
    EXPECT_NE(Lobby(), nullptr) << "the lobby waits for the operator's OK";
}

// A player joins the dedicated server while its lobby waits for the first battle: the operator's
// lobby lists him, he is told the map chosen, and the battle the operator starts takes him in.
TEST_F(ServerConsole, APlayerJoinsTheServerWaitingInItsLobbyAndItsBattleTakesHimIn) {
    ASSERT_NO_FATAL_FAILURE(ServeFromTheMenu());
    ASSERT_NO_FATAL_FAILURE(FinishScan());
    ScriptedClient& anna = FindTheSession("Anna");
    ASSERT_TRUE(anna.Join(100, 1, kLimit)) << "no answer to the join; error " << anna.ServerError();
    EXPECT_TRUE(Until([&] {
        return Lobby()->PlayerList()->Rows() == std::vector<std::string>{"Anna"};
    })) << "the operator's lobby lists " << Lobby()->PlayerList()->GetCount() << " players";
    ASSERT_FALSE(Lobby()->Maps().empty());
    const std::string chosen = Lobby()->Maps()[size_t(Lobby()->CurrentRow())].title;
    EXPECT_TRUE(Until([&] { return WasTold(anna, chosen); })) << "Anna was not told the map";

    ASSERT_NO_FATAL_FAILURE(FinishScanAndStart("glade.tvm"));
    anna.ChooseHero(30, 20, 10, 10, 1, 0);
    ASSERT_TRUE(anna.Enter(kLimit));
    EXPECT_NE(anna.Hero(), nullptr);
}

TEST_F(ServerConsole, AnInternetServerSavesCharactersAndTheSwitchTurnsItOff) {
    StartServer("glade.tvm");
    ShowConsole();
    auto* save =
        dynamic_cast<CToggleSwitch*>(Console()->FindChild(CServerConsolePanel::SaveSwitchId));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->Value(), 1u);
    EXPECT_TRUE(WorldHost->SavesCharacters());
    const CRect r = save->ScreenRect();
    Send(WM_LBUTTONDOWN, 0, MAKELPARAM(r.left + 8, r.top + 6));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 8, r.top + 6));
    EXPECT_EQ(save->Value(), 0u);
    EXPECT_FALSE(WorldHost->SavesCharacters());

    // The leave button ends the console and the battle goes on to its end.
    Console()->HandleMessage(CMD_CANCEL, 0, 0);
    std::vector<UINT> posted;
    for (const Seen& s : TakePosted())
        posted.push_back(s.message);
    EXPECT_EQ(posted, (std::vector<UINT>{CMD_DIALOGDONE, 1053}));
}

TEST_F(ServerConsole, Pictures) {
    StartWithThreeClients();
    for (int i = 0; i < 40; ++i)
        StepAll();
    now += 3725 * 1000;
    const std::string folder = testing_support::SourceDir() + "/tests/frontend/golden";
    for (const bool format555 : {false, true}) {
        ShutdownDisplay();
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
        window->BattleView->MessageLog.Clear();
        window->BattleView->MessageLog.Add("Anna: shall we?", TextRampGold, 100000);
        window->BattleView->MessageLog.Add("Server: the wolves are awake", TextRampLightGrey,
                                           100000);
        Console()->Redraw();
        // The clients' traffic (the last, mean and peak bytes of a round) depends on how the
        // clients' threads met the rounds: their cells are cleared before the comparison (the
        // figures themselves are checked against the host's in the table's own test).
        LockBackBuffer();
        for (const LONG left : {193, 241, 289})
            FillRect(left, 33, left + 46, 199, 0);
        UnlockBackBuffer();
        EXPECT_TRUE(testing_support::MatchesGoldenWithin(
            folder, format555 ? "serverconsole_555" : "serverconsole_565",
            CRect(0, 0, ScreenWidth, ScreenHeight), 0.002));
    }
}

} // namespace
