// The client's reader of the host: batches up to the awaited tick, the bounded wait, the
// session and mission flow, every type the host sends read and the unknown ones passed over.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "battle/battleview.h"
#include "net/msgtypes.h"
#include "shell/toolkitmsg.h"
#include "tests/battle/clientfixture.h"
#include "tests/net/nettest.h"

namespace battle_test {
namespace {

using nettest::Bytes;

// A root child that keeps the relayed text while it is valid.
class RelayProbe : public RecordingPanel {
public:
    RelayProbe() : RecordingPanel(98, CRect(0, 0, 1, 1)) {}
    // The wParam is a pointer to text that need not live on after the call, so the text is copied
    // here. The message still goes to the base class, which records it like any other.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == MsgRelayText)
            texts.emplace_back(reinterpret_cast<const char*>(wParam));
        return RecordingPanel::HandleMessage(message, wParam, lParam);
    }
    std::vector<std::string> texts;
};

using HandlerTest = ClientTest;

TEST_F(HandlerTest, AWaitForTheTickAppliesOneSubStepAndLeavesTheRestQueued) {
    OpenLinked();
    Int(MsgInitValue, 7);
    Tick(1);
    Signal(MsgSrvSignal3);
    Tick(2);
    Tick(3);
    // Each tick closes a batch, so three are waiting: the value with tick 1, the signal with tick
    // 2, and tick 3 alone.
    ASSERT_EQ(ClientDriver().PendingTicks(), 3);

    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(window->InitialValue, 7);
    EXPECT_EQ(window->ServerTime, 1);
    EXPECT_EQ(ClientDriver().PendingTicks(), 2);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(window->ServerTime, 2);
    EXPECT_EQ(ClientDriver().PendingTicks(), 1);
    // Waiting for another type goes on through the batches.
    Event(MsgSrvEvent182, 4);
    Tick(4);
    // The wait passes through the batch of tick 3 and stops at event 182, which stands before tick
    // 4. That is why the server time is 3 and not 4.
    EXPECT_TRUE(view().HandleServerMessages(MsgSrvEvent182));
    EXPECT_EQ(window->ServerTime, 3);
    EXPECT_EQ(ClientErrorCode, 0);
}

TEST_F(HandlerTest, WaitZeroAppliesWhatIsQueuedAndReturnsAtOnceInOrOutOfABattle) {
    OpenLinked();
    for (int flags : {0, BattleShown}) {
        SCOPED_TRACE(flags);
        window->ScreenFlags = flags;
        EXPECT_FALSE(view().HandleServerMessages(0));
        // Adding the flags gives each pass its own times, so a server time left over from the
        // first pass cannot satisfy the second.
        Tick(10 + flags);
        Tick(20 + flags);
        // False here means that nothing was awaited, not that something failed; the error code
        // checked at the end is still 0.
        EXPECT_FALSE(view().HandleServerMessages(0));
        EXPECT_EQ(window->ServerTime, 20 + flags);
        EXPECT_FALSE(Queued());
    }
    EXPECT_EQ(ClientErrorCode, 0);
}

TEST_F(HandlerTest, AHostErrorOutsideABattleEmptiesTheQueue) {
    OpenLinked();
    window->ScreenFlags = 0;
    Event(MsgServerError, 5);
    Tick(1);
    Int(MsgInitValue, 9);
    Tick(2);
    // A tick is queued, yet the wait fails, because the error drops everything behind it. The
    // value 9 is therefore never applied, and the host's 5 shows up as error code 0x1005.
    EXPECT_FALSE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(ClientErrorCode, 0x1005);
    EXPECT_FALSE(Queued());
    EXPECT_EQ(window->InitialValue, 0);
    EXPECT_EQ(probe->Count(MsgCloseBattle), 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(HandlerTest, AHostErrorInABattleClosesItAndGoesOn) {
    OpenLinked();
    Event(MsgServerError, 5);
    Int(MsgInitValue, 9);
    Tick(1);
    // The same error as above, but with the battle shown. The battle is told to close and the rest
    // of the batch is still applied, so the value 9 arrives and the awaited tick is found.
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(ClientErrorCode, 0x1005);
    EXPECT_EQ(probe->Count(MsgCloseBattle), 1);
    EXPECT_EQ(Posted(), (std::vector<Seen>{{MsgConnectionLost, 0, 0}}));
    EXPECT_EQ(window->InitialValue, 9);
}

TEST_F(HandlerTest, AScenarioOverAMapOnlyResetsTheHeroSaveTime) {
    OpenLinked();
    view().SetTerrainMap(FlatMap(40, 40));
    const CTerrainMap* map = view().TerrainMap();
    LastHeroSaveTime = 77;
    // No such map exists, so an attempt to load it would fail as in the next test. Success with
    // the same map pointer shows that the name is not used while a map is present.
    Text(MsgLoadScenario, 0, "nosuchmap.tvm");
    Tick(1);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(view().TerrainMap(), map);
    EXPECT_EQ(LastHeroSaveTime, 0);
    EXPECT_EQ(ClientErrorCode, 0);
}

TEST_F(HandlerTest, AScenarioThatDoesNotLoadGives4100) {
    OpenLinked();
    LastHeroSaveTime = 77;
    Text(MsgLoadScenario, 0, "nosuchmap.tvm");
    Tick(1);
    EXPECT_FALSE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(ClientErrorCode, 4100);
    EXPECT_EQ(view().TerrainMap(), nullptr);
    EXPECT_EQ(probe->Count(MsgCloseBattle), 1);
    // The save time is left alone when the load fails; the mark 77 would be 0 if the reset came
    // before the load.
    EXPECT_EQ(LastHeroSaveTime, 77);
}

TEST_F(HandlerTest, RevealingSetsBothSightBitsAndKeepsTheRest) {
    OpenLinked();
    // Before any terrain there is nothing to reveal.
    Event(MsgCheatNotice, 1);
    Tick(1);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(RevealMap, 0);

    view().SetTerrainMap(std::make_unique<CTerrainMap>(64, 64));
    std::vector<WORD>& tiles = view().TerrainMap()->tiles;
    // The factor is odd, so the low 16 bits differ for all 4096 tiles. Some tiles thus start with
    // one or both sight bits set and others with none, and the remaining bits vary too.
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i] = static_cast<WORD>((i * 2654435761u) & 0xFFFF);
    // A copy, because the notice changes the view's tiles in place and the reference above would
    // follow them.
    const std::vector<WORD> before = tiles;
    Event(MsgCheatNotice, 1);
    Tick(2);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(RevealMap, 1);
    ASSERT_EQ(tiles.size(), 4096u);
    // Tile 1, for example, starts as 0x79B1 and has to end as 0xF9B1: the two top bits are set and
    // the other fourteen are kept.
    for (size_t i = 0; i < tiles.size(); ++i)
        ASSERT_EQ(tiles[i], before[i] | 0xC000) << i;

    Event(MsgCheatNotice, 0);
    Event(MsgCheatNotice, 2);
    Event(MsgCheatNotice, 3);
    Tick(3);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(RevealMap, 0);
    EXPECT_EQ(Posted(), (std::vector<Seen>{{MsgServerMenu, 0, 0}}));
}

TEST_F(HandlerTest, CentringTakesIntegerHalvesUnlessTheMissionIsBeingEntered) {
    OpenLinked();
    view().SetTerrainMap(FlatMap(64, 64));
    ASSERT_EQ(view().viewWidth, 15);
    ASSERT_EQ(view().viewHeight, 15);
    Event(MsgSrvEvent171, 30, 31);
    Tick(1);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    // Half of 15 in integers is 7, so cell (30, 31) puts the corner at 30 - 7 = 23 and 31 - 7 =
    // 24. Origin and pending scroll are added, so it does not matter how much of the move has been
    // carried out already.
    EXPECT_EQ(view().originX + view().pendingScrollX, 23);
    EXPECT_EQ(view().originY + view().pendingScrollY, 24);
    EXPECT_EQ(MiniMap().Count(MsgViewChanged), 1);

    // Clears the first move, so that the zeros checked below can only mean that the second event
    // started no scroll.
    view().pendingScrollX = view().pendingScrollY = 0;
    window->MissionEntry = 1;
    Event(MsgSrvEvent171, 40, 40);
    Tick(2);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(view().pendingScrollX, 0);
    EXPECT_EQ(view().pendingScrollY, 0);
    EXPECT_EQ(MiniMap().Count(MsgViewChanged), 1);
}

TEST_F(HandlerTest, TheHostsNoticesBecomeGameCommands) {
    OpenLinked();
    auto* relay = new RelayProbe;
    window->RootControl->AddChild(relay);
    Signal(MsgSrvSignal131);
    Event(MsgSrvEvent132, 250);
    Event(MsgMissionResult, 1);
    Event(MsgMissionResult + 1, 1);
    // The first value, 6, becomes the parameter of the posted command; the second, 9, appears
    // nowhere in it.
    Event(MsgSrvEvent182, 6, 9);
    Text(MsgRelay, 0, "over the hills");
    Tick(1);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    // The commands are posted in the order in which the host's messages were read. The price of
    // 250 is not among them, since it goes to the controls and not into the queue.
    EXPECT_EQ(Posted(), (std::vector<Seen>{{MsgOpenShop, 0, 0},
                                           {MsgMissionEvent, 255, 0},
                                           {MsgServerMenu, 0, 0},
                                           {MsgMissionEvent, 6, 0}}));
    // The school's price only while the school is shown.
    EXPECT_EQ(probe->Count(MsgSchoolPrice), 0);
    EXPECT_EQ(relay->texts, std::vector<std::string>{"over the hills"});

    window->ScreenFlags = BattleSchoolOpen;
    Event(MsgSrvEvent132, 250);
    Tick(2);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    // An assertion that stops the test, because the next line reads the last recorded message and
    // needs one to be there.
    ASSERT_EQ(probe->Count(MsgSchoolPrice), 1);
    EXPECT_EQ(probe->seen.back(), (Seen{MsgSchoolPrice, 250, 0}));
}

TEST_F(HandlerTest, ShutdownAndTheHostsMissionSignalsActOnANetworkClientOnly) {
    OpenLinked();
    // In these three modes the host's shutdown and mission signals are read but change nothing: no
    // command is posted, no battle closes and the mission flag stays 0.
    for (int mode : {SessionHostAndPlay, SessionSinglePlayer, SessionDedicatedServer}) {
        SCOPED_TRACE(mode);
        SessionMode = mode;
        Signal(MsgServerShutdown);
        Signal(MsgSrvSignal183);
        Signal(MsgSrvSignal184);
        Tick(1);
        EXPECT_TRUE(view().HandleServerMessages(MsgTick));
        EXPECT_TRUE(Posted().empty());
        EXPECT_EQ(probe->Count(MsgCloseBattle), 0);
        EXPECT_EQ(window->ServerInMission, 0);
        // The awaited type still returns 1.
        Signal(MsgServerShutdown);
        Tick(2);
        EXPECT_TRUE(view().HandleServerMessages(MsgServerShutdown));
        // Takes the tick left behind by the wait for the shutdown, so that the next mode starts
        // with an empty queue.
        EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    }

    SessionMode = SessionClient;
    Signal(MsgSrvSignal183);
    Tick(3);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(window->ServerInMission, 1);
    EXPECT_EQ(Posted(), (std::vector<Seen>{{MsgMissionStarted, 0, 0}}));

    // The mission ends: the shop over the battle closes and leaves the root.
    window->ScreenFlags = BattleShown | BattleShopOpen;
    // The shop is added only if it is not already a child of the root, so that its removal by the
    // mission's end can be seen.
    if (window->ShopScreen->Parent() != window->RootControl)
        window->RootControl->AddChild(window->ShopScreen);
    Signal(MsgSrvSignal184);
    Tick(4);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(window->ServerInMission, 0);
    EXPECT_EQ(Panel(window->ShopScreen).Count(CMD_OK), 1);
    EXPECT_EQ(window->ShopScreen->Parent(), nullptr);
    EXPECT_EQ(probe->Count(MsgCloseBattle), 1);
    // Lists just the new command. The mission start checked earlier was taken by that call of
    // Posted, whereas the probe's counts go on adding up, from 1 here to 2 after the shutdown.
    EXPECT_EQ(Posted(), (std::vector<Seen>{{MsgMissionOver, 0, 0}}));

    // The shutdown ends the call whatever is awaited.
    Signal(MsgServerShutdown);
    Int(MsgInitValue, 3);
    Tick(5);
    // Returns true although 0 awaits nothing, unlike a plain call with 0. The value 3 behind the
    // shutdown is not applied, so the initial value stays 0.
    EXPECT_TRUE(view().HandleServerMessages(0));
    EXPECT_EQ(probe->Count(MsgCloseBattle), 2);
    EXPECT_EQ(Posted(), (std::vector<Seen>{{MsgConnectionLost, 0, 0}}));
    EXPECT_EQ(window->InitialValue, 0);
}

TEST_F(HandlerTest, EveryTypeTheHostSendsIsReadAndOthersArePassedOver) {
    OpenLinked();
    // In single player the shutdown and the mission signals are ignored, as the test before shows.
    // On a network client the shutdown would end the call before the other types were read.
    SessionMode = SessionSinglePlayer;
    // Walks the table of types itself, so a type added there is sent here without a change to the
    // test.
    for (const NetTypeEntry& entry : HostToClientTypes()) {
        // These end the call or need a map of their own.
        if (entry.type == MsgLoadScenario || entry.type == MsgServerError ||
            entry.type == MsgTick)
            continue;
        CNetMessage& m = PrototypeOf(entry.cls);
        // The message object is obtained by reference and used again for each type of its class,
        // so the values of an earlier entry are cleared first. The type is set after that, so
        // clearing cannot wipe it.
        m.Clear();
        m.type = entry.type;
        // Player ids are checked on arrival.
        if (entry.type == MsgPlayerInfo)
            static_cast<CMsgText&>(m).value = 2;
        if (entry.type == MsgPlayerLeft)
            static_cast<CMsgEvent&>(m).value1 = 2;
        Send(m);
    }
    // Types with a message class that the client has no reaction for.
    Event(101, 1, 2);
    Event(172, 1, 2);
    Signal(191);
    Tick(1);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(window->ServerTime, 1);
    EXPECT_TRUE(ClientDriver().IsConnected());
    EXPECT_EQ(ClientErrorCode, 0);
}

TEST_F(HandlerTest, OnlyTheLocalLinkLeftGivesUpAtOnce) {
    OpenLinked();
    int waits = 0;
    SetClientPollWait([&](DWORD) { ++waits; });
    EXPECT_FALSE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(ClientErrorCode, 4105);
    // With just the local link, waiting could bring nothing new, so the call must give up with
    // 4105 before its first wait.
    EXPECT_EQ(waits, 0);
}

TEST_F(HandlerTest, AHostElsewhereIsAwaitedWithinTheLimit) {
    Open();
    CBufferManager& connection = ConnectRemote();
    const ULONGLONG start = now;
    int waits = 0;
    // 15,000 ms still waits; the poll after that gives up.
    SetClientPollWait([&](DWORD ms) {
        EXPECT_LE(ms, 10u);
        ++waits;
        // Moves the test's clock by hand: the first wait ends exactly at 15,000 ms and the second
        // 1 ms later. Two waits in all show that the limit itself still counts as in time.
        now = start + (waits == 1 ? 15000 : 15001);
    });
    EXPECT_FALSE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(ClientErrorCode, 4105);

    // A tick that comes while waiting ends the wait.
    ClientErrorCode = 0;
    waits = 0;
    // Sets the clock back and leaves it there, so the limit cannot end this second wait; only the
    // tick delivered on the third poll can.
    now = start;
    SetClientPollWait([&](DWORD) {
        if (++waits == 3)
            nettest::Deliver(connection, nettest::Tick(42), 1);
    });
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(window->ServerTime, 42);
    EXPECT_EQ(ClientErrorCode, 0);
}

TEST_F(HandlerTest, AHostThatDropsDuringTheWaitIsGivenUp) {
    Open();
    ConnectRemote();
    int waits = 0;
    SetClientPollWait([&](DWORD) {
        // The clock is not moved in this test, so giving up after the third poll comes from the
        // dropped connection and not from the time limit. Both cases report 4105.
        if (++waits == 3)
            remote.active = false;
    });
    EXPECT_FALSE(view().HandleServerMessages(MsgTick));
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(ClientErrorCode, 4105);
}

TEST_F(HandlerTest, TheDriversWaitWakesOnInputFromAnotherThread) {
    Open();
    CBufferManager& connection = ConnectRemote();
    // Delivers from a second thread after 20 ms. No poll wait is set in this test, so the driver's
    // own wait has to notice the input.
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        nettest::Deliver(connection, nettest::Tick(5), 1);
    });
    // The real clock: the wait ends with the input, long before the limit.
    platform::SetClockSource64(nullptr);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick));
    // The thread must be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the program. It also uses the connection by reference.
    sender.join();
    EXPECT_EQ(window->ServerTime, 5);
    // With nothing queued the driver's wait runs out.
    EXPECT_FALSE(ClientDriver().WaitForInput(1));
}

} // namespace
} // namespace battle_test
