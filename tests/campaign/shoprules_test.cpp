// The shop's rules that need no screen: the shelf each item goes back to (as the host's pages
// file it), the stable order of a shelf, the figures of a deal in the host's rounding, the
// price tags, and the table's five places.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "battle/clientitem.h"
#include "campaign/shop/shopitems.h"
#include "campaign/shop/shoprules.h"

namespace {

std::unique_ptr<CClientItem> Item(WORD code, LONG price, LONG count = 1, BYTE flags = 0,
                                  int kind = ShopKindFirstShelf) {
    auto item = std::make_unique<CClientItem>();
    item->type = code;
    item->count = count;
    item->flags = flags;
    item->containerKind = kind;
    item->properties = {1, BYTE(price), BYTE(price >> 8), BYTE(price >> 16), BYTE(price >> 24)};
    item->propertyCount = 1;
    item->propertyBytes = 5;
    return item;
}

} // namespace

// Every kind of armour goes back to shelf 0 (the host's first page), not only the kinds 2 and
// 6 to 12; weapons to 1, magic items to 2, the other items (magic or not) to 3.
TEST(ShopRules, EachItemGoesBackToTheShelfTheHostFilesItOn) {
    for (int kind = 2; kind <= 13; ++kind)
        EXPECT_EQ(ShopShelfOf(*Item(WORD(kind << 8 | 1), 10)), 0) << kind;
    EXPECT_EQ(ShopShelfOf(*Item(0x0101, 10)), 1);
    EXPECT_EQ(ShopShelfOf(*Item(0x0101, 10, 1, ShopItemMagic)), 2);
    EXPECT_EQ(ShopShelfOf(*Item(0x0801, 10, 1, ShopItemMagic)), 2);
    EXPECT_EQ(ShopShelfOf(*Item(0x0E01, 10)), 3);
    EXPECT_EQ(ShopShelfOf(*Item(0x0E01, 10, 1, ShopItemMagic)), 3);
}

// Fighters' items first, then by kind, weapons by group, then by price; items equal in all of
// these keep the host's order, however many there are.
TEST(ShopRules, TheShelfOrderIsStable) {
    CClientItems owned;
    std::vector<CClientItem*> items;
    for (int i = 0; i < 120; ++i) {
        owned.push_back(Item(0x0101, 10 * (i % 3), 1, ShopItemFighters));
        owned.back()->shopSourceSlot = i;
        items.push_back(owned.back().get());
    }
    owned.push_back(Item(0x0201, 5)); // no fighters' flag: last
    items.insert(items.begin(), owned.back().get());
    owned.push_back(Item(0x0113, 1, 1, ShopItemFighters)); // group 2 of the weapons
    items.push_back(owned.back().get());
    SortShelf(items);
    EXPECT_EQ(items.back()->type, 0x0201);
    for (size_t i = 1; i + 1 < items.size(); ++i) {
        const CClientItem& a = *items[i - 1];
        const CClientItem& b = *items[i];
        ASSERT_FALSE(ShopItemBefore(b, a)) << i;
        if (!ShopItemBefore(a, b) && a.type == b.type) {
            EXPECT_LT(a.shopSourceSlot, b.shopSourceSlot) << "equal items keep the host's order";
        }
    }
}

// The deal's figures: the shop's items cost price x count; the customer's bring half of price
// x count, the larger half, once per stack as the host pays; a purchase is allowed only when
// the money alone pays for it.
TEST(ShopRules, TheDealIsSummedAsTheHostSettlesIt) {
    struct Case {
        LONG money;
        std::vector<std::pair<LONG, LONG>> shop, own; // (price, count)
        LONG purchase, sale, balance;
        bool canBuy;
    };
    const Case cases[] = {
        {100, {{150, 1}}, {{200, 1}}, -150, 100, 50, false},
        {500, {}, {{3, 1}}, 0, 2, 502, false},
        {500, {}, {{1, 1}}, 0, 1, 501, false},
        {500, {}, {{3, 5}}, 0, 8, 508, false}, // (15 + 1) / 2, not 5 x 2
        {500, {{0, 1}}, {{0, 3}}, 0, 0, 500, false},
        {1000, {{400, 2}, {200, 1}}, {}, -1000, 0, 0, true},
        {INT_MAX, {}, {{INT_MAX, 255}}, 0, INT_MAX, INT_MAX, false},
        {0, {{INT_MAX, 255}}, {}, INT_MIN, 0, INT_MIN, false},
    };
    for (const Case& c : cases) {
        CClientItems owned;
        std::vector<const CClientItem*> table;
        for (const auto& [price, count] : c.shop) {
            owned.push_back(Item(0x0101, price, count));
            table.push_back(owned.back().get());
        }
        for (const auto& [price, count] : c.own) {
            owned.push_back(Item(0x0102, price, count, ShopItemOwned, ItemContainerBackpack));
            table.push_back(owned.back().get());
        }
        const ShopDeal deal = ComputeDeal(c.money, table);
        EXPECT_EQ(deal.purchase, c.purchase) << c.money;
        EXPECT_EQ(deal.sale, c.sale) << c.money;
        EXPECT_EQ(deal.balance, c.balance) << c.money;
        EXPECT_EQ(deal.CanBuy(), c.canBuy) << c.money;
    }
}

// One tag per number of digits up to seven; no tag for a price of 0 or below.
TEST(ShopRules, PriceTags) {
    const std::pair<LONG, int> cases[] = {{-5, 0},      {0, 0},      {1, 1},   {9, 1},
                                          {10, 2},      {99, 2},     {100, 3}, {999999, 6},
                                          {1000000, 7}, {INT_MAX, 7}};
    for (const auto& [price, tag] : cases)
        EXPECT_EQ(PriceTagOf(price), tag) << price;
}

// The table takes five different stacks; a sixth is refused, one that stacks onto a stack of
// the same owner is not; magic items never stack.
TEST(ShopRules, TheTableHasFivePlaces) {
    CShopTablePanel table(1003, RECT{0, 303, 480, 390}, nullptr);
    CClientItems five;
    for (WORD code = 0x0101; code <= 0x0105; ++code)
        five.push_back(Item(code, 10));
    table.SetTable(std::move(five));
    ASSERT_EQ(table.TableItems().size(), 5u);
    EXPECT_TRUE(table.IsFull(*Item(0x0106, 10, 1, 0, ShopKindFirstShelf + 1)));
    EXPECT_FALSE(table.IsFull(*Item(0x0103, 10, 1, 0, ShopKindFirstShelf + 1)));
    EXPECT_TRUE(table.IsFull(*Item(0x0103, 10, 1, 0, ItemContainerBackpack)))
        << "the customer's own item does not stack onto the shop's";
    EXPECT_TRUE(table.IsFull(*Item(0x0103, 10, 1, ShopItemMagic, ShopKindFirstShelf + 2)));
    table.Clear();
    EXPECT_FALSE(table.IsFull(*Item(0x0106, 10)));
}
