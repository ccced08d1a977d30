// The game's host started as the dedicated server starts it, on the sample multiplayer map, with
// hostile connections over loopback: whatever each kind sends, the host plays on, lets go of every
// connection it ends, takes new connections afterwards, and its world keeps one owner per id and
// no item in two places.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <vector>

#include "host/gameserver.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "tests/support/tempdir.h"
#include "tools/hostload/hostilepeers.h"
#include "tools/hostload/loadhost.h"
#include "tools/hostload/worldcheck.h"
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

INSTANTIATE_TEST_SUITE_P(EveryKind, HostileTest, ::testing::Range(0, kHostileKinds),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = HostileKindName(static_cast<HostileKind>(info.param));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
