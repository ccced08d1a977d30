// The round's schedule against the fake AI: AI turns, upkeep and the end of round on their
// sub-steps, the ticks the clients get, when the clients' messages are handled, the busy time.
#include "tests/host/hostfixture.h"

#include "platform/clock.h"

using namespace host_test;

namespace {

// The clock the host reads, moved by the test.
struct FakeClock {
    FakeClock() {
        platform::SetClockSource64([this] { return now; });
    }
    ~FakeClock() { platform::SetClockSource64(nullptr); }
    ULONGLONG now = 1000;
};

} // namespace

TEST_F(HostTest, TheRoundRunsTheAiTheUpkeepAndItsEndOnTheirSubSteps) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    WatchedUnit* unit = nullptr;
    loader.build = [&](CGameServer&) {
        Player& client = AddClient(16);
        unit = &AddUnit<WatchedUnit>(client, 40);
    };
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    Received(16);

    std::vector<int> roundEnds; // the calls after which the round counter grew
    for (int call = 1; call <= 48; ++call) {
        const DWORD round = world().roundCounter;
        h.Tick();
        if (world().roundCounter != round)
            roundEnds.push_back(call);
        EXPECT_EQ(world().subStepCounter, static_cast<DWORD>(call));
    }
    // The AI's turns on the 7th call and every 16th after it; the upkeep (the units' round)
    // on the 13th and every 16th after; the round ends on the 15th and every 16th after.
    EXPECT_EQ(ai.turns, (std::vector<DWORD>{6, 22, 38}));
    EXPECT_EQ(unit->ticks, (std::vector<DWORD>{12, 28, 44}));
    EXPECT_EQ(roundEnds, (std::vector<int>{15, 31, 47}));
    for (DWORD turn : ai.turns)
        EXPECT_EQ(std::count(unit->ticks.begin(), unit->ticks.end(), turn), 0);
    // The unit acts once in every sub-step, after the counter went up.
    ASSERT_EQ(unit->acts.size(), 48u);
    EXPECT_EQ(unit->acts.front(), 1u);
    EXPECT_EQ(h.Timing().rounds, 3u);

    // Every sub-step ends with a tick of the raised counter: the first is 1.
    std::vector<LONG> expected(48);
    for (int i = 0; i < 48; ++i)
        expected[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(TickValues(Received(16)), expected);
}

TEST_F(HostTest, NothingIsSteppedOrSentBeforeAStartOrAfterAnEnd) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    AddClient(16);
    for (int i = 0; i < 20; ++i)
        h.Tick();
    EXPECT_EQ(world().subStepCounter, 0u);
    EXPECT_TRUE(ai.turns.empty());
    EXPECT_TRUE(Received(16).empty());

    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    h.Tick();
    h.EndMission();
    Received(16);
    for (int i = 0; i < 20; ++i)
        h.Tick();
    EXPECT_EQ(world().subStepCounter, 0u);
    EXPECT_TRUE(Received(16).empty());
}

TEST_F(HostTest, AMessageQueuedDuringASubStepIsHandledInTheNext) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    std::vector<DWORD> handled; // the sub-step counter at each message handled
    h.SetMessageHandler(MsgClientSignal5,
                        [&](CNetMessage&) { handled.push_back(world().subStepCounter); });
    CBufferManager* connection = nullptr;
    loader.build = [&](CGameServer&) {
        Player& client = AddClient(16);
        connection = driver.FindConnection(16);
        WatchedUnit& unit = AddUnit<WatchedUnit>(client, 40);
        // The client's message arrives while the unit acts in the third sub-step.
        unit.onAct = [&, &u = unit] {
            if (u.acts.size() == 3)
                nettest::Deliver(*connection, nettest::B({MsgClientSignal5, 100, 1, 0, 0, 0}), 1);
        };
    };
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    for (int i = 0; i < 5; ++i)
        h.Tick();
    EXPECT_EQ(handled, std::vector<DWORD>{4});

    // A type nobody handles is taken and dropped.
    nettest::Deliver(*connection, nettest::B({10, 100, 1, 0, 0, 0}), 1);
    h.Tick();
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(driver.PendingTicks(), 0);
}

TEST_F(HostTest, OutsideABattleTheLocalLinkAndEveryClientGetATick) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    AddClient(16);
    std::vector<int> seen;
    h.SetMessageHandler(MsgClientSignal5, [&](CNetMessage& m) { seen.push_back(m.type); });
    nettest::Deliver(*driver.FindConnection(16), nettest::B({MsgClientSignal5, 100, 1, 0, 0, 0}),
                     1);
    // Without a local link the tick goes to every admitted client.
    h.ProcessAndFlush();
    EXPECT_EQ(seen, std::vector<int>{MsgClientSignal5});
    EXPECT_EQ(Types(16), std::vector<int>{MsgTick});

    // With one, the local link hears it too, admitted or not yet; the admitted client still
    // gets its own, which lets it read what the pass sent it.
    CHLDriver client(0);
    driver.LinkLocal(&client);
    client.LinkLocal(&driver);
    driver.Update();
    client.Update();
    h.ProcessAndFlush();
    EXPECT_EQ(Types(16), std::vector<int>{MsgTick});
    EXPECT_EQ(client.PendingTicks(), 1);
    client.LinkLocal(nullptr);
    driver.LinkLocal(nullptr);
    driver.Update();
}

// Outside a battle with the local client alone, a pass closes a batch with a tick only when the
// batch holds something: the first pass, a pass that took a message (its sender waits for a
// tick), one that wrote to the client, one with a new counter; a pass with nothing new sends
// nothing. With another client too, every pass ticks.
TEST_F(HostTest, OutsideABattleTheLocalClientAloneIsTickedOnlyForSomethingNew) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    std::vector<int> seen;
    h.SetMessageHandler(MsgClientSignal5, [&](CNetMessage& m) { seen.push_back(m.type); });
    CHLDriver client(0);
    driver.LinkLocal(&client);
    client.LinkLocal(&driver);
    driver.Update();
    client.Update();
    ASSERT_NE(driver.LocalLink(), nullptr);
    ASSERT_EQ(driver.Connections().size(), 1u);
    // Each case, then a pass after it with nothing new.
    const auto ticksAfter = [&](const std::function<void()>& before) {
        const int was = client.PendingTicks();
        if (before)
            before();
        h.ProcessAndFlush();
        return client.PendingTicks() - was;
    };
    EXPECT_EQ(ticksAfter({}), 1) << "the first pass";
    EXPECT_EQ(ticksAfter({}), 0) << "nothing new";
    EXPECT_EQ(ticksAfter({}), 0) << "nothing new again";
    EXPECT_EQ(ticksAfter([&] {
                  nettest::Deliver(*driver.LocalLink(),
                                   nettest::B({MsgClientSignal5, 100, 1, 0, 0, 0}), 1);
              }),
              1)
        << "a message taken";
    EXPECT_EQ(seen, std::vector<int>{MsgClientSignal5});
    EXPECT_EQ(ticksAfter({}), 0);
    EXPECT_EQ(ticksAfter([&] {
                  CMsgEvent money;
                  money.type = MsgMoney;
                  money.value1 = 5;
                  driver.WriteTo(*driver.LocalLink(), money);
              }),
              1)
        << "a message written";
    EXPECT_EQ(ticksAfter({}), 0);
    EXPECT_EQ(ticksAfter([&] { ++world().subStepCounter; }), 1) << "a new counter";
    EXPECT_EQ(ticksAfter({}), 0);
    // A remote client joins: every pass ticks again, both.
    AddClient(16);
    Received(16);
    EXPECT_EQ(ticksAfter({}), 1) << "beside a remote client";
    EXPECT_EQ(ticksAfter({}), 1) << "beside a remote client, again";
    client.LinkLocal(nullptr);
    driver.LinkLocal(nullptr);
    driver.Update();
}

TEST_F(HostTest, BusyTimeIsSummedPerRoundOnSixtyFourBits) {
    FakeClock clock;
    CGameServer& h = MakeHost();
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    // The AI's turn takes 40 ms in the first round, then more than 32 bits of milliseconds.
    ULONGLONG cost = 40;
    ai.onTurn = [&] { clock.now += cost; };
    for (int i = 0; i < 15; ++i)
        h.Tick();
    EXPECT_EQ(h.Timing().rounds, 1u);
    EXPECT_EQ(h.Timing().lastRound, 40u);
    EXPECT_EQ(h.Timing().runningRound, 0u);

    cost = 0x1'0000'0005ull;
    for (int i = 0; i < 16; ++i)
        h.Tick();
    EXPECT_EQ(h.Timing().rounds, 2u);
    EXPECT_EQ(h.Timing().lastRound, 0x1'0000'0005ull);
    EXPECT_EQ(h.Timing().total, 0x1'0000'0005ull + 40);
    EXPECT_EQ(h.Timing().longestRound, 0x1'0000'0005ull);
    EXPECT_EQ(h.Timing().AverageRound(), (0x1'0000'0005ull + 40) / 2);

    // A new mission starts its figures afresh.
    h.EndMission();
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    EXPECT_EQ(h.Timing().rounds, 0u);
    EXPECT_EQ(h.Timing().AverageRound(), 0u);
}
