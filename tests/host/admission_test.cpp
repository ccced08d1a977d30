// Joining the host: join requests judged by their rules and codes, players created or taken
// back, everybody told; logins against a password list; a client's leaving.
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>

#include "host/passwords/passwordlist.h"
#include "tests/host/joinfixture.h"
#include "tests/support/tempdir.h"
#include "world/objects/building.h"

using namespace host_test;

namespace {

// MsgPlayerInfo's value: the player id, the colour, the flags.
WORD InfoId(const CMsgText& m) {
    return static_cast<WORD>(m.value & 0xFFFF);
}
int InfoColour(const CMsgText& m) {
    return (static_cast<DWORD>(m.value) >> 16) & 0xFF;
}
int InfoFlags(const CMsgText& m) {
    return (static_cast<DWORD>(m.value) >> 24) & 0xFF;
}

} // namespace

TEST_F(JoinTest, JoinRequestsAreJudgedByTheirRulesInOrder) {
    struct Scenario {
        const char* what;
        int kind;
        // Joined first, each from a connection of its own that stays.
        std::vector<std::string> before;
        std::string name;
        DWORD id1;
        int code; // -1: admitted
        const char* line;
    };
    const std::vector<Scenario> table = {
        {"an empty name", kServerNetwork, {}, "", 7, 1, "Illegal player  ID:7. Client rejected."},
        {"an empty name, also in single player", kServerSinglePlayer, {}, "", 7, 1, nullptr},
        {"Self in capitals", kServerNetwork, {}, "SELF", 1, 2,
         "Prohibited player name SELF. Client rejected."},
        {"computer", kServerNetworkPlaying, {}, "computer", 1, 2, nullptr},
        {"a name in use, another id", kServerNetwork, {"Anna"}, "Anna", 9, 3,
         "Warning - other player with same name joined"},
        {"a name in use by a connected player, the same id", kServerNetwork, {"Anna"}, "Anna", 1,
         3, nullptr},
        {"a name in another case", kServerNetwork, {"Anna"}, "ANNA", 9, -1, nullptr},
        {"a second name without logins", kServerNetwork, {"Anna"}, "Bert", 1, -1, nullptr},
    };
    for (const Scenario& s : table) {
        SCOPED_TRACE(s.what);
        console.lines.clear();
        MakeHost(s.kind);
        WORD n = 1;
        for (const std::string& name : s.before) {
            Join(Connect(n), name);
            Received(n);
            ++n;
        }
        CBufferManager& c = Connect(n);
        Join(c, s.name, s.id1);
        const std::vector<Bytes> got = Received(n);
        EXPECT_EQ(RefusalCode(got), s.code);
        EXPECT_EQ(Dropped(n), s.code != -1);
        if (s.line) {
            EXPECT_TRUE(Posted(s.line));
        }
        // The players who joined before keep playing.
        for (WORD k = 1; k < n; ++k) {
            EXPECT_FALSE(Dropped(k));
            const CBufferManager* first = driver.FindConnection(static_cast<WORD>(15 + k));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->GetClientId(), ClientId(k));
        }
        const int players = static_cast<int>(s.before.size()) + (s.code == -1 ? 1 : 0);
        EXPECT_EQ(world().Players().CountPlayers(), players);
        EndGame();
    }
}

TEST_F(JoinTest, ARefusalTellsTheClientWhyUnderTheRefusedId) {
    MakeHost(kServerNetwork);
    CBufferManager& c = Connect(1);
    Join(c, "Computer");
    const std::vector<Bytes> got = Received(1);
    EXPECT_EQ(notify_test::TypesOf(got), (std::vector<int>{MsgChat, MsgServerError, MsgTick}));
    EXPECT_STREQ(Texts(got, MsgChat)[0]->text, "Restricted name. Try different.");
    EXPECT_EQ(c.GetPlayerId(), kRefusedPlayerId);
    EXPECT_TRUE(Dropped(1));
}

TEST_F(JoinTest, ANewPlayerIsAnnouncedToEveryoneAndGetsItsStart) {
    CGameServer& h = MakeHost(kServerNetwork);
    CBufferManager& a = Connect(1);
    Join(a, "Anna", 5, 6);
    const std::vector<Bytes> got = Received(1);
    // The announcement, the system text, the money, (no other players), the tick.
    EXPECT_EQ(notify_test::TypesOf(got),
              (std::vector<int>{MsgPlayerInfo, MsgSystemText, MsgMoney, MsgTick}));
    const auto info = Texts(got, MsgPlayerInfo);
    EXPECT_EQ(InfoId(*info[0]), 16);
    EXPECT_EQ(InfoColour(*info[0]), 0); // the low four bits of the id
    EXPECT_EQ(InfoFlags(*info[0]), 2);  // new, not a computer side
    EXPECT_STREQ(info[0]->text, "Anna");
    const auto system = Events(got, MsgSystemText);
    EXPECT_EQ(system[0]->value1, 3);
    EXPECT_EQ(system[0]->value2, 16);
    EXPECT_EQ(Events(got, MsgMoney)[0]->value1, 100);
    EXPECT_TRUE(Posted("Player Anna joined."));

    Player* anna = world().Players().FindById(16);
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->name, "Anna");
    EXPECT_EQ(anna->computerFlag, 0);
    EXPECT_EQ(anna->money, 100);
    EXPECT_EQ(anna->characterId, (std::array<DWORD, 2>{5, 6}));
    EXPECT_EQ(a.GetPlayerId(), 16);

    // The next one is 17; the first hears of it, the second hears of the first.
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    Received(1);
    Join(Connect(2), "Bert");
    const auto toAnna = Texts(Received(1), MsgPlayerInfo);
    ASSERT_EQ(toAnna.size(), 1u);
    EXPECT_EQ(InfoId(*toAnna[0]), 17);
    const std::vector<Bytes> toBert = Received(2);
    const auto others = Texts(toBert, MsgPlayerInfo);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_STREQ(others[1]->text, "Anna");
    // The mission runs: 183 comes before the tick.
    const std::vector<int> types = notify_test::TypesOf(toBert);
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[types.size() - 2], MsgSrvSignal183);
    EXPECT_EQ(types.back(), MsgTick);
}

TEST_F(JoinTest, APlayerWhoLeftReturnsWithItsCharacterId) {
    MakeHost(kServerNetwork);
    Join(Connect(1), "Anna", 5, 6);
    Player* anna = world().Players().FindById(16);
    anna->money = 40;
    // The client goes: the player stays, marked as left.
    transport.DropClient(ClientId(1));
    driver.Update();
    EXPECT_EQ(anna->admitted, 0);
    anna->leaveStamp = 3;
    Received(1);

    Join(Connect(2), "Anna", 5, 6);
    const std::vector<Bytes> got = Received(2);
    EXPECT_EQ(RefusalCode(got), -1);
    EXPECT_EQ(world().Players().FindById(16), anna);
    EXPECT_EQ(world().Players().CountPlayers(), 1);
    EXPECT_EQ(InfoFlags(*Texts(got, MsgPlayerInfo)[0]), 0); // not new
    EXPECT_EQ(Events(got, MsgSystemText)[0]->value1, 4);
    EXPECT_EQ(Events(got, MsgMoney)[0]->value1, 40);
    EXPECT_EQ(anna->leaveStamp, 0);
    EXPECT_EQ(anna->admitted, 1);
    EXPECT_TRUE(Posted("Player Anna returns to game."));
}

TEST_F(JoinTest, InSinglePlayerSelfTakesTheFirstSideOver) {
    MakeHost(kServerSinglePlayer);
    // Before a map gave any side, the local player joins as itself.
    CBufferManager& c = Connect(1);
    Join(c, "Self");
    Player* self = world().Players().FindByName("Self");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->id, 1);
    EXPECT_EQ(InfoFlags(*Texts(Received(1), MsgPlayerInfo)[0]), 2);

    // A map's first side is taken over whatever its name, as a return.
    EndGame();
    loader.build = [this](CGameServer&) { AddPlayer(1, 0, "Hero"); };
    MakeHost(kServerSinglePlayer);
    ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
    Join(Connect(2), "Self", 77, 78);
    const std::vector<Bytes> got = Received(2);
    EXPECT_EQ(RefusalCode(got), -1);
    EXPECT_EQ(world().Players().CountPlayers(), 1);
    EXPECT_EQ(InfoFlags(*Texts(got, MsgPlayerInfo)[0]), 0);
    EXPECT_EQ(Events(got, MsgSystemText)[0]->value1, 4);
}

// The local player who joined before any map keeps the name "Self": it comes back under that
// name after its client went, and takes its player of a saved game over again.
TEST_F(JoinTest, InSinglePlayerSelfComesBackToItsOwnSideAndToItsSavedGame) {
    MakeHost(kServerSinglePlayer);
    Join(Connect(1), "Self");
    Player* self = world().Players().FindByName("Self");
    ASSERT_NE(self, nullptr);
    self->money = 40;
    transport.DropClient(ClientId(1));
    driver.Update();
    Received(1);

    Join(Connect(2), "Self", 77, 78);
    std::vector<Bytes> got = Received(2);
    EXPECT_EQ(RefusalCode(got), -1);
    EXPECT_FALSE(Dropped(2));
    EXPECT_EQ(world().Players().FindByName("Self"), self);
    EXPECT_EQ(world().Players().CountPlayers(), 1);
    ASSERT_EQ(Texts(got, MsgPlayerInfo).size(), 1u);
    EXPECT_EQ(InfoFlags(*Texts(got, MsgPlayerInfo)[0]), 0);
    EXPECT_EQ(Events(got, MsgSystemText)[0]->value1, 4);
    EXPECT_TRUE(Posted("Player Self returns to game."));

    // A saved game whose first player is "Self" loads, and its client takes that player.
    const std::string save = dir / "self.sav";
    ASSERT_EQ(host->SaveGame(save), 0);
    transport.DropClient(ClientId(2));
    driver.Update();
    ASSERT_EQ(host->LoadGame(save), 0);
    Received(2);
    Join(Connect(3), "Self");
    got = Received(3);
    EXPECT_EQ(RefusalCode(got), -1);
    EXPECT_FALSE(Dropped(3));
    const Player* loaded = world().Players().FindByName("Self");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(world().Players().CountPlayers(), 1);
    EXPECT_EQ(loaded->money, 40);
    EXPECT_EQ(driver.FindConnection(loaded->id), driver.Connections().back());
    EXPECT_EQ(Events(got, MsgSystemText)[0]->value1, 4);
    // Another client still can't call itself by a reserved name in another case.
    Join(Connect(4), "SELF");
    EXPECT_EQ(RefusalCode(Received(4)), 2);
}

class LoginTest : public JoinTest {
protected:
    void SetUp() override {
        JoinTest::SetUp();
        file = dir / "passbase.txt";
        std::string error;
        ASSERT_TRUE(SetPasswordRecord(file, "anna", "pw-a", kMinPasswordCost, &error));
        ASSERT_TRUE(SetPasswordRecord(file, "bert", "pw-b", kMinPasswordCost, &error));
        list.Open(file);
        HostSetup setup = Parts(tables);
        setup.passwords = &list;
        host = std::make_unique<CGameServer>(setup);
        ASSERT_EQ(host->Init(kServerNetwork), kHostOk);
    }
    std::string file;
    CPasswordList list;
};

TEST_F(LoginTest, ATcpClientLogsInBeforeItsJoinIsLookedAt) {
    CBufferManager& c = Connect(1);
    EXPECT_EQ(c.GetLoginState(), LoginState::none);
    // A join before the login gets no answer.
    Join(c, "Anna");
    EXPECT_TRUE(Received(1).empty());
    EXPECT_EQ(world().Players().CountPlayers(), 0);

    Login(c, "anna", "pw-a");
    EXPECT_EQ(notify_test::TypesOf(Received(1)), (std::vector<int>{MsgInitValue, MsgTick}));
    EXPECT_EQ(c.GetLoginName(), "anna");
    Join(c, "anna");
    EXPECT_EQ(RefusalCode(Received(1)), -1);
    EXPECT_EQ(world().Players().FindById(16)->characterName, "anna");

    // A wrong password, in any case, is refused and the connection dropped.
    CBufferManager& d = Connect(2);
    Login(d, "bert", "PW-B");
    const std::vector<Bytes> got = Received(2);
    EXPECT_EQ(RefusalCode(got), 0);
    EXPECT_STREQ(Texts(got, MsgChat)[0]->text, "Incorrect password");
    EXPECT_TRUE(Dropped(2));
}

TEST_F(LoginTest, OneLoginPlaysOneCharacterAndOnlyItsOwn) {
    CBufferManager& a = Connect(1);
    Login(a, "anna", "pw-a");
    Join(a, "anna", 5, 6);
    Received(1);
    // A second connection of a login that is in the game replaces nothing and is refused.
    CBufferManager& b = Connect(2);
    Login(b, "anna", "pw-a");
    std::vector<Bytes> got = Received(2);
    EXPECT_EQ(RefusalCode(got), 3);
    EXPECT_STREQ(Texts(got, MsgChat)[0]->text, "This login is already in the game.");
    EXPECT_TRUE(Dropped(2));
    EXPECT_TRUE(Posted("Login anna is already in the game. Client rejected."));
    EXPECT_FALSE(Dropped(1));
    EXPECT_EQ(a.GetPlayerId(), 16);
    EXPECT_TRUE(Posted("Player anna joined."));
    // So is one whose login is in but has not joined yet.
    CBufferManager& c = Connect(3);
    Login(c, "bert", "pw-b");
    EXPECT_EQ(c.GetLoginName(), "bert");
    Login(Connect(4), "bert", "pw-b");
    EXPECT_EQ(RefusalCode(Received(4)), 3);
    EXPECT_FALSE(Dropped(3));

    // Anna leaves; another login can't take her up, even with her character id.
    transport.DropClient(ClientId(1));
    driver.Update();
    Join(c, "anna", 5, 6);
    EXPECT_EQ(RefusalCode(Received(3)), 2);
    // Her own login may play no other name, nor another character under hers.
    CBufferManager& e = Connect(5);
    Login(e, "anna", "pw-a");
    Join(e, "Other");
    EXPECT_EQ(RefusalCode(Received(5)), 2);
    CBufferManager& g = Connect(7);
    Login(g, "anna", "pw-a");
    Join(g, "anna", 9, 9);
    EXPECT_EQ(RefusalCode(Received(7)), 3);
    // And takes her up.
    CBufferManager& f = Connect(6);
    Login(f, "anna", "pw-a");
    Join(f, "anna", 5, 6);
    EXPECT_EQ(RefusalCode(Received(6)), -1);
    EXPECT_EQ(f.GetPlayerId(), 16);
}

// A login is read as it arrives, not when the host steps, and checked on the worker thread: the
// step that takes its answer never runs a hash, however costly.
TEST_F(LoginTest, LoginsAreCheckedAsTheyArriveAndNeverOnTheSteppingThread) {
    std::string error;
    constexpr int kCostly = 6;
    ASSERT_TRUE(SetPasswordRecord(file, "slow", "pw-s", kCostly, &error)) << error;
    CPasswordHasher hasher;
    const std::string hash = hasher.Hash("pw-s", kCostly);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(hasher.Verify("pw-s", hash));
    const auto hashTime = std::chrono::steady_clock::now() - start;

    for (const char* password : {"pw-s", "wrong"}) {
        SCOPED_TRACE(password);
        CBufferManager& c = Connect(password[0] == 'p' ? 1 : 2);
        CMsgText m;
        m.type = MsgLogin;
        m.SetText((std::string("slow") + '\x01' + password).c_str());
        Bytes bytes = nettest::Wire(m);
        nettest::Append(bytes, nettest::Tick());
        const size_t checked = host->LoginChecks().Checked();
        start = std::chrono::steady_clock::now();
        nettest::Deliver(c, bytes, 1);
        host->ProcessMessages();
        const auto stepTime = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(c.GetLoginState(), LoginState::checking);
        EXPECT_LT(stepTime * 2, hashTime);
        // The check runs without another step.
        ASSERT_TRUE(host->LoginChecks().WaitUntilIdle(60000));
        EXPECT_EQ(host->LoginChecks().Checked(), checked + 1);
        start = std::chrono::steady_clock::now();
        host->ProcessMessages();
        EXPECT_LT((std::chrono::steady_clock::now() - start) * 2, hashTime);
        EXPECT_EQ(c.GetLoginState(), password[0] == 'p' ? LoginState::named : LoginState::checking);
    }
    EXPECT_TRUE(Dropped(2));
    EXPECT_EQ(RefusalCode(Received(2)), 0);
}

// With passwords nobody joins under another's name: "alice" joined by another account was
// then refused to the real alice.
TEST_F(LoginTest, APlayersNameIsItsLoginName) {
    CBufferManager& a = Connect(1);
    Login(a, "anna", "pw-a");
    Join(a, "bert");
    const std::vector<Bytes> got = Received(1);
    EXPECT_EQ(RefusalCode(got), 2);
    ASSERT_EQ(Texts(got, MsgChat).size(), 1u);
    EXPECT_STREQ(Texts(got, MsgChat)[0]->text,
                 "On this server you play under your login name, anna.");
    EXPECT_TRUE(Dropped(1));
    EXPECT_EQ(world().Players().CountPlayers(), 0);

    CBufferManager& b = Connect(2);
    Login(b, "bert", "pw-b");
    Join(b, "bert");
    EXPECT_EQ(RefusalCode(Received(2)), -1);
    EXPECT_EQ(world().Players().FindByName("bert")->characterName, "bert");
}

// A client whose link broke comes back before the host saw the old connection go: under the
// same login and character it takes its player over, and the old connection is dropped. The
// old link may have closed two ways: the transport handed its connection back, or the peer
// closed it and the transport has not closed the slot yet (its next flush does) - a game that
// ends by its exit menu and logs in again at once.
TEST_F(LoginTest, AQuickReconnectTakesThePlayerOver) {
    for (const bool slotOpen : {false, true}) {
        SCOPED_TRACE(slotOpen ? "the slot still open" : "the connection handed back");
        EndGame();
        console.lines.clear();
        HostSetup setup = Parts(tables);
        setup.passwords = &list;
        host = std::make_unique<CGameServer>(setup);
        ASSERT_EQ(host->Init(kServerNetwork), kHostOk);
        CBufferManager& a = Connect(1);
        Login(a, "anna", "pw-a");
        Join(a, "anna", 5, 6);
        Player* anna = world().Players().FindById(16);
        ASSERT_NE(anna, nullptr);
        anna->money = 77;
        Received(1);

        // The old link closes as the new one logs in: the host has not taken it out yet.
        CBufferManager& b = Connect(2);
        if (slotOpen)
            transport.ended.insert(ClientId(1));
        else
            transport.DropClient(ClientId(1));
        Login(b, "anna", "pw-a");
        Join(b, "anna", 5, 6);
        const std::vector<Bytes> got = Received(2);
        EXPECT_EQ(RefusalCode(got), -1);
        EXPECT_TRUE(a.IsDropped());
        EXPECT_EQ(b.GetPlayerId(), 16);
        EXPECT_EQ(world().Players().FindById(16), anna);
        ASSERT_FALSE(Events(got, MsgMoney).empty());
        EXPECT_EQ(Events(got, MsgMoney)[0]->value1, 77);
        EXPECT_TRUE(Posted("Player anna comes back on a new connection."));
        // The old connection's end leaves the player playing.
        driver.Update();
        EXPECT_EQ(anna->admitted, 1);
        EXPECT_EQ(anna->leaveStamp, 0);
        transport.ended.clear();
    }
}

// A player whose TCP/IP link dropped keeps its place for 300 rounds and comes back to its hero
// where it stood, with its money; after them it is gone.
TEST_F(LoginTest, ADroppedPlayerKeepsItsPlaceForThreeHundredRounds) {
    ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
    CBufferManager& a = Connect(1);
    Login(a, "anna", "pw-a");
    Join(a, "anna", 5, 6);
    ChooseHero(a, 20, 20, 20, 20, 1, 0);
    Enter(a);
    Player* anna = world().Players().FindById(16);
    ASSERT_NE(anna, nullptr);
    Unit* hero = anna->hero.Get();
    ASSERT_NE(hero, nullptr);
    anna->money = 250;
    const CLocation at = hero->location;

    transport.DropClient(ClientId(1));
    driver.Update();
    EXPECT_EQ(anna->admitted, 0);
    EXPECT_EQ(anna->leaveStamp, static_cast<int>(world().roundCounter) + 300);
    // 299 rounds later the round's upkeep still keeps it.
    world().roundCounter += 299;
    for (int i = 0; i < 16; ++i)
        host->Tick();
    ASSERT_EQ(world().Players().FindById(16), anna);

    CBufferManager& b = Connect(2);
    Login(b, "anna", "pw-a");
    Join(b, "anna", 5, 6);
    EXPECT_EQ(RefusalCode(Received(2)), -1);
    Enter(b);
    EXPECT_EQ(anna->hero.Get(), hero);
    EXPECT_EQ(hero->location.X(), at.X());
    EXPECT_EQ(hero->location.Y(), at.Y());
    EXPECT_EQ(anna->money, 250);
    EXPECT_TRUE(Posted("Player anna returns to game."));

    // Gone again, and 300 rounds on it is purged.
    transport.DropClient(ClientId(2));
    driver.Update();
    world().roundCounter += 301;
    for (int i = 0; i < 16; ++i)
        host->Tick();
    EXPECT_EQ(world().Players().FindById(16), nullptr);
}

// Each way a player leaves a running mission, over each transport: whether the round's upkeep
// keeps its player, and what the client that joins again under the same name and character
// finds. A link that closes (the client's game closed or its exit menu's end of the game, a
// broken link) keeps a TCP/IP player for its return; the mission exit over TCP/IP, and any
// leaving over the session service, ends the player at the next round's upkeep, so that the
// one who comes back is a new player; the mission exit over the session service saves the
// hero to its client, which plays on.
TEST_F(JoinTest, EachWayOfLeavingOverEachTransportKeepsOrEndsThePlayer) {
    enum class Leaves { linkCloses, missionExit };
    struct Case {
        const char* what;
        int kind;
        Leaves how;
        bool connectionEnds;
        bool kept;
    };
    const Case cases[] = {
        {"TCP/IP, the link closes", ConnKindTcp, Leaves::linkCloses, true, true},
        {"TCP/IP, the mission exit", ConnKindTcp, Leaves::missionExit, true, false},
        {"session service, the link closes", ConnKindDpTcp, Leaves::linkCloses, true, false},
        {"session service, the mission exit", ConnKindDpTcp, Leaves::missionExit, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console.lines.clear();
        transport.kind = c.kind;
        MakeHost(kServerNetwork);
        loader.dropCells = {PackCell(20, 20)};
        ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
        CBufferManager& a = Connect(1);
        Join(a, "anna", 5, 6);
        ChooseHero(a, 20, 20, 20, 20, 1, 0);
        Enter(a);
        Player* anna = world().Players().FindById(16);
        ASSERT_NE(anna, nullptr);
        Unit* hero = anna->hero.Get();
        ASSERT_NE(hero, nullptr);
        ASSERT_EQ(anna->entered, 1);
        anna->money = 250;
        const WORD heroId = hero->Id();
        const CLocation at = hero->location;
        world().roundCounter = 7;
        Received(1);

        if (c.how == Leaves::linkCloses) {
            transport.DropClient(ClientId(1));
            driver.Update();
        } else {
            // The exit's anchor is one cell up and left of where the hero stands.
            auto exit = std::make_unique<Building>(
                world(), CLocation(static_cast<BYTE>(at.X() - 1), static_cast<BYTE>(at.Y() - 1),
                                   world().Map()));
            exit->typeCode = 66;
            world().Buildings().Add(std::move(exit));
            hero->actionCode = kActionUseBuilding;
            hero->Act();
            // The controller ends the use at its next step (this test's makes no steps).
            hero->actionCode = kActionIdle;
            if (!c.connectionEnds) {
                EXPECT_EQ(notify_test::TypesOf(Received(1)), std::vector<int>{MsgHeroData})
                    << "the hero is saved to the client";
            }
        }
        EXPECT_EQ(Dropped(1) || driver.FindConnection(16) == nullptr, c.connectionEnds);
        // Two rounds of the host: the upkeep of the next round has run.
        for (int i = 0; i < 32; ++i)
            host->Tick();
        const bool purged = Posted("Player anna disconnected.");
        EXPECT_EQ(purged, !c.kept);
        if (!c.connectionEnds) {
            EXPECT_EQ(anna->admitted, 1);
            EXPECT_EQ(anna->hero.Get(), hero);
            EndGame();
            continue;
        }

        CBufferManager& b = Connect(2);
        Join(b, "anna", 5, 6);
        const std::vector<Bytes> got = Received(2);
        EXPECT_EQ(RefusalCode(got), -1);
        const auto system = Events(got, MsgSystemText);
        ASSERT_FALSE(system.empty());
        EXPECT_EQ(system[0]->value1, c.kept ? 4 : 3) << "returning (4) or new (3)";
        Player* back = world().Players().FindById(16);
        ASSERT_NE(back, nullptr);
        if (!c.kept) {
            EXPECT_EQ(back->hero.Get(), nullptr) << "a new player, without a hero yet";
            EXPECT_EQ(back->money, 100);
        }
        // Its client chooses its hero (its hero file holds no data of the host yet) and waits
        // for it: the hero the player gets comes whole (type 108: every field), then the tick.
        ChooseHero(b, 20, 20, 20, 20, 1, 0);
        const std::vector<Bytes> chosen = Received(2);
        std::vector<WORD> told;
        for (const Bytes& m : chosen)
            if (m[0] == MsgUnitUpdate)
                told.push_back(static_cast<WORD>(m[1] | m[2] << 8));
        ASSERT_NE(back->hero.Get(), nullptr);
        EXPECT_EQ(told, std::vector<WORD>{back->hero->Id()});
        ASSERT_FALSE(chosen.empty());
        EXPECT_EQ(chosen.back()[0], MsgTick);
        if (c.kept) {
            Enter(b);
            EXPECT_EQ(back->hero.Get(), hero);
            EXPECT_EQ(hero->Id(), heroId);
            EXPECT_EQ(hero->location.X(), at.X());
            EXPECT_EQ(hero->location.Y(), at.Y());
            EXPECT_EQ(back->money, 250);
            EXPECT_TRUE(Posted("Player anna returns to game."));
        }
        EndGame();
    }
}

TEST_F(JoinTest, WithoutAPasswordListTcpClientsNeedNoLoginAndNeverGetTwelve) {
    MakeHost(kServerNetwork);
    CBufferManager& a = Connect(1);
    EXPECT_EQ(a.GetLoginState(), LoginState::notNeeded);
    Join(a, "Anna");
    Join(Connect(2), "Bert");
    EXPECT_EQ(world().Players().CountPlayers(), 2);
    // A login sent anyway is not looked at.
    CBufferManager& c = Connect(3);
    Login(c, "anna", "x");
    EXPECT_TRUE(Received(3).empty());
    EXPECT_FALSE(Dropped(3));
}

TEST_F(JoinTest, AConnectionThatPlaysCannotJoinAgainNorSpeakForAnother) {
    MakeHost(kServerNetwork);
    CBufferManager& a = Connect(1);
    Join(a, "Anna");
    Received(1);
    Join(a, "Second");
    EXPECT_TRUE(Received(1).empty());
    EXPECT_EQ(world().Players().CountPlayers(), 1);
    EXPECT_EQ(a.GetPlayerId(), 16);

    // A connection without a player sends under its serial: one whose serial is Anna's id
    // neither chooses her hero nor enters for her.
    ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
    CBufferManager* stranger = transport.Accept(16u << 16 | 9);
    driver.Update();
    ASSERT_EQ(stranger->GetSerial(), 16);
    ChooseHero(*stranger, 30, 30, 30, 30, 1, 1);
    EXPECT_EQ(world().Players().FindById(16)->hero.Get(), nullptr);
    ChooseHero(a, 30, 30, 30, 30, 1, 1);
    ASSERT_NE(world().Players().FindById(16)->hero.Get(), nullptr);
    Enter(*stranger, 0);
    EXPECT_EQ(world().Players().FindById(16)->entered, 0);
}

// Clients' players have the ids 16 to 31, which the visibility masks and the clients' player
// tables tell apart: with all of them taken a newcomer is refused while everybody still plays,
// and takes the place of the player who left longest ago once some have left. No client is
// ever told of a player past 31 (its record would make every client drop the connection).
TEST_F(JoinTest, ANewcomerNeverGetsAPlayerIdPastThirtyOne) {
    MakeHost(kServerNetwork);
    for (WORD n = 1; n <= 16; ++n)
        Join(Connect(n), "P" + std::to_string(n), n, 0);
    ASSERT_NE(world().Players().FindById(31), nullptr);
    EXPECT_EQ(world().Players().FindById(31)->name, "P16");

    Join(Connect(17), "Q", 17, 0);
    EXPECT_EQ(RefusalCode(Received(17)), 6);
    EXPECT_TRUE(Dropped(17));
    EXPECT_EQ(world().Players().CountPlayers(), 16);
    EXPECT_TRUE(Posted("No room for player Q. Client rejected."));

    // P3 leaves before P2; the newcomer takes P3's place.
    transport.DropClient(ClientId(3));
    driver.Update();
    world().Players().FindById(18)->leaveStamp = 5;
    transport.DropClient(ClientId(2));
    driver.Update();
    world().Players().FindById(17)->leaveStamp = 9;
    Received(1);
    Join(Connect(18), "R", 18, 0);
    EXPECT_EQ(RefusalCode(Received(18)), -1);
    EXPECT_EQ(world().Players().FindByName("P3"), nullptr);
    ASSERT_NE(world().Players().FindByName("P2"), nullptr);
    ASSERT_NE(world().Players().FindByName("R"), nullptr);
    EXPECT_EQ(world().Players().FindByName("R")->id, 18);
    const std::vector<Bytes> seen = Received(1);
    EXPECT_EQ(Events(seen, MsgPlayerLeft).size(), 1u);
    for (const auto& info : Texts(seen, MsgPlayerInfo))
        EXPECT_LE(InfoId(*info), 31);
    for (WORD n : {1, 4, 16})
        EXPECT_FALSE(Dropped(n)) << n;
}

// A saved game keeps no logins; the owner file beside it does. Where there are passwords, a
// loaded player goes back only to the login and character it was saved with.
TEST_F(LoginTest, ALoadedPlayerGoesBackOnlyToItsSavedLoginAndCharacter) {
    CBufferManager& a = Connect(1);
    Login(a, "anna", "pw-a");
    Join(a, "anna", 5, 6);
    const std::string save = dir / "logins.sav";
    ASSERT_EQ(host->SaveGame(save), 0);
    transport.DropClient(ClientId(1));
    driver.Update();
    ASSERT_EQ(host->LoadGame(save), 0);
    Received(1);

    CBufferManager& b = Connect(2);
    Login(b, "bert", "pw-b");
    Join(b, "anna", 5, 6);
    EXPECT_NE(RefusalCode(Received(2)), -1);
    CBufferManager& c = Connect(3);
    Login(c, "anna", "pw-a");
    Join(c, "anna", 7, 8);
    EXPECT_EQ(RefusalCode(Received(3)), 3);
    CBufferManager& d = Connect(4);
    Login(d, "anna", "pw-a");
    Join(d, "anna", 5, 6);
    EXPECT_EQ(RefusalCode(Received(4)), -1);
    EXPECT_EQ(world().Players().FindByName("anna")->characterName, "anna");
}

// Without passwords nobody has a login to check: the owner file is not looked at, and the
// first client that joins under a loaded player's name takes it, whatever its character.
TEST_F(JoinTest, WithoutPasswordsTheFirstClaimTakesALoadedPlayer) {
    MakeHost(kServerNetwork);
    Join(Connect(1), "Anna", 5, 6);
    const std::string save = dir / "open.sav";
    ASSERT_EQ(host->SaveGame(save), 0);
    // The owner file is written all the same: it names Anna's character (5, 6).
    ASSERT_TRUE(std::filesystem::is_regular_file(save + ".own"));
    transport.DropClient(ClientId(1));
    driver.Update();
    ASSERT_EQ(host->LoadGame(save), 0);
    Received(1);

    Join(Connect(2), "Anna", 7, 8);
    EXPECT_EQ(RefusalCode(Received(2)), -1);
    const Player* anna = world().Players().FindByName("Anna");
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->characterId, (std::array<DWORD, 2>{7, 8}));
    // From then on the usual rule holds.
    transport.DropClient(ClientId(2));
    driver.Update();
    Join(Connect(3), "Anna", 5, 6);
    EXPECT_EQ(RefusalCode(Received(3)), 3);
}

// A server that has no mission refuses logins and joins with its text (code 4), a login whatever
// its check said (logins are read and checked as they come); a mission that starts lets them in.
TEST_F(LoginTest, AServerWithoutAMissionRefusesLoginsWithItsText) {
    host->RefuseLogins("This server has no map loaded. Try later.");
    CBufferManager& c = Connect(1);
    Login(c, "anna", "pw-a");
    std::vector<Bytes> got = Received(1);
    EXPECT_EQ(RefusalCode(got), 4);
    ASSERT_EQ(Texts(got, MsgChat).size(), 1u);
    EXPECT_STREQ(Texts(got, MsgChat)[0]->text, "This server has no map loaded. Try later.");
    EXPECT_TRUE(Dropped(1));

    // The host's own stepping answers them: no mission runs, yet the login is read.
    CBufferManager& d = Connect(2);
    Bytes bytes;
    {
        CMsgText m;
        m.type = MsgLogin;
        m.SetText("bert\x01pw-b");
        bytes = nettest::Wire(m);
    }
    nettest::Append(bytes, nettest::Tick());
    nettest::Deliver(d, bytes, 1);
    ASSERT_TRUE(host->LoginChecks().WaitUntilIdle(20000));
    host->Tick();
    EXPECT_EQ(RefusalCode(Received(2)), 4);

    ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
    EXPECT_TRUE(host->LoginRefusal().empty());
    CBufferManager& e = Connect(3);
    Login(e, "anna", "pw-a");
    Join(e, "anna");
    EXPECT_EQ(RefusalCode(Received(3)), -1);
}

TEST_F(JoinTest, WithoutPasswordsAServerWithoutAMissionRefusesJoins) {
    MakeHost(kServerNetwork);
    host->RefuseLogins("No map.");
    Join(Connect(1), "Anna");
    EXPECT_EQ(RefusalCode(Received(1)), 4);
    EXPECT_EQ(world().Players().CountPlayers(), 0);
}

// Names every client and the console show: blanks alone, control bytes and escape sequences are
// refused; letters of the game's code page above 127 are names like any other.
TEST_F(JoinTest, NamesHoldPrintableCharactersOnly) {
    const struct {
        std::string name;
        int code;
    } cases[] = {
        {"   ", 1},
        {"a\x1b[2Jb", 1},
        {"bell\x07", 1},
        {"tab\tname", 1},
        {"del\x7f", 1},
        {"Anna Lee", -1},
        {"\xc4nne", -1},
    };
    MakeHost(kServerNetwork);
    WORD n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Join(Connect(n), c.name, n);
        EXPECT_EQ(RefusalCode(Received(n)), c.code);
        ++n;
    }
    EXPECT_EQ(world().Players().CountPlayers(), 2);
    // The console names the refused player without its control bytes.
    EXPECT_TRUE(Posted("Illegal player a[2Jb ID:2. Client rejected."));
}
