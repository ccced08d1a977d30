// A host-and-play game with the game's own host in this process, started as the front end's
// dialog starts it (command 1153 with "-map"), on the small sample map: the hero list waits for
// the host to accept the hero, the battle starts and the view shows the host's map.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "foundation/artcatalogue.h"
#include "foundation/terraintiles.h"
#include "foundation/unitcatalogue.h"
#include "frontend/herolist.h"
#include "host/basedir.h"
#include "host/hostgame.h"
#include "host/passwords/passwordfile.h"
#include "host/passwords/passwordlist.h"
#include "net/lldriver.h"
#include "host/shellhost.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/input_sdl.h"
#include "platform/regstore.h"
#include "platform/video_sdl.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/worldhost.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/support/quietworld.h"
#include "world/staticdata/staticdata.h"

using namespace mainwindow_test;

namespace {

// The real view; of the senders the client has not got yet, the mission entry goes to the
// host as its message, and what was sent is recorded.
class TestView : public CBattleView {
public:
    using CBattleView::CBattleView;
    void SendEvent4(int value) override {
        sent.push_back("event4 " + std::to_string(value));
        CMsgEvent m;
        m.type = MsgClientEvent4;
        m.value1 = value;
        m.destination = 0;
        ClientDriver().SendMessage(m);
    }
    void SendEvent70(int value) override { sent.push_back("wimpy " + std::to_string(value)); }
    void SendEvent70b(int value) override { sent.push_back("autocast " + std::to_string(value)); }
    void SendEvent70c(int value) override {
        sent.push_back("formation " + std::to_string(value));
    }
    std::vector<std::string> sent;
};

class HostSession : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, &key), ERROR_SUCCESS);
        const std::string base = testing_support::GameDir() + "/";
        RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                      static_cast<DWORD>(base.size() + 1));
        RegCloseKey(key);
        MountArchive("scenario.res");
        MountArchive("graphics.res");
        HostSetup setup;
        setup.tables = &tables;
        setup.console = &console;
        m_previous = SetWorldHostFactory(GameServerFactory(GameHostSetup(setup)));
        InstallHeroList();
        TheHeroList() = CHeroList();
    }
    void TearDown() override {
        if (window) {
            window->LeaveBattle();
            window->DestroyWorldHost();
        }
        window.reset();
        m_input.reset();
        for (CHLDriver* d : {&HostDriver(), &ClientDriver()}) {
            d->SetLlDriver(nullptr);
            d->LinkLocal(nullptr);
        }
        HostDriver().Update();
        ClientDriver().Update();
        while (ClientDriver().ReceiveMessage()) {
        }
        while (HostDriver().ReceiveMessage()) {
        }
        FreeTerrainTiles();
        AppServices().heroFromCommandLine = nullptr;
        AppServices().waitForServer = nullptr;
        SetWorldHostFactory(m_previous);
        ::unsetenv("TARVEL_RUNTIME_DIR");
        MainWindowTest::TearDown();
    }

    void OpenWithView(const char* commandLine, bool sdl = false) {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory f = FakeFactory();
        f.battleView = [](const RECT& r) -> CBattleViewBase* {
            return new TestView(r.left, r.top, r.right, r.bottom);
        };
        f.messageDialog = nullptr;
        window->SetScreenFactory(f);
        window->CreateScreens();
        if (sdl) {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            platform::UseSdlVideo();
            m_input = std::make_unique<platform::CSdlInput>();
            m_input->SetTarget(window->Window());
            window->SetInputPump([this] { m_input->Pump(); });
        } else {
            platform::UseHeadlessVideo({});
        }
        ASSERT_EQ(InitDisplay(), TRUE);
    }
    TestView& testView() { return *static_cast<TestView*>(window->BattleView); }
    // Runs the queue until it is empty (at most n messages).
    void RunQueue(int n = 50) {
        MSG msg;
        while (n-- > 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT)
                DispatchMessage(&msg);
    }

    CStaticData tables;
    testing_support::QuietConsole console;
    std::unique_ptr<platform::CSdlInput> m_input;

private:
    WorldHostFactory m_previous;
};

} // namespace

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

namespace {

// A message dialog that is answered at once with the third choice ("yes").
class YesDialog : public CPanel {
public:
    using CPanel::CPanel;
    void Activate() override {
        CPanel::Activate();
        Deactivate(1095);
        ::PostMessage(MainWindowHandle, CMD_DIALOGDONE,
                      reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)), 0);
    }
};

} // namespace

TEST_F(HostSession, AServerListsClientLogsInJoinsAndEntersTheBattleOverLoopback) {
    // An internet server of its own in this process, listening on a free loopback port.
    const std::string passwords = m_dir / "passbase.txt";
    std::string error;
    ASSERT_TRUE(SetPasswordRecord(passwords, "anna", "pw-a", kMinPasswordCost, &error)) << error;
    CPasswordList list;
    list.Open(passwords);
    HostSetup setup;
    setup.tables = &tables;
    setup.console = &console;
    setup.passwords = &list;
    CGameServer host(GameHostSetup(setup));
    CLlDriver serverTransport(&HostDriver());
    HostDriver().SetLlDriver(&serverTransport);
    CTcpSettings tcp;
    tcp.gamePort = 0;
    tcp.pingPort = 0;
    serverTransport.SetTcpSettings(tcp);
    ASSERT_TRUE(serverTransport.SetConnectionKind(ConnKindTcp));
    const CTargetRecord local = MakeTargetRecord("", "127.0.0.1");
    ASSERT_TRUE(serverTransport.StartServer(16, "srv", &local));
    ASSERT_EQ(host.Init(kServerNetwork), kHostOk);
    ASSERT_EQ(host.StartMission("glade.tvm"), kHostOk);

    // The client of the server list; the host runs whenever the client waits.
    OpenWithView("-tvsfile -nameAnna");
    CScreenFactory f = window->ScreenFactory();
    f.messageDialog = [](LONG id, const RECT& rect, const char*, int, int) -> CPanel* {
        return new YesDialog(id, rect);
    };
    window->SetScreenFactory(f);
    window->ServerListEntry = {"anna", "pw-a", "127.0.0.1"};
    tcp.gamePort = serverTransport.BoundGamePort();
    window->Transport().SetTcpSettings(tcp);
    auto runHost = [&](DWORD ms) {
        HostDriver().Update();
        host.ProcessAndFlush();
        ClientDriver().WaitForInput(ms);
    };
    window->SetPollWait(runHost);
    const ClientPollWait previous = SetClientPollWait(runHost);
    AppServices().heroFromCommandLine();

    ::PostMessage(window->Window(), CommandServerList, 0, 0);
    RunQueue(1);
    EXPECT_EQ(SessionMode, SessionClient);
    EXPECT_EQ(window->ServerReady, 1);
    std::vector<UINT> posted;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        posted.push_back(msg.message);
    EXPECT_EQ(posted, (std::vector<UINT>{CommandClientHeroList}));

    // The hero list's OK leads to the network set-up, which joins the listed server.
    ::PostMessage(window->Window(), CommandNetworkSetUp, 0, 0);
    RunQueue();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    ASSERT_NE(testView().TerrainMap(), nullptr);
    EXPECT_EQ(testView().mapWidth, 32);
    EXPECT_NE(testView().HeroUnit(), nullptr);
    EXPECT_STREQ(testView().PlayerName(testView().OwnPlayerIndex()), "Anna");
    EXPECT_EQ(window->LocalWorldHost, 0);

    SetClientPollWait(previous);
    window->LeaveBattle();
    window->Transport().Disconnect();
    serverTransport.Disconnect();
    HostDriver().SetLlDriver(nullptr);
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
