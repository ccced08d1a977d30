// The end of the round: mission results from the hero's death and the scripts' verdicts,
// revivals in multiplayer games, the hero saved after its stamp, the waiting-for-heroes respawn.
#include "tests/host/joinfixture.h"

#include "world/lists/playerlist.h"
#include "world/objects/humanoid.h"

using namespace host_test;

namespace {

class EndOfRoundTest : public JoinTest {
protected:
    static constexpr WORD kClient = 16;

    // A mission of the kind with a client whose humanoid hero stands at (20, 20), entered.
    void Start(int kind, bool withAi = true) {
        HostSetup setup = Parts(tables);
        if (!withAi)
            setup.ai = nullptr;
        host = std::make_unique<CGameServer>(setup);
        ASSERT_EQ(host->Init(kind), kHostOk);
        loader.build = [this](CGameServer&) {
            player = &AddClient(kClient, "Anna");
            hero = &AddUnit<Humanoid>(*player, 33, 20, 20);
            player->hero = hero;
        };
        ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
        player->entered = 1;
        Received(kClient);
        console.lines.clear();
    }
    // The mission results among the messages: 180 failure, 181 success.
    static std::vector<int> Results(const std::vector<Bytes>& messages) {
        std::vector<int> out;
        for (const Bytes& m : messages)
            if (m[0] == MsgMissionResult || m[0] == MsgMissionResult + 1)
                out.push_back(m[0]);
        return out;
    }
    void Rounds(int n) {
        for (int i = 0; i < n * static_cast<int>(kSubStepsPerRound); ++i)
            host->Tick();
    }

    BYTE Rel(int a, int b) { return ai.relations[{a, b}]; }

    Player* player = nullptr;
    Humanoid* hero = nullptr;
};

} // namespace

TEST_F(EndOfRoundTest, ScriptVerdictsAreToldOnceAndFailureComesFirst) {
    struct Case {
        const char* what;
        int kind;
        bool ai;
        bool complete;
        bool failed;
        std::vector<int> results;
        BYTE state;
        const char* line;
    };
    const Case cases[] = {
        {"nothing decided", kServerSinglePlayer, true, false, false, {}, 0, nullptr},
        {"success", kServerSinglePlayer, true, true, false, {181}, 1, "Logic - Mission Complete"},
        {"failure", kServerNetwork, true, false, true, {180}, 2, "Logic - Mission Failed"},
        {"both: failure only", kServerSinglePlayer, true, true, true, {180}, 2,
         "Logic - Mission Failed"},
        {"no AI: nothing decided", kServerSinglePlayer, false, true, true, {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.kind, c.ai);
        ai.complete = c.complete;
        ai.failed = c.failed;
        Rounds(3);
        EXPECT_EQ(Results(Received(kClient)), c.results);
        EXPECT_EQ(player->state, c.state);
        if (c.line) {
            EXPECT_EQ(std::count(console.lines.begin(), console.lines.end(), c.line), 1);
        }
        EXPECT_FALSE(Posted("Logic - Mission Complete") && c.failed);
        host.reset();
        ai = {};
    }
}

TEST_F(EndOfRoundTest, AHerosDeathLosesOnceAndInMultiplayerTakesTheParty) {
    // Single player: the player hears it lost once (the world's notice of the death, or the
    // round's when the hero is gone without one); multiplayer: no message, the party dies.
    for (int kind : {kServerSinglePlayer, kServerNetwork}) {
        SCOPED_TRACE(kind);
        const bool single = kind == kServerSinglePlayer;
        Start(kind);
        Unit& follower = AddUnit(*player, 70, 22, 22);
        hero->hitPoints = -50;
        Rounds(1);
        EXPECT_EQ(player->state, kPlayerLost);
        Rounds(4);
        EXPECT_EQ(Results(Received(kClient)), single ? std::vector<int>{180} : std::vector<int>{});
        if (!single) {
            EXPECT_LT(follower.hitPoints, 0);
        }
        host.reset();
    }
    // A hero taken away without dying: the round finds it gone.
    Start(kServerSinglePlayer);
    Unit& follower = AddUnit(*player, 70, 22, 22);
    player->units.Remove(hero);
    player->hero.Reset();
    Rounds(3);
    EXPECT_EQ(player->state, kPlayerLost);
    EXPECT_EQ(Results(Received(kClient)), std::vector<int>{180});
    EXPECT_LT(follower.hitPoints, 0);
    // A player that has not entered is not looked at.
    Player& late = AddClient(17, "Bert");
    Rounds(1);
    EXPECT_EQ(late.state, 0);
    EXPECT_TRUE(Results(Received(17)).empty());
}

TEST_F(EndOfRoundTest, AFallenMultiplayerHeroComesBackOnlyBelowMinus53) {
    Start(kServerNetwork);
    Player& self = AddPlayer(1, 1, "Self");
    ai.relations[{5, 1}] = kRelationAllied;
    ai.relations[{1, 6}] = kRelationAllied;
    hero->hitPoints = -50;
    Rounds(1);
    ASSERT_EQ(player->state, kPlayerLost);
    // No failure message in a multiplayer game.
    EXPECT_TRUE(Results(Received(kClient)).empty());
    ASSERT_NE(player->hero.Get(), nullptr);

    hero->hitPoints = -53;
    host->EndOfRound();
    EXPECT_EQ(player->state, kPlayerLost);

    hero->hitPoints = -54;
    host->EndOfRound();
    EXPECT_EQ(player->state, 0);
    EXPECT_EQ(hero->hitPoints, hero->maxHitPoints);
    EXPECT_TRUE(player->units.Contains(hero));
    EXPECT_TRUE(world().LiveUnits().Contains(hero));
    EXPECT_EQ(world().Map()->UnitAt(hero->location.Packed()), hero);
    // The map side's relations, and an alliance with it.
    EXPECT_EQ(Rel(5, kClient), kRelationAllied);
    EXPECT_EQ(Rel(kClient, 6), kRelationAllied);
    EXPECT_EQ(Rel(self.id, kClient), kRelationAllied);
    EXPECT_EQ(Rel(kClient, self.id), kRelationAllied);
    EXPECT_FALSE(notify_test::TypesOf(Received(kClient)).empty());

    // Out of the mission the hero stays down.
    hero->hitPoints = -50;
    Rounds(1);
    player->inMission = 0;
    hero->hitPoints = -60;
    host->EndOfRound();
    EXPECT_EQ(player->state, kPlayerLost);
}

TEST_F(EndOfRoundTest, AMultiplayerHeroIsSavedOnce20RoundsAfterItsStamp) {
    Start(kServerNetwork);
    hero->actionEndStamp = 0;
    std::vector<DWORD> saves;
    for (int round = 0; round < 24; ++round) {
        Rounds(1);
        for (const Bytes& m : Received(kClient))
            if (m[0] == MsgHeroData)
                saves.push_back(world().roundCounter);
    }
    // The round that ends with 20 whole rounds (320 sub-steps) since the stamp.
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], 21u);
    EXPECT_EQ(player->saveStamp, 20);

    // Not in single player.
    host.reset();
    Start(kServerSinglePlayer);
    hero->actionEndStamp = 0;
    Rounds(22);
    const std::vector<Bytes> got = Received(kClient);
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const Bytes& m) { return m[0] == MsgHeroData; }),
              0);
}

TEST_F(EndOfRoundTest, WaitingForHeroesGivesTextTextThenThePlace) {
    Start(kServerNetwork);
    host->options.waitingForHeroes = 1;
    host->options.waitingCompanion = 1;
    // A lone unit loses its absorption.
    hero->defence.absorption = 7;
    Rounds(5);
    EXPECT_EQ(hero->defence.absorption, 0);

    // No units: every fifth round, text, text, then the hero placed and the world sent.
    Unit* keep = hero;
    player->units.Remove(keep);
    std::vector<std::string> steps;
    for (int check = 0; check < 4; ++check) {
        Rounds(5);
        const std::vector<Bytes> got = Received(kClient);
        const auto texts = Texts(got, MsgChat);
        bool waiting = false;
        for (const auto& t : texts)
            waiting = waiting || std::string(t->text) == "...waiting for new heroes...";
        steps.push_back(waiting ? "text" : got.size() > 16 ? "place" : "none");
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"text", "text", "place", "text"}));
}
