// Item moves between a unit's body, its bag, the ground and the shop's basket, row by row:
// every source and destination code with and without a shop, slots out of range, a two-handed
// weapon and stacks. The items of the unit, of the ground and of the shop are counted before
// and after each row: no move loses or doubles one.
#include <gtest/gtest.h>

#include "tests/host/requestfixture.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/objects/building.h"
#include "world/objects/equipment.h"
#include "world/objects/itemmaking.h"
#include "world/objects/sack.h"

using namespace host_test;

namespace {

int Pieces(ItemList* list) {
    int n = 0;
    if (list) {
        ItemList::Iter it;
        for (Item* item = it.First(*list); item; item = it.Next())
            n += item->count;
    }
    return n;
}

class ItemMoveTest : public RequestTest {
protected:
    // The hero with an axe in hand, a shield, gauntlets, and in its bag five potions and a
    // two-handed sword.
    void Equip() {
        World& w = world();
        ASSERT_EQ(hero->PutOn(std::make_unique<Weapon>(w, "Axe")), nullptr);
        ASSERT_EQ(hero->PutOn(std::make_unique<Shield>(w, "Iron Round Shield")), nullptr);
        auto gauntlets = std::make_unique<Armor>(w, "Iron Gauntlets");
        gloveSlot = gauntlets->bodyPart;
        ASSERT_EQ(hero->PutOn(std::move(gauntlets)), nullptr);
        std::unique_ptr<Item> potions = FindItem(w, "Potion Medium Healing");
        ASSERT_NE(potions, nullptr);
        potions->count = 5;
        hero->Bag().Add(std::move(potions));
        hero->Bag().Add(std::make_unique<Weapon>(w, "Two Handed Sword"));
        console.lines.clear();
    }

    struct Count {
        int unit = 0, ground = 0, shop = 0;
        int Total() const { return unit + ground + shop; }
    };
    Count Counted() {
        Count c;
        c.unit = Pieces(hero->bag.get()) + (hero->weapon ? hero->weapon->count : 0) +
                 (hero->shield ? hero->shield->count : 0);
        for (int part = 3; part <= 12; ++part)
            if (auto* slot = hero->WornSlot(part); slot && *slot)
                c.unit += (*slot)->count;
        SackList::Iter it;
        for (Sack* s = it.First(world().Sacks()); s; s = it.Next())
            c.ground += Pieces(s->contents.get());
        if (CMultiShopInstance* in = host->CampaignShop()->Trade().FindInstance(*hero))
            c.shop = Pieces(&in->Basket());
        return c;
    }

    void Move(int from, int fromIndex, int to, int toIndex, int count) {
        CMsgFixed10 m;
        m.type = MsgClientBlock34;
        m.unitId = hero->Id();
        m.source = static_cast<BYTE>(from);
        m.dest = static_cast<BYTE>(to);
        m.param1 = static_cast<WORD>(fromIndex);
        m.param2 = static_cast<WORD>(toIndex);
        m.param3 = static_cast<BYTE>(count);
        Send(Client(), m);
    }

    int gloveSlot = 0;
};

} // namespace

TEST_F(ItemMoveTest, NoRowLosesOrDoublesAnItem) {
    struct Row {
        const char* what;
        bool shop;  // the hero is a customer of the campaign's shop
        int from, fromIndex, to, toIndex, count;
        int unitChange, groundChange, shopChange;
        int used = 0; // a potion put on is drunk
    };
    const WORD twoAway = 22 | 22 << 8;
    const WORD threeAway = 23 | 20 << 8;
    const Row rows[] = {
        {"two potions from the bag to the ground", false, 2, 0, 3, twoAway, 2, -2, 2, 0},
        {"a drop three cells away lands on the own cell", false, 2, 0, 3, threeAway, 1, -1, 1, 0},
        {"more than the stack holds", false, 2, 0, 3, 0, 9, 0, 0, 0},
        {"no count", false, 2, 0, 2, 1, 0, 0, 0, 0},
        {"a bag index past the end", false, 2, 40, 2, 0, 1, 0, 0, 0},
        {"a negative bag index", false, 2, -1, 2, 0, 1, 0, 0, 0},
        {"into the basket without a shop", false, 2, 0, 4, 0, 1, 0, 0, 0},
        {"out of the basket without a shop", false, 4, 0, 2, 0, 1, 0, 0, 0},
        {"a destination code past 8", false, 2, 0, 9, 0, 1, 0, 0, 0},
        {"a destination code of 0", false, 2, 0, 0, 0, 1, 0, 0, 0},
        {"a source code of 0", false, 0, 0, 2, 0, 1, 0, 0, 0},
        {"a shelf into the bag", true, 5, 0, 2, 0, 1, 0, 0, 0},
        {"the bag onto a shelf", true, 2, 0, 6, 0, 1, 0, 0, 0},
        {"body slot 0", false, 1, -1, 2, 0, 1, 0, 0, 0},
        {"body slot 13", false, 1, 12, 2, 0, 1, 0, 0, 0},
        {"the shield into the bag", false, 1, 1, 2, 0, 1, 0, 0, 0},
        {"a potion into the basket", true, 2, 0, 4, 0, 1, -1, 0, 1},
        {"back from the basket", true, 4, 0, 2, 0, 1, 1, 0, -1},
        {"the basket to the ground", true, 4, 0, 3, 0, 1, 0, 1, -1},
        {"the sword from the bag to the body", false, 2, 1, 1, 0, 1, 0, 0, 0},
        {"a potion onto the body is drunk", false, 2, 0, 1, 0, 1, -1, 0, 0, 1},
        {"the ground into the bag waits for the unit", false, 3, 0, 2, 0, 1, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (host)
            EndGame();
        Start();
        Equip();
        Shop& shop = *host->CampaignShop();
        if (row.shop) {
            ASSERT_TRUE(shop.Enter(*hero));
            if (row.from == 4) // something of the hero's own in the basket first
                Move(2, 0, 4, 0, 1);
        } else {
            host->campaignShop = 0;
        }
        const Count before = Counted();
        Move(row.from, row.fromIndex, row.to, row.toIndex, row.count);
        const Count after = Counted();
        EXPECT_EQ(after.Total(), before.Total() - row.used);
        EXPECT_EQ(after.unit - before.unit, row.unitChange);
        EXPECT_EQ(after.ground - before.ground, row.groundChange);
        EXPECT_EQ(after.shop - before.shop, row.shopChange);
    }
}

TEST_F(ItemMoveTest, TheGroundDropLandsWhereAimedOrOnTheUnitsCell) {
    Start();
    Equip();
    Move(2, 0, 3, 22 | 18 << 8, 1);
    EXPECT_NE(world().Sacks().SackAtCell(22 | 18 << 8), nullptr);
    Move(2, 0, 3, 17 | 20 << 8, 1);
    EXPECT_EQ(world().Sacks().SackAtCell(17 | 20 << 8), nullptr);
    Sack* own = world().Sacks().SackAtCell(20 | 20 << 8);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Pieces(own->contents.get()), 1);
}

TEST_F(ItemMoveTest, APickUpFromTheGroundSendsNothingAtOnce) {
    Start();
    Equip();
    Move(2, 0, 3, 0, 2);
    Received(kClient);
    const int bag = Pieces(hero->bag.get());
    Move(3, 0, 2, 0, 2);
    EXPECT_TRUE(Received(kClient).empty());
    EXPECT_EQ(Pieces(hero->bag.get()), bag);
    EXPECT_EQ(hero->orderCode, kAiPickUp);

    // No sack there: said on the console, no order.
    hero->orderCode = kAiHold;
    world().Sacks().Clear();
    Move(3, 0, 2, 0, 1);
    EXPECT_TRUE(Posted("Invalid pickup order - no sack there."));
    EXPECT_EQ(hero->orderCode, kAiHold);
}

TEST_F(ItemMoveTest, ATwoHandedWeaponPutsTheShieldAndTheOldWeaponIntoTheBag) {
    Start();
    Equip();
    const Count before = Counted();
    const WORD axe = hero->weapon->typeId;
    const WORD shield = hero->shield->typeId;
    const int sword = 1; // the second stack of the bag
    Move(2, sword, 1, 0, 1);
    ASSERT_NE(hero->weapon, nullptr);
    EXPECT_NE(hero->weapon->typeId, axe);
    EXPECT_EQ(hero->shield, nullptr);
    EXPECT_EQ(Counted().unit, before.unit);
    EXPECT_NE(hero->bag->FindByType(axe), nullptr);
    EXPECT_NE(hero->bag->FindByType(shield), nullptr);
}

TEST_F(ItemMoveTest, ArmourComesOffOnlyAHumanoid) {
    Start();
    Equip();
    // Off a humanoid: the gauntlets into the bag.
    Move(1, gloveSlot - 1, 2, 0, 1);
    EXPECT_EQ(*hero->WornSlot(gloveSlot), nullptr);

    // A unit that is not a humanoid has no body slots past the shield.
    Unit& beast = AddUnit(*player, 70, 30, 30);
    CMsgFixed10 m;
    m.type = MsgClientBlock34;
    m.unitId = beast.Id();
    m.source = 1;
    m.dest = 2;
    m.param1 = 4;
    Send(Client(), m);
    EXPECT_TRUE(Posted("Error - Trying to takeoff armor from non humanoid"));
}
