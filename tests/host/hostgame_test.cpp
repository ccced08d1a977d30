// The host as the game makes it: each mission's AI controller is the real one, reads the
// host's debug switches, and the clients' orders reach it through the host's dispatcher while
// it lives and nowhere once it has gone; types 34 and 35 are orders only with an order's
// sub-kind.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "ai/aicontroller.h"
#include "program/hostgame.h"
#include "tests/host/hostfixture.h"

using namespace host_test;

namespace {

class GameHostTest : public HostTest {
protected:
    CGameServer& MakeGameHost(int kind) {
        host = std::make_unique<CGameServer>(GameHostSetup(Parts(tables)));
        EXPECT_EQ(host->Init(kind), kHostOk);
        return *host;
    }

    // The order as the client of the player id sends it, handled by the host.
    void SendOrder(WORD playerId, BYTE type, std::initializer_list<WORD> ids, WORD x, WORD y) {
        CMsgUnitOrder m;
        m.type = type;
        m.cellX = x;
        m.cellY = y;
        for (WORD id : ids)
            m.AddUnit(id);
        nettest::Bytes payload = nettest::Wire(m);
        nettest::Append(payload, nettest::Tick());
        ASSERT_EQ(nettest::Deliver(*driver.FindConnection(playerId), payload, 1), 1);
        host->ProcessMessages();
    }

    // The texts of the chat lines the client was sent since the last call.
    std::vector<std::string> Chat(WORD playerId) {
        std::vector<std::string> texts;
        for (const nettest::Bytes& m : Received(playerId))
            if (m[0] == MsgChat)
                texts.emplace_back(notify_test::Decode<CMsgText>(m)->Text());
        return texts;
    }
};

} // namespace

TEST_F(GameHostTest, EachMissionGetsTheRealControllerWhichReadsTheHostsDebugSwitches) {
    CGameServer& h = MakeGameHost(kServerNetworkPlaying);
    loader.build = [&](CGameServer&) { AddClient(16); };
    ASSERT_EQ(h.StartMission("glade.tvm"), kHostOk);
    auto* controller = dynamic_cast<CAiController*>(h.Ai());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(world().Ai(), h.Ai());
    EXPECT_EQ(world().Map()->AiController(), h.Ai());
    EXPECT_TRUE(ai.turns.empty()) << "the fake maker is not used";

    controller->Turn(world().Players());
    EXPECT_TRUE(Chat(16).empty()) << "turn tracing is off";
    h.debugSwitches.words[0] = 1;
    controller->Turn(world().Players());
    const std::vector<std::string> lines = Chat(16);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Stats: last turn - ", 0), 0u) << lines[0];

    h.EndMission();
    EXPECT_EQ(h.Ai(), nullptr);
    EXPECT_EQ(world().Ai(), nullptr);
}

TEST_F(GameHostTest, OrdersReachTheControllerWhileItLivesAndNothingAfterwards) {
    CGameServer& h = MakeGameHost(kServerNetworkPlaying);
    Unit* unit = nullptr;
    loader.build = [&](CGameServer&) { unit = &AddUnit(AddClient(16), 40, 20, 20); };
    ASSERT_EQ(h.StartMission("glade.tvm"), kHostOk);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->orderCode, kAiHold);

    SendOrder(16, 22, {unit->Id()}, 30, 30); // move
    EXPECT_EQ(unit->orderCode, kAiMove);
    SendOrder(16, 24, {unit->Id()}, 0, 0); // stop
    EXPECT_EQ(unit->orderCode, kAiStand);

    // The client's human unit stays for the next mission; the controller has gone, and an
    // order now changes nothing (nor reads the deleted controller).
    h.EndMission();
    const int state = unit->orderCode;
    const size_t lines = console.lines.size();
    SendOrder(16, 22, {unit->Id()}, 30, 30);
    EXPECT_EQ(unit->orderCode, state);
    EXPECT_EQ(console.lines.size(), lines) << "the order is not even looked at";

    // The next mission's controller takes orders again.
    loader.build = nullptr;
    ASSERT_EQ(h.StartMission("glade.tvm"), kHostOk);
    SendOrder(16, 22, {unit->Id()}, 30, 30);
    EXPECT_EQ(unit->orderCode, kAiMove);
}

TEST_F(GameHostTest, Types34And35AreOrdersOnlyWithAnOrdersSubKind) {
    CGameServer& h = MakeGameHost(kServerNetworkPlaying);
    Unit* unit = nullptr;
    loader.build = [&](CGameServer&) { unit = &AddUnit(AddClient(16), 40, 20, 20); };
    ASSERT_EQ(h.StartMission("glade.tvm"), kHostOk);
    ASSERT_NE(unit, nullptr);
    for (BYTE type : {34, 35}) {
        UnitGroup* before = unit->Group();
        ASSERT_NE(before, nullptr);
        CMsgUnitOrder m;
        m.type = type;
        m.sender = 16;
        m.AddUnit(unit->Id());
        // Sub-kind 0: the client's other requests of these types, not an order.
        h.DispatchClientMessage(m);
        EXPECT_EQ(unit->Group(), before) << int{type};
        // An order's sub-kind: the unit's new group is formed and nothing further happens.
        m.subKind = 1;
        h.DispatchClientMessage(m);
        EXPECT_NE(unit->Group(), before) << int{type};
        EXPECT_EQ(unit->orderCode, kAiHold) << int{type};
    }
}
