// Orders from clients: each order message is delivered over a recorded connection to the
// host's driver, which names its sender, and handed to the host's side of orders on a world
// with a real AI controller. What the units' AI states show is what the controller was told.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/orders/unitorders.h"
#include "net/hldriver.h"
#include "net/netmsg.h"
#include "tests/ai/aifixture.h"
#include "tests/net/nettest.h"
#include "world/lists/itemlist.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/spell.h"

namespace {

// Red (player 1) and blue (player 2) each on a connection of the host's driver; red's wolves
// at (10, 10) and (11, 10) in one group, blue's wolf at (20, 20).
struct OrderScene : ai_test::AiWorld {
    OrderScene() {
        // The driver needs its transport before the first connection is accepted and Update is
        // called.
        driver.SetLlDriver(&transport);
        for (Player* p : {red, blue}) {
            // Gives each player a different number, 0x20001 for red and 0x30002 for blue.
            CBufferManager* c = transport.Accept(0x10000u * (p->id + 1) | p->id);
            driver.Update();
            // This ties a connection to a player. Orders carry no sender of their own, so
            // ownership checks rest on it.
            c->SetPlayerId(p->id);
            connections.push_back(c);
        }
        orders.SetAi(ai.get());
        redGroup = &NewGroup(*red);
        wolf1 = &Make("Wolf", 10, 10, *red, redGroup);
        wolf2 = &Make("Wolf", 11, 10, *red, redGroup);
        blueWolf = &Make("Wolf", 20, 20, *blue);
    }

    // The order as the player's client sends it, through the driver to the host's side.
    void Send(Player& from, BYTE type, std::initializer_list<WORD> ids, WORD x = 0, WORD y = 0,
              WORD target = 0, WORD param = 0) {
        // The message holds the order's type, cell, target, parameter and units, but not who sent
        // it; from does no more than choose the connection.
        CMsgUnitOrder m;
        m.type = type;
        m.cellX = x;
        m.cellY = y;
        m.target = target;
        m.param = param;
        for (WORD id : ids)
            m.AddUnit(id);
        nettest::Bytes payload = nettest::Wire(m);
        nettest::Append(payload, nettest::Tick());
        // Connections stand in the order the constructor made them, red's first. Any player other
        // than red would go out on blue's.
        CBufferManager& c = *connections[from.id == red->id ? 0 : 1];
        ASSERT_EQ(nettest::Deliver(c, payload, 1), 1);
        // Handles everything that arrived before returning, so a test can look at the units
        // straight after Send.
        while (CNetMessage* got = driver.ReceiveMessage())
            orders.Dispatch(*got);
    }
    bool Posted(const std::string& line) const {
        // Matches a whole line, not a part of one. Lines pile up over the scene, so a text posted
        // by an earlier order still counts.
        return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
    }
    // A unit of red that knows every spell.
    Unit& Mage() {
        Unit& mage = Make("Shaman", 12, 12, *red, redGroup);
        mage.AddSpellbook();
        // Starts at 1 because 0 stands for no spell.
        for (int id = 1; id < kSpellCount; ++id)
            mage.spellbook->SetSpell(id, std::make_unique<Spell>(world, id));
        return mage;
    }
    // An item of the bag at the index: a scroll with the effect text, or a potion.
    Item& PutInBag(Unit& unit, const char* effect) {
        auto item = std::make_unique<Item>(world, effect ? "Scroll Fire" : "Potion Small Healing");
        if (effect)
            item->effects.Add(std::make_unique<Effect>(world, effect));
        // Taken before the pointer is moved into the bag. The position 10000 lies past the end, so
        // items line up in the order they were put in: the first at index 0, the next at 1.
        Item& made = *item;
        unit.bag->Insert(std::move(item), 10000);
        return made;
    }
    // Compares addresses, not types, so it finds this very item; -1 means it is no longer in the
    // bag.
    static int IndexOf(const ItemList& bag, const Item& item) {
        int i = 0;
        for (const Item* it = bag.Head(); it; it = bag.NextAfter(it), ++i) {
            if (it == &item)
                return i;
        }
        return -1;
    }

    // Declared ahead of the transport, which is built with a reference to it and so must be made
    // later and destroyed sooner.
    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    std::vector<CBufferManager*> connections;
    CUnitOrders orders{world};
    UnitGroup* redGroup = nullptr;
    Unit* wolf1 = nullptr;
    Unit* wolf2 = nullptr;
    Unit* blueWolf = nullptr;
};

} // namespace

// The first id decides about the whole order. If it isn't the sender's, nothing happens, not even
// for red's own wolf behind it.
TEST(UnitOrders, AForeignFirstIdGivesNoOrderEvenWhenLaterIdsAreOwn) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    // Counted beforehand, because a group formed and then left without orders would not show in
    // the wolves' states.
    const int groups = s.red->groups.Count();
    s.Send(*s.red, 22, {s.blueWolf->Id(), s.wolf1->Id()}, 15, 15);
    EXPECT_EQ(s.wolf1->orderCode, kAiHold) << "still as it was made";
    EXPECT_EQ(s.blueWolf->orderCode, kAiHold);
    EXPECT_EQ(s.red->groups.Count(), groups) << "no group formed";
    EXPECT_EQ(s.wolf1->Group(), s.redGroup);
    EXPECT_TRUE(
        s.Posted("Order error: Player 1 have no unit #" + std::to_string(s.blueWolf->Id())));

    // The sender is the connection's player: blue's connection can't order red's wolves.
    s.Send(*s.blue, 22, {s.wolf1->Id(), s.wolf2->Id()}, 15, 15);
    EXPECT_EQ(s.wolf1->orderCode, kAiHold);
}

TEST(UnitOrders, LaterIdsThatAreNotTheSendersAreSkipped) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    // Between red's two wolves stand a unit of blue's and an id that no unit has. Both are passed
    // over and the wolves still end up in one new group.
    s.Send(*s.red, 22, {s.wolf1->Id(), s.blueWolf->Id(), 999, s.wolf2->Id()}, 15, 15);
    EXPECT_EQ(s.wolf1->orderCode, kAiMove);
    EXPECT_EQ(s.wolf2->orderCode, kAiMove);
    EXPECT_EQ(s.blueWolf->orderCode, kAiHold);
    EXPECT_EQ(s.blueWolf->Owner(), s.blue);
    EXPECT_NE(s.wolf1->Group(), s.redGroup) << "a new group";
    EXPECT_EQ(s.wolf1->Group(), s.wolf2->Group());
    EXPECT_EQ(s.wolf1->Group()->Owner(), s.red);
    EXPECT_TRUE(s.Posted("Order error: Player 1 have no unit #999"));
}

TEST(UnitOrders, EachOrderTypeReachesItsEntryPoint) {
    // Pairs an order type with the state and the group mode it should lead to. Types 22 and 28
    // agree in both, so the console line checked at the end of the loop is what tells them apart.
    struct Case {
        BYTE type;
        int state;
        int mode;
    } cases[] = {
        {20, kAiRetreat, kGroupEachAlone},   {22, kAiMove, kGroupMarch},
        {23, kAiHold, kGroupKeepTogether},   {24, kAiStand, kGroupHoldAndFight},
        {26, kAiMove, kGroupMarchAndEngage}, {28, kAiMove, kGroupMarch},
        {29, kAiPatrol, kGroupEachAlone},
    };
    for (const Case& c : cases) {
        // A fresh scene for each type, or the line posted for type 28 would still be found when
        // type 29 is checked.
        OrderScene s;
        ASSERT_TRUE(s.loaded);
        s.Send(*s.red, c.type, {s.wolf1->Id()}, 16, 17);
        EXPECT_EQ(s.wolf1->orderCode, c.state) << int{c.type};
        EXPECT_EQ(s.wolf1->Group()->ai->groupMode, c.mode) << int{c.type};
        EXPECT_EQ(s.Posted("defend location comes"), c.type == 28);
    }
}

TEST(UnitOrders, ATargetThatIsNeitherUnitNorBuildingFormsTheGroupAndOrdersNothing) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    // The group is formed before the target is looked up, so an unknown target leaves the wolves
    // regrouped but still holding.
    s.Send(*s.red, 25, {s.wolf1->Id(), s.wolf2->Id()}, 0, 0, 999);
    EXPECT_NE(s.wolf1->Group(), s.redGroup);
    EXPECT_EQ(s.wolf1->Group(), s.wolf2->Group());
    EXPECT_EQ(s.wolf1->orderCode, kAiHold);
    EXPECT_EQ(s.wolf2->orderCode, kAiHold);

    s.Send(*s.red, 25, {s.wolf1->Id()}, 0, 0, s.blueWolf->Id());
    EXPECT_EQ(s.wolf1->orderCode, kAiAttack);
    EXPECT_EQ(s.wolf1->ai->taskTarget.Get(), s.blueWolf);
}

TEST(UnitOrders, UnitsAttackABuildingButGuardOnlyUnits) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    auto made = std::make_unique<Building>(s.world, CLocation(25, 12, s.map), s.blue);
    // The reference is taken before the building list receives the pointer; the attack's target is
    // compared with it below.
    Building& tower = *made;
    const WORD id = s.world.Buildings().AddWithNewId(std::move(made));
    // Unit and building ids travel in the same target field, and type 25 accepts either, while
    // type 27 takes a unit alone.
    s.Send(*s.red, 25, {s.wolf1->Id()}, 0, 0, id);
    EXPECT_EQ(s.wolf1->orderCode, kAiAttack);
    EXPECT_EQ(s.wolf1->ai->taskTarget.Get(), &tower);
    s.Send(*s.red, 27, {s.wolf2->Id()}, 0, 0, id);
    EXPECT_EQ(s.wolf2->orderCode, kAiHold) << "a building is not guarded";
    s.Send(*s.red, 27, {s.wolf2->Id()}, 0, 0, s.wolf1->Id());
    EXPECT_EQ(s.wolf2->orderCode, kAiGuard);
}

TEST(UnitOrders, SpellNumbersAreTranslatedBeforeTheyAreSelected) {
    // n: the spell-book index the client's number stands for (0: none).
    const int table[] = {0, 1, 2, 3,  4,  5,  23, 24, 16, 15, 14, 13, 12, 6,
                         7, 8, 9, 10, 25, 26, 22, 21, 20, 19, 18, 0,  0};
    // Runs through 0 to 26. For example the client's 6 stands for index 23 and its 13 for 6, while
    // 0, 25 and 26 stand for no spell.
    for (int n = 0; n < static_cast<int>(std::size(table)); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(TranslateOrderSpell(n), table[n]);
        // A new scene for each number, so that a cast ordered for the number before can't pass for
        // this one's.
        OrderScene s;
        ASSERT_TRUE(s.loaded);
        Unit& mage = s.Mage();
        s.Send(*s.red, 30, {mage.Id()}, 0, 0, s.blueWolf->Id(), static_cast<WORD>(n));
        if (table[n] == 0) {
            EXPECT_EQ(mage.orderCode, kAiStand) << "no spell selected: the caster stands";
        } else {
            EXPECT_EQ(mage.orderCode, kAiCastOnUnit);
            ASSERT_NE(mage.ai->castSpell.Get(), nullptr);
            EXPECT_EQ(mage.ai->castSpell->spellId, table[n]);
            EXPECT_EQ(mage.ai->castTarget.Get(), s.blueWolf);
        }
        // Holds with or without a spell: the selection is a passing step of the order and is
        // cleared once the AI has its own hold on the spell.
        EXPECT_EQ(mage.selectedSpell.Get(), nullptr);
    }
    // Numbers past the table's end or below 0 must give 0, not read outside it.
    EXPECT_EQ(TranslateOrderSpell(255), 0);
    EXPECT_EQ(TranslateOrderSpell(-1), 0);
}

TEST(UnitOrders, ACastAtACellNeedsASpellCastAtAPlace) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    Unit& mage = s.Mage();
    s.Send(*s.red, 31, {mage.Id()}, 18, 19, 0, 1); // fire_arrow: aimed at units
    EXPECT_EQ(mage.orderCode, kAiHold) << "no order";
    EXPECT_EQ(mage.selectedSpell.Get(), nullptr);
    // The spell is right here and the cell is wrong: x 3 lies off the map, and the order is
    // dropped as a whole.
    s.Send(*s.red, 31, {mage.Id()}, 3, 19, 0, 2); // fire_ball at a cell off the map
    EXPECT_EQ(mage.orderCode, kAiHold);
    s.Send(*s.red, 31, {mage.Id()}, 18, 19, 0, 2); // fire_ball
    EXPECT_EQ(mage.orderCode, kAiCastAtCell);
    EXPECT_EQ(mage.ai->castX, 18);
    EXPECT_EQ(mage.ai->castY, 19);
    EXPECT_EQ(mage.ai->castSpell->spellId, kSpellFireBall);
}

TEST(UnitOrders, ScrollsAreReadFromTheirIndexOrStayThere) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    Unit& u = *s.wolf1;
    // The bag now holds the potion at 0, the tonic at 1, the fire ball scroll at 2 and the fire
    // arrow scroll at 3. Orders 37 and 38 name a scroll by this index in param.
    Item& potion = s.PutInBag(u, nullptr);
    Item& tonic = s.PutInBag(u, "tohit=5");
    Item& ball = s.PutInBag(u, "castSpell=fire_ball:30");
    Item& arrow = s.PutInBag(u, "castSpell=fire_arrow:20");
    const int count = u.bag->Count();

    s.Send(*s.red, 38, {u.Id()}, 18, 19, 0, 1); // the first effect casts nothing
    EXPECT_EQ(OrderScene::IndexOf(*u.bag, tonic), 1) << "back at its index";
    EXPECT_EQ(u.orderCode, kAiHold);
    s.Send(*s.red, 38, {u.Id()}, 18, 19, 0, 3); // a spell aimed at units, at a cell
    EXPECT_EQ(OrderScene::IndexOf(*u.bag, arrow), 3);
    EXPECT_EQ(u.ScrollInUse(), nullptr);
    s.Send(*s.red, 38, {u.Id()}, 18, 19, 0, 500); // no item there
    EXPECT_EQ(u.bag->Count(), count);
    EXPECT_EQ(u.orderCode, kAiHold);

    // The scroll leaves the bag while it is in use, so the count drops by one and the fire arrow
    // scroll moves from index 3 to 2.
    s.Send(*s.red, 38, {u.Id()}, 18, 19, 0, 2);
    EXPECT_EQ(u.ScrollInUse(), &ball);
    EXPECT_EQ(u.bag->Count(), count - 1);
    EXPECT_EQ(u.orderCode, kAiCastAtCell);
    ASSERT_NE(u.ai->castSpell.Get(), nullptr);
    EXPECT_EQ(u.ai->castSpell->spellId, kSpellFireBall);
    EXPECT_EQ(OrderScene::IndexOf(*u.bag, potion), 0);

    // While that cast is under way another scroll stays in the bag; nothing leaks.
    u.actionCode = kActionCastAtCell;
    // Together with the action code this makes the cast look under way, which keeps the next
    // scroll from replacing the one in use.
    u.ready = 0;
    s.Send(*s.red, 37, {u.Id()}, 0, 0, s.blueWolf->Id(), 2);
    EXPECT_EQ(u.ScrollInUse(), &ball);
    EXPECT_EQ(OrderScene::IndexOf(*u.bag, arrow), 2);

    // Once it is over, the first scroll goes back to the bag and the second is read.
    u.ready = 1;
    u.actionCode = kActionIdle;
    // The same order as before now goes through. One scroll returns and another leaves, so the
    // count stays one below the start.
    s.Send(*s.red, 37, {u.Id()}, 0, 0, s.blueWolf->Id(), 2);
    EXPECT_EQ(u.ScrollInUse(), &arrow);
    EXPECT_EQ(u.orderCode, kAiCastOnUnit);
    EXPECT_EQ(u.ai->castTarget.Get(), s.blueWolf);
    EXPECT_EQ(u.bag->Count(), count - 1);
}

TEST(UnitOrders, APickUpNeedsASackAndItsSlotIsBounded) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    s.Send(*s.red, 33, {s.wolf1->Id()}, 5, 7, 3);
    EXPECT_TRUE(s.Posted("Sack not found at 5,7"));
    // Kept to a byte, 300 would be reported as 44.
    s.Send(*s.red, 33, {s.wolf1->Id()}, 300, 7, 3);
    EXPECT_TRUE(s.Posted("Sack not found at 300,7")) << "the whole 16-bit field";
    EXPECT_EQ(s.wolf1->orderCode, kAiHold);

    std::unique_ptr<ItemList> loot;
    s.world.Sacks().DropAt(CLocation(14, 12, s.map), loot, 20);
    // For this order the target field carries the bag slot. 60000 is cut to 10000, while the 2
    // sent below is kept as it is.
    s.Send(*s.red, 33, {s.wolf1->Id()}, 14, 12, 60000);
    EXPECT_EQ(s.wolf1->orderCode, kAiPickUp);
    EXPECT_EQ(s.wolf1->ai->taskCell, PackCell(14, 12));
    EXPECT_EQ(s.wolf1->bag->insertPosition, 10000);
    s.Send(*s.red, 33, {s.wolf1->Id()}, 14, 12, 2);
    EXPECT_EQ(s.wolf1->bag->insertPosition, 2);
}

TEST(UnitOrders, EnteringABuildingNamesItById) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    s.Send(*s.red, 36, {s.wolf1->Id()}, 0, 0, 4321);
    EXPECT_TRUE(s.Posted("No building #4321"));
    EXPECT_EQ(s.wolf1->orderCode, kAiHold);
    auto made = std::make_unique<Building>(s.world, CLocation(25, 12, s.map), s.blue);
    const WORD id = s.world.Buildings().AddWithNewId(std::move(made));
    // The building is blue's and red's wolf may still enter: the order asks for an existing id,
    // not for ownership.
    s.Send(*s.red, 36, {s.wolf1->Id()}, 0, 0, id);
    EXPECT_EQ(s.wolf1->orderCode, kAiEnterBuilding);
}

TEST(UnitOrders, DeadUnitsAndHostsWithoutAnAIAreLeftAlone) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    s.wolf2->orderCode = kAiDead;
    // Lines are counted because a dead unit must be skipped without any message, unlike an id that
    // isn't the sender's.
    const size_t lines = s.console.lines.size();
    s.Send(*s.red, 22, {s.wolf1->Id(), s.wolf2->Id()}, 15, 15);
    EXPECT_EQ(s.wolf1->orderCode, kAiMove);
    EXPECT_EQ(s.wolf2->orderCode, kAiDead);
    EXPECT_EQ(s.console.lines.size(), lines) << "no line for a dead unit";

    // Without a controller the order is dropped: type 24 would have made the wolf stand, but it
    // keeps the move from before.
    s.orders.SetAi(nullptr);
    s.Send(*s.red, 24, {s.wolf1->Id()});
    EXPECT_EQ(s.wolf1->orderCode, kAiMove);
    EXPECT_EQ(s.orders.FindPlayer(7), nullptr);
    EXPECT_TRUE(s.Posted("Order error: no such Player 7"));
}

TEST(UnitOrders, UnitsMadeAfterALookUpAreFoundByTheirNewIds) {
    OrderScene s;
    ASSERT_TRUE(s.loaded);
    // This look-up comes before the new wolf exists, so anything remembered from it would lack the
    // newcomer.
    EXPECT_EQ(s.orders.FindOwnUnit(s.red->id, s.wolf1->Id()), s.wolf1);
    Unit& late = s.Make("Wolf", 14, 14, *s.red);
    EXPECT_EQ(s.orders.FindOwnUnit(s.red->id, late.Id()), &late);
    EXPECT_EQ(s.orders.FindOwnUnit(s.blue->id, late.Id()), nullptr) << "another's unit";
    // Copied now, since late refers to a deleted unit once red has removed it.
    const WORD id = late.Id();
    // Off the map first, so that the map holds no pointer to the unit when its owner deletes it.
    s.map->RemoveUnit(late);
    s.red->RemoveUnit(late); // deleted; its id is not given back here
    EXPECT_EQ(s.orders.FindOwnUnit(s.red->id, id), nullptr);
}
