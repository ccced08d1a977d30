// The world host as the shell's main window holds it: made by the installed maker for each
// session kind on the sample data, stepped by the main loop's idle passes, ended with the
// session.
#include "host/passwords/passwordlist.h"
#include "host/shellhost.h"
#include "net/drivers.h"
#include "platform/instancelock.h"
#include "shell/worldhost.h"
#include "tests/host/hostfixture.h"
#include "tests/shell/mainwindowfixture.h"

using namespace mainwindow_test;

namespace {

class ThroughTheShell : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        host_test::SetBaseDir(testing_support::GameDir());
        Open();
        HostSetup setup;
        setup.tables = &tables;
        setup.missionLoader = [this](CGameServer& h) {
            return std::make_unique<host_test::FakeLoader>(h, loader);
        };
        setup.ai = [this](CGameServer& h) {
            return std::make_unique<host_test::FakeHostAi>(h.GetWorld(), ai);
        };
        m_previous = SetWorldHostFactory(GameServerFactory(setup));
    }
    void TearDown() override {
        window.reset();
        SetWorldHostFactory(m_previous);
        HostDriver().Update();
        ::unsetenv("TARVEL_RUNTIME_DIR");
        MainWindowTest::TearDown();
    }
    CGameServer& Server() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    // Idle passes every millisecond for the duration.
    void Passes(DWORD duration) {
        for (DWORD t = 0; t < duration; ++t) {
            window->IdlePass();
            ++now;
        }
    }

    CStaticData tables;
    host_test::LoaderLog loader;
    host_test::AiLog ai;

private:
    WorldHostFactory m_previous;
};

} // namespace

TEST_F(ThroughTheShell, EachSessionMakesTheHostTheIdleLoopStepsItAndItEnds) {
    struct Row {
        int mode; // the server kind the session asks for
        int session;
        WORD screen;
    };
    const Row rows[] = {
        {kServerNetwork, SessionDedicatedServer, 0},
        {kServerNetworkPlaying, SessionHostAndPlay, ScreenBattle},
        {kServerSinglePlayer, SessionSinglePlayer, ScreenBattle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        SessionMode = row.session;
        ASSERT_EQ(window->CreateWorldHost(row.mode), kHostOk);
        ASSERT_NE(WorldHost, nullptr);
        EXPECT_EQ(window->LocalWorldHost, 1);
        EXPECT_EQ(Server().localPlayer, row.mode > 0 ? 1 : 0);
        EXPECT_TRUE(tables.IsLoaded());

        // The session's values reach the host when the mission starts.
        WorldHost->CampaignValue = 3;
        WorldHost->DedicatedBattle = row.session == SessionDedicatedServer;
        WorldHost->StartMission("1.tvm");
        ASSERT_TRUE(Server().IsMissionRunning());
        EXPECT_EQ(Server().difficulty, 3);
        EXPECT_EQ(Server().dedicatedServer, row.session == SessionDedicatedServer ? 1 : 0);

        // A second at game speed 8: 32 sub-steps, two rounds, the AI's turns among them.
        window->ScreenFlags = row.screen;
        window->SetGameSpeed(8);
        Passes(1000);
        EXPECT_GE(WorldHost->SubStepCounter, 31u);
        EXPECT_LE(WorldHost->SubStepCounter, 33u);
        EXPECT_EQ(WorldHost->SubStepCounter, Server().GetWorld().subStepCounter);
        EXPECT_EQ(WorldHost->RoundCounter, 2u);
        EXPECT_EQ(ai.turns, (std::vector<DWORD>{6, 22}));

        window->DestroyWorldHost();
        EXPECT_EQ(WorldHost, nullptr);
        EXPECT_EQ(ai.deleted, 1);
        ai = {};
        window->ScreenFlags = 0;
    }
}

TEST_F(ThroughTheShell, OutsideABattleTheHostOnlyAnswersItsClients) {
    SessionMode = SessionHostAndPlay;
    ASSERT_EQ(window->CreateWorldHost(kServerNetworkPlaying), kHostOk);
    WorldHost->StartMission("1.tvm");
    window->ScreenFlags = 0;
    window->SetGameSpeed(8);
    Passes(500);
    EXPECT_EQ(WorldHost->SubStepCounter, 0u);
    window->DestroyWorldHost();
}

TEST_F(ThroughTheShell, ASecondServerOnTheMachineIsRefused) {
    CInstanceLock other;
    ASSERT_TRUE(other.TryAcquire("TARVEL Server Avalible"));
    SessionMode = SessionDedicatedServer;
    EXPECT_EQ(window->CreateWorldHost(kServerNetwork), kHostAnotherServer);
    EXPECT_EQ(window->LocalWorldHost, 0);
    window->DestroyWorldHost();
    // A single-player game does not ask.
    SessionMode = SessionSinglePlayer;
    EXPECT_EQ(window->CreateWorldHost(kServerSinglePlayer), kHostOk);
    EXPECT_EQ(window->LocalWorldHost, 1);
    window->DestroyWorldHost();
}

// The shell's saves and loads reach the host with their results; a game loaded is marked, a
// failed load is not.
TEST_F(ThroughTheShell, SavedGamesGoThroughTheHost) {
    SessionMode = SessionSinglePlayer;
    ASSERT_EQ(window->CreateWorldHost(kServerSinglePlayer), kHostOk);
    WorldHost->StartMission("1.tvm");
    window->ScreenFlags = ScreenBattle;
    window->SetGameSpeed(8);
    Passes(500);
    const DWORD subSteps = WorldHost->SubStepCounter;
    ASSERT_GT(subSteps, 0u);
    const std::string file = m_dir / "shell.sav";
    EXPECT_EQ(WorldHost->SaveGame(file.c_str()), 0);
    EXPECT_EQ(WorldHost->SaveGame((m_dir / "no folder/shell.sav").c_str()), 1)
        << "a save that could not be written says so";
    window->DestroyWorldHost();

    ASSERT_EQ(window->CreateWorldHost(kServerSinglePlayer), kHostOk);
    EXPECT_EQ(WorldHost->LoadGame((m_dir / "none.sav").c_str()), 1);
    EXPECT_EQ(WorldHost->LoadedGame, 0);
    EXPECT_EQ(WorldHost->LoadGame(file.c_str()), 0);
    EXPECT_EQ(WorldHost->LoadedGame, 1);
    EXPECT_EQ(WorldHost->SubStepCounter, subSteps);
    EXPECT_TRUE(Server().IsMissionRunning());
    EXPECT_EQ(loader.calls.back(), "reload 1.tvm");
    window->DestroyWorldHost();
}

// A dedicated server whose map does not start says so and refuses every login with a text until
// a mission starts; a game hosted by its player does not.
TEST_F(ThroughTheShell, ADedicatedServerWithoutAMapSaysSoAndRefusesLogins) {
    SessionMode = SessionDedicatedServer;
    ASSERT_EQ(window->CreateWorldHost(kServerNetwork), kHostOk);
    WorldHost->DedicatedBattle = 1;
    WorldHost->StartMission("");
    EXPECT_FALSE(Server().IsMissionRunning());
    EXPECT_EQ(Server().LoginRefusal(), "This server has no map loaded. Try later.");
    // The map that can't be read is named.
    loader.mapFails = true;
    WorldHost->StartMission("gone.tvm");
    EXPECT_FALSE(Server().LoginRefusal().empty());
    loader.mapFails = false;
    WorldHost->StartMission("1.tvm");
    EXPECT_TRUE(Server().IsMissionRunning());
    EXPECT_TRUE(Server().LoginRefusal().empty());
    window->DestroyWorldHost();

    SessionMode = SessionHostAndPlay;
    ASSERT_EQ(window->CreateWorldHost(kServerNetworkPlaying), kHostOk);
    WorldHost->StartMission("");
    EXPECT_TRUE(Server().LoginRefusal().empty());
    window->DestroyWorldHost();
    // With a password list the logins are read and checked as they come, not by the step: the
    // client is refused with the text all the same.
    SessionMode = SessionDedicatedServer;
    const std::string list = m_dir / "passbase.txt";
    std::string error;
    ASSERT_TRUE(SetPasswordRecord(list, "anna", "pw-a", kMinPasswordCost, &error)) << error;
    CTransport* previous = HostDriver().GetLlDriver();
    nettest::FakeTransport transport{HostDriver()};
    HostDriver().SetLlDriver(&transport);
    ASSERT_EQ(window->CreateWorldHost(kServerNetwork), kHostOk);
    WorldHost->OpenPasswordList(list.c_str());
    ASSERT_TRUE(Server().Passwords().Required());
    WorldHost->DedicatedBattle = 1;
    WorldHost->StartMission("");
    constexpr DWORD kClient = 0x00050001;
    CBufferManager* client = transport.Accept(kClient);
    HostDriver().Update();
    ASSERT_EQ(client->GetLoginState(), LoginState::none);
    CMsgText login;
    login.type = MsgLogin;
    login.SetText("anna\x01pw-a");
    host_test::Bytes bytes = nettest::Wire(login);
    nettest::Append(bytes, nettest::Tick());
    nettest::Deliver(*client, bytes, 1);
    EXPECT_TRUE(Server().LoginChecks().WaitUntilIdle(20000));
    window->SetGameSpeed(8);
    Passes(1000);
    int code = -1;
    std::string text;
    for (const host_test::Bytes& m : notify_test::TakeSent(HostDriver(), transport, kClient)) {
        if (m[0] == MsgServerError)
            code = notify_test::Decode<CMsgEvent>(m)->value1;
        if (m[0] == MsgChat)
            text = notify_test::Decode<CMsgText>(m)->text;
    }
    EXPECT_EQ(code, 4);
    EXPECT_EQ(text, "This server has no map loaded. Try later.");
    EXPECT_NE(std::count(transport.dropped.begin(), transport.dropped.end(), kClient), 0);
    window->DestroyWorldHost();
    HostDriver().Update();
    HostDriver().SetLlDriver(previous);
}
