// The client joins the world host of this process, made as the main window makes it, over the
// program's two drivers linked in memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/battleview.h"
#include "foundation/catalogues/terraintiles.h"
#include "host/shellhost.h"
#include "net/drivers.h"
#include "shell/worldhost.h"
#include "tests/battle/clientfixture.h"
#include "tests/host/hostfixture.h"
#include "world/lists/playerlist.h"
#include "world/objects/player.h"

namespace battle_test {
namespace {

class HostJoinTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        host_test::SetBaseDir(testing_support::GameDir());
        HostSetup setup;
        setup.tables = &tables;
        setup.console = &console;
        server = std::make_unique<CGameServerHost>(setup);
        WorldHost = server.get();
        SessionMode = SessionSinglePlayer;
    }
    void TearDown() override {
        ClientCampaign().currentValue = nullptr;
        WorldHost = nullptr;
        server.reset();
        HostDriver().LinkLocal(nullptr);
        ClientDriver().LinkLocal(nullptr);
        HostDriver().Update();
        ClientDriver().Update();
        while (HostDriver().ReceiveMessage()) {
        }
        ::unsetenv("TARVEL_RUNTIME_DIR");
        ClientTest::TearDown();
    }

    CStaticData tables;
    world_test::RecordingConsole console;
    std::unique_ptr<CGameServerHost> server;
};

TEST_F(HostJoinTest, TheHostOfThisProcessAnswersTheJoinWithItsTick) {
    Open();
    window->ScreenFlags = 0;
    window->Hero.name = "Aldo";
    ASSERT_EQ(server->Init(SessionSinglePlayer), kHostOk);
    int waits = 0;
    SetClientPollWait([&](DWORD) { ++waits; });

    // The host's admission answers with the player's entry and its tick.
    EXPECT_TRUE(view().ConnectToServer());
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(ClientErrorCode, 0);
    EXPECT_EQ(view().PlayerCount(), 2);
    ASSERT_NE(HostDriver().LocalLink(), nullptr);

    // What the host's admission sends an arriving player, through the host's dispatcher: the
    // map of the mission and the player's own entry, before the host's tick.
    int joins = 0;
    server->Server().SetMessageHandler(MsgJoinRequest, [&](CNetMessage& m) {
        ++joins;
        const auto& join = static_cast<const CMsgJoin&>(m);
        CBufferManager& link = *HostDriver().LocalLink();
        CMsgText text;
        text.type = MsgLoadScenario;
        text.SetText("1.tvm");
        HostDriver().WriteTo(link, text);
        text.type = MsgPlayerInfo;
        text.SetInfo(1, 0, 0);
        text.SetText(join.name);
        HostDriver().WriteTo(link, text);
    });
    MountArchive("scenario.res");
    MountArchive("graphics.res");
    EXPECT_TRUE(view().ConnectToServer());
    EXPECT_EQ(joins, 1);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(ClientErrorCode, 0);
    ASSERT_NE(view().TerrainMap(), nullptr);
    EXPECT_EQ(view().mapWidth, 64);
    EXPECT_EQ(view().OwnPlayerIndex(), 1);
    EXPECT_STREQ(view().PlayerName(1), "Aldo");
    FreeTerrainTiles();
}

// The main window clears the view with only entry 0 kept after a network mission, a lost
// connection and a load from a free screen, then joins again in the same run.
TEST_F(HostJoinTest, AJoinAfterClearingFindsItsOwnPlayerAgain) {
    Open();
    window->ScreenFlags = 0;
    window->Hero.name = "Aldo";
    ASSERT_EQ(server->Init(SessionSinglePlayer), kHostOk);
    SetClientPollWait([](DWORD) {});
    for (int join = 1; join <= 2; ++join) {
        SCOPED_TRACE(join);
        ASSERT_TRUE(view().ConnectToServer());
        EXPECT_EQ(ClientErrorCode, 0);
        EXPECT_EQ(view().PlayerCount(), 2);
        EXPECT_EQ(view().OwnPlayerIndex(), 1);
        ASSERT_NE(view().OwnPlayer(), nullptr);
        EXPECT_EQ(view().OwnPlayer()->RelationTo(1), PlayerRelationSelf);
        EXPECT_STREQ(view().PlayerName(1), "Aldo");
        view().ClearObjects(1);
        EXPECT_EQ(view().PlayerCount(), 1);
        EXPECT_EQ(view().OwnPlayer(), nullptr);
    }
    // A host that answers the next join with its tick alone sent no entry for the player.
    server->Server().SetMessageHandler(MsgJoinRequest, [](CNetMessage&) {});
    EXPECT_FALSE(view().JoinGame());
    EXPECT_EQ(ClientErrorCode, 4103);
    EXPECT_EQ(view().OwnPlayer(), nullptr);
}

// A game ended from the exit menu clears the view with 0, which keeps the own player's entry;
// the next game, with a host-and-play host of its own, takes that host's first record as its own
// player.
TEST_F(HostJoinTest, AJoinAfterAnEndedGameTakesTheNewHostsPlayerAsItsOwn) {
    Open();
    window->ScreenFlags = 0;
    window->Hero.name = "Aldo";
    ASSERT_EQ(server->Init(SessionSinglePlayer), kHostOk);
    SetClientPollWait([](DWORD) {});
    ASSERT_TRUE(view().ConnectToServer());
    ASSERT_EQ(view().OwnPlayerIndex(), 1);
    view().ClearObjects(0);
    ASSERT_NE(view().PlayerAt(1), nullptr);

    WorldHost = nullptr;
    server.reset();
    HostSetup setup;
    setup.tables = &tables;
    setup.console = &console;
    server = std::make_unique<CGameServerHost>(setup);
    WorldHost = server.get();
    SessionMode = SessionHostAndPlay;
    ASSERT_EQ(server->Init(SessionHostAndPlay), kHostOk);
    ASSERT_TRUE(view().ConnectToServer());
    const Player* own = server->Server().GetWorld().Players().FindByName("Aldo");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->id, 1);
    EXPECT_EQ(view().OwnPlayerIndex(), own->id);
    EXPECT_EQ(view().PlayerAt(1), nullptr) << "the ended game's player is still listed";
    ASSERT_NE(view().OwnPlayer(), nullptr);
    EXPECT_EQ(view().OwnPlayer()->RelationTo(static_cast<size_t>(own->id)), PlayerRelationSelf);
}

TEST_F(HostJoinTest, TheInnVisitIsAnsweredAtOnceByTheHostOfThisProcess) {
    Open();
    window->ScreenFlags = 0;
    window->Hero.name = "Aldo";
    ASSERT_EQ(server->Init(SessionSinglePlayer), kHostOk);
    SetClientPollWait([](DWORD) {});
    ASSERT_TRUE(view().ConnectToServer());
    ASSERT_NE(view().OwnPlayer(), nullptr);
    ClientCampaign().currentValue = [] { return 42; };
    // The host's answer to the visit comes before TalkToNpc returns.
    LONG asked = -1;
    server->Server().SetMessageHandler(MsgTalkToNpc, [&](CNetMessage& m) {
        asked = static_cast<const CMsgEvent&>(m).value1;
        CMsgEvent money;
        money.type = MsgMoney;
        money.value1 = 1234;
        HostDriver().WriteTo(*HostDriver().LocalLink(), money);
    });
    view().TalkToNpc("inn");
    EXPECT_EQ(asked, 42);
    EXPECT_EQ(view().OwnPlayer()->gold, 1234);
}

} // namespace
} // namespace battle_test
