// The client's orders carried out by the host: what the battle view's senders write goes over
// a connection of the host's driver to the host's side of orders, on a world with a real AI
// controller. The client's display objects stand for the world's units under the same ids.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/quickitembar.h"
#include "host/orders/unitorders.h"
#include "net/hldriver.h"
#include "net/netmsg.h"
#include "tests/ai/aifixture.h"
#include "tests/battle/clientfixture.h"
#include "tests/net/nettest.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/map/location.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/spell.h"

namespace battle_test {
namespace {

class HostOrdersTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_TRUE(scene.loaded);
        Open("", true);
        view().SetPlayer(1, std::make_unique<CPlayer>(1, 3));
        view().SetPlayer(2, std::make_unique<CPlayer>(2, 4));
        view().SetOwnPlayer(1);
        ConnectRemote();
        hostDriver.SetLlDriver(&transport);
        red = transport.Accept(0x10000u * (scene.red->id + 1) | scene.red->id);
        hostDriver.Update();
        red->SetPlayerId(scene.red->id);
        orders.SetAi(scene.ai.get());
        UnitGroup& group = scene.NewGroup(*scene.red);
        wolf1 = &scene.Make("Wolf", 10, 10, *scene.red, &group);
        wolf2 = &scene.Make("Wolf", 11, 10, *scene.red, &group);
        blueWolf = &scene.Make("Wolf", 20, 20, *scene.blue);
        for (Unit* u : {wolf1, wolf2, blueWolf})
            Mirror(*u);
    }
    // The client's display object of the world's unit, owned alike.
    StubObject& Mirror(const Unit& u) {
        StubObject& o = Add(u.Id());
        o.owner = u.Owner() == scene.red ? 1 : 2;
        o.hitPoints = 5;
        return o;
    }
    void Select(std::initializer_list<const Unit*> units) {
        view().Objects().ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
            bool on = false;
            for (const Unit* u : units)
                on = on || u->Id() == id;
            o->SetSelected(on ? 1 : 0);
        });
        view().CountPlayerObjects();
    }
    // Every packet the client sent arrives on red's connection of the host's driver; the host's
    // side of orders gets each message. The number of orders among them.
    int Carry() {
        int count = 0;
        for (const std::vector<BYTE>& packet : remote.sent) {
            EXPECT_EQ(nettest::Deliver(*red, nettest::Bytes(packet.begin(), packet.end()), 1), 1);
            while (CNetMessage* got = hostDriver.ReceiveMessage()) {
                count += CUnitOrders::IsOrder(*got);
                orders.Dispatch(*got);
            }
        }
        remote.sent.clear();
        return count;
    }
    // A unit of red that knows every spell, and the client's copy of it.
    Unit& Mage() {
        Unit& mage = scene.Make("Shaman", 12, 12, *scene.red);
        mage.AddSpellbook();
        for (int id = 1; id < kSpellCount; ++id)
            mage.spellbook->SetSpell(id, std::make_unique<Spell>(scene.world, id));
        Mirror(mage);
        return mage;
    }

    ai_test::AiWorld scene;
    CHLDriver hostDriver{1};
    nettest::FakeTransport transport{hostDriver};
    CBufferManager* red = nullptr;
    CUnitOrders orders{scene.world};
    Unit* wolf1 = nullptr;
    Unit* wolf2 = nullptr;
    Unit* blueWolf = nullptr;
};

TEST_F(HostOrdersTest, EachSenderReachesTheHostsOrderOfTheSelectedUnits) {
    struct Case {
        const char* what;
        std::function<void(CBattleView&)> send;
        int state;
    };
    const std::vector<Case> cases = {
        {"move", [](CBattleView& v) { v.SendOrderAtCell(15, 16); }, kAiMove},
        {"group action", [](CBattleView& v) { v.SendOrder20(); }, kAiRetreat},
        {"stop", [](CBattleView& v) { v.SendOrder24(); }, kAiStand},
        {"swarm", [](CBattleView& v) { v.SendOrderToCell26(15, 16); }, kAiMove},
        {"patrol", [](CBattleView& v) { v.SendOrderToCell29(15, 16); }, kAiPatrol},
        {"attack", [this](CBattleView& v) { v.SendOrderTarget(blueWolf->Id()); }, kAiAttack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select({wolf1, wolf2});
        c.send(view());
        EXPECT_EQ(Carry(), 1);
        EXPECT_EQ(wolf1->orderCode, c.state);
        EXPECT_EQ(wolf2->orderCode, c.state);
        // Both in one new group of red's.
        EXPECT_EQ(wolf1->Group(), wolf2->Group());
        EXPECT_EQ(wolf1->Group()->Owner(), scene.red);
        EXPECT_EQ(blueWolf->orderCode, kAiHold);
    }
    EXPECT_EQ(wolf1->ai->taskTarget.Get(), blueWolf);
}

TEST_F(HostOrdersTest, GuardAndHoldNameTheirUnits) {
    Select({wolf1});
    view().SendOrderOnUnit(wolf2->Id());
    EXPECT_EQ(Carry(), 1);
    EXPECT_EQ(wolf1->orderCode, kAiGuard);
    EXPECT_EQ(wolf2->orderCode, kAiHold);
    // Hold after a move: back to holding, the two together.
    Select({wolf1, wolf2});
    view().SendOrderAtCell(15, 16);
    view().SendOrder23();
    EXPECT_EQ(Carry(), 2);
    EXPECT_EQ(wolf1->orderCode, kAiHold);
    EXPECT_EQ(wolf1->Group()->ai->groupMode, kGroupKeepTogether);
}

TEST_F(HostOrdersTest, PickingUpAndEnteringNameTheSackAndTheBuilding) {
    std::unique_ptr<ItemList> loot;
    scene.world.Sacks().DropAt(CLocation(14, 12, scene.map), loot, 20);
    // The last selected unit's pick-up word is where its bag takes the sack's items.
    Select({wolf1});
    view().ObjectAt(wolf1->Id())->pickUpWord = 2;
    view().SendOrder33(14, 12);
    EXPECT_EQ(Carry(), 1);
    EXPECT_EQ(wolf1->orderCode, kAiPickUp);
    EXPECT_EQ(wolf1->ai->taskCell, PackCell(14, 12));
    EXPECT_EQ(wolf1->bag->insertPosition, 2);

    auto made = std::make_unique<Building>(scene.world, CLocation(25, 12, scene.map), scene.blue);
    const WORD tower = scene.world.Buildings().AddWithNewId(std::move(made));
    Select({wolf2});
    view().SendOrder36(tower);
    EXPECT_EQ(Carry(), 1);
    EXPECT_EQ(wolf2->orderCode, kAiEnterBuilding);
}

TEST_F(HostOrdersTest, AnOrderOfForeignUnitsChangesNothing) {
    // The client selected an enemy: the host takes no unit that is not the sender's.
    Select({blueWolf});
    view().SendOrderAtCell(15, 16);
    EXPECT_EQ(Carry(), 1);
    EXPECT_EQ(blueWolf->orderCode, kAiHold);
    // Nothing selected: an order with no ids, which orders nobody.
    Select({});
    view().SendOrderAtCell(15, 16);
    EXPECT_EQ(Carry(), 1);
    EXPECT_EQ(wolf1->orderCode, kAiHold);
}

TEST_F(HostOrdersTest, CastsCarryTheSpellNumberOrTheChosenItem) {
    Unit& mage = Mage();
    Select({&mage});
    // Spell number 2 is the fire ball, cast at a cell.
    view().SendCastAtCell(18, 19, 2);
    EXPECT_EQ(Carry(), 1);
    EXPECT_EQ(mage.orderCode, kAiCastAtCell);
    ASSERT_NE(mage.ai->castSpell.Get(), nullptr);
    EXPECT_EQ(mage.ai->castSpell->spellId, kSpellFireBall);
    EXPECT_EQ(mage.ai->castX, 18);
    EXPECT_EQ(mage.ai->castY, 19);
    // Spell number 1, the fire arrow, at the enemy.
    view().SendCastOnUnit(blueWolf->Id(), 1);
    EXPECT_EQ(Carry(), 1);
    EXPECT_EQ(mage.orderCode, kAiCastOnUnit);
    EXPECT_EQ(mage.ai->castSpell->spellId, kSpellFireArrow);
    EXPECT_EQ(mage.ai->castTarget.Get(), blueWolf);

    // A scroll chosen on the quick-item bar: its index in the bag travels, and the host reads
    // that scroll.
    Select({wolf1});
    auto scroll = std::make_unique<Item>(scene.world, "Scroll Fire");
    scroll->effects.Add(std::make_unique<Effect>(scene.world, "castSpell=fire_ball:30"));
    Item& ball = *scroll;
    wolf1->bag->Insert(std::make_unique<Item>(scene.world, "Potion Small Healing"), 10000);
    wolf1->bag->Insert(std::move(scroll), 10000);
    CQuickItemBar* bar = FindQuickItemBar();
    ASSERT_NE(bar, nullptr);
    bar->itemSpell = kSpellFireBall - 1;
    bar->itemIndex = 1;
    view().SendCastAtCell(18, 19, kSpellFireBall);
    ASSERT_EQ(remote.sent.size(), 1u);
    EXPECT_EQ(remote.sent[0][0], 38);
    EXPECT_EQ(Carry(), 1);
    EXPECT_EQ(wolf1->ScrollInUse(), &ball);
    EXPECT_EQ(wolf1->orderCode, kAiCastAtCell);
    EXPECT_EQ(wolf1->ai->castSpell->spellId, kSpellFireBall);
}

} // namespace
} // namespace battle_test
