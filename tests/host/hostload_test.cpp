// The game's host started as the dedicated server starts it, on the sample multiplayer map, with
// hostile connections over loopback: whatever each kind sends, the host plays on, lets go of every
// connection it ends, takes new connections afterwards, and its world keeps one owner per id and
// no item in two places.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gameserver.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "tests/support/tempdir.h"
#include "tools/hostload/honestplayers.h"
#include "tools/hostload/hostilepeers.h"
#include "tools/hostload/loadhost.h"
#include "tools/hostload/worldcheck.h"
#include "world/lists/playerlist.h"
#include "world/lists/tokenmap.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace {

using namespace hostload;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(30);
constexpr int kSlots = 8;

class HostileTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        LoadHostOptions o;
        o.gameDir = testing_support::GameDir();
        o.scratchDir = m_dir.Path();
        o.slots = kSlots;
        host = std::make_unique<LoadHost>(o);
    }
    void TearDown() override { host.reset(); }

    // Steps the host (and the peers) until the test holds or the deadline passes.
    template <class Done>
    bool StepUntil(Done done, HostilePeers* peers = nullptr) {
        const auto end = Clock::now() + kDeadline;
        while (!done()) {
            if (Clock::now() > end)
                return false;
            if (peers)
                peers->Step();
            host->StepNow();
            host->Driver().WaitForInput(1);
        }
        return true;
    }

    testing_support::TempDir m_dir;
    std::unique_ptr<LoadHost> host;
};

TEST_P(HostileTest, TheHostPlaysOnAndLetsGoOfEveryConnection) {
    const auto kind = static_cast<HostileKind>(GetParam());
    HostileOptions o;
    o.port = host->Port();
    o.peers = 3;
    o.onlyKind = GetParam();
    o.lifetime = std::chrono::milliseconds(kind == HostileKind::silent ? 300 : 1500);
    HostilePeers peers(o);
    World& world = host->Server().GetWorld();
    const DWORD before = world.subStepCounter;
    ASSERT_TRUE(StepUntil([&] { return peers.Counts().closedByHost + peers.Counts().finished >= 6; },
                          &peers))
        << HostileKindName(kind);
    peers.CloseAll();
    EXPECT_EQ(peers.Counts().refused, 0);
    // Every connection is let go of, and the host keeps stepping.
    EXPECT_TRUE(StepUntil([&] {
        return host->Driver().Connections().empty() && host->Transport().ConnectedClients() == 0;
    })) << HostileKindName(kind) << ": " << host->Driver().Connections().size()
        << " connections left";
    EXPECT_TRUE(StepUntil([&] { return world.subStepCounter > before + kSubStepsPerRound; }));
    const WorldCheck check = CheckWorld(world);
    EXPECT_TRUE(check.Holds()) << (check.faults.empty() ? "" : check.faults.front());
    EXPECT_GT(check.objects, 0);

    // A newcomer still gets in.
    HostileOptions quiet;
    quiet.port = host->Port();
    quiet.peers = 1;
    quiet.onlyKind = static_cast<int>(HostileKind::silent);
    quiet.lifetime = std::chrono::seconds(60);
    HostilePeers newcomer(quiet);
    newcomer.Step();
    EXPECT_TRUE(StepUntil([&] { return host->Driver().Connections().size() == 1; }));
    EXPECT_EQ(newcomer.Counts().connected, 1);
}

// Connections that never join hold no slot for ever: with every slot taken by them, a newcomer
// takes the place of the one that has waited longest.
TEST_F(HostileTest, SilentConnectionsDoNotLockNewcomersOut) {
    HostileOptions o;
    o.port = host->Port();
    o.peers = 1;
    o.onlyKind = static_cast<int>(HostileKind::silent);
    o.lifetime = std::chrono::seconds(60);
    o.renew = false;
    // One after the other, each taken in by the host before the next comes.
    std::vector<std::unique_ptr<HostilePeers>> silent;
    for (int i = 1; i <= kSlots; ++i) {
        silent.push_back(std::make_unique<HostilePeers>(o));
        silent.back()->Step();
        ASSERT_TRUE(StepUntil([&] { return host->Driver().Connections().size() == size_t(i); }))
            << i;
    }
    const auto closed = [&] {
        int n = 0;
        for (auto& p : silent) {
            p->Step();
            n += p->Counts().closedByHost;
        }
        return n;
    };

    HostilePeers newcomer(o);
    newcomer.Step();
    ASSERT_EQ(newcomer.Counts().connected, 1);
    ASSERT_TRUE(StepUntil([&] {
        newcomer.Step();
        return closed() + newcomer.Counts().closedByHost > 0;
    }));
    EXPECT_EQ(newcomer.Counts().closedByHost, 0);
    EXPECT_EQ(closed(), 1);
    // The one that went was the first.
    EXPECT_EQ(silent.front()->Counts().closedByHost, 1);
}

// A server that needs no login takes a burst of connections from one address, all at once
// before its main loop has looked at any of them: none of them waits for a login.
TEST_F(HostileTest, ABurstFromOneAddressAllGetInWithoutLogins) {
    constexpr int kBurst = 6;
    HostileOptions o;
    o.port = host->Port();
    o.peers = kBurst;
    o.onlyKind = static_cast<int>(HostileKind::silent);
    o.lifetime = std::chrono::seconds(60);
    o.renew = false;
    HostilePeers burst(o);
    burst.Step();
    ASSERT_EQ(burst.Counts().connected, kBurst);
    // Each connection reaches the host or is closed by it.
    ASSERT_TRUE(StepUntil([&] {
        burst.Step();
        return host->Driver().Connections().size() + size_t(burst.Counts().closedByHost) ==
               size_t(kBurst);
    }));
    EXPECT_EQ(burst.Counts().closedByHost, 0);
}

// Honest players play on while impostors order their units about: their heroes move and stay
// theirs, and every player still gets its ticks.
TEST_F(HostileTest, ImpostorsCannotOrderHonestPlayersUnits) {
    constexpr int kPlayers = 3;
    HonestPlayers players(*host);
    std::string why;
    ASSERT_TRUE(players.Join(kPlayers, std::chrono::seconds(20), &why)) << why;
    World& world = host->Server().GetWorld();
    std::map<WORD, WORD> ownerOf; // the honest units and their players
    PlayerListIter pit;
    for (Player* p = pit.First(world.Players()); p; p = pit.Next()) {
        TokenListIter uit;
        for (Unit* u = uit.First(p->units); u && !p->IsComputer(); u = uit.Next())
            ownerOf[static_cast<WORD>(u->id)] = p->id;
    }
    ASSERT_GE(ownerOf.size(), size_t(kPlayers));

    HostileOptions o;
    o.port = host->Port();
    o.peers = 2;
    o.onlyKind = static_cast<int>(HostileKind::impostor);
    o.victims = [&] {
        std::vector<WORD> ids;
        for (const auto& [id, owner] : ownerOf)
            ids.push_back(id);
        return ids;
    };
    HostilePeers impostors(o);
    // An order stops its units until the next AI turn gives them their task, so the players
    // give theirs once a round here, for their heroes to get somewhere.
    const DWORD until = world.subStepCounter + 4 * kSubStepsPerRound;
    DWORD ordered = 0;
    ASSERT_TRUE(StepUntil(
        [&] {
            players.Poll();
            if (world.subStepCounter / kSubStepsPerRound != ordered) {
                ordered = world.subStepCounter / kSubStepsPerRound;
                players.Step();
            }
            return world.subStepCounter >= until;
        },
        &impostors));
    impostors.CloseAll();
    EXPECT_GT(impostors.Counts().bytesSent, 0u);
    for (const auto& [id, owner] : ownerOf) {
        const Unit* u = world.LiveUnits().FindById(id);
        ASSERT_NE(u, nullptr) << id;
        ASSERT_NE(u->Owner(), nullptr) << id;
        EXPECT_EQ(u->Owner()->id, owner) << id;
    }
    EXPECT_EQ(players.StillPlaying(world.subStepCounter), kPlayers);
    EXPECT_GE(players.HeroesMoved(), kPlayers);
    EXPECT_TRUE(CheckWorld(world).Holds());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostileTest, ::testing::Range(0, kHostileKinds),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = HostileKindName(static_cast<HostileKind>(info.param));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
