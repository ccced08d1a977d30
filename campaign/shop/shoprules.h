// The shop's rules that need no screen: which shelf an item belongs on, the order of a shelf,
// the figures of a deal and the price tags. The host decides every trade; these only show it.
#pragma once

#include <vector>

#include "platform/wintypes.h"

class CClientItem;

inline constexpr int ShopShelves = 4;
// Container kinds of the shop's lists: the table, then the shelves 0 to 3.
inline constexpr int ShopKindTable = 4;
inline constexpr int ShopKindFirstShelf = 5;
inline constexpr int ShopKindLastShelf = ShopKindFirstShelf + ShopShelves - 1;
// The flag bits of an item record the shop reads.
inline constexpr BYTE ShopItemFighters = 0x02;
inline constexpr BYTE ShopItemMages = 0x04;
inline constexpr BYTE ShopItemMagic = 0x20;
inline constexpr BYTE ShopItemOwned = 0x80;
// The price tags: one per number of digits, the last for 7 digits and more.
inline constexpr int ShopPriceTags = 7;

inline bool IsShelfKind(int kind) {
    return kind >= ShopKindFirstShelf && kind <= ShopKindLastShelf;
}

// The shelf (0 to 3) the host files the item on when it comes back to the shop: other items
// (potions, scrolls, books) on 3, magic items on 2, weapons on 1, shields and every kind of
// armour on 0.
int ShopShelfOf(const CClientItem& item);
// The shelf's order: items for fighters first, then by kind, weapons by their group, then by
// price; equal items keep the host's order (a stable sort).
bool ShopItemBefore(const CClientItem& a, const CClientItem& b);
void SortShelf(std::vector<CClientItem*>& items);

// The figures of a deal on the table: the shop's items cost their price, the customer's (kind
// 2) bring half of it (the larger half), each times its count; 64-bit sums held to the int's
// range.
struct ShopDeal {
    LONG money = 0;
    LONG purchase = 0; // 0 or negative
    LONG sale = 0;
    LONG balance = 0;
    // A purchase can be asked for: there is one and the money pays for it (the sale doesn't).
    bool CanBuy() const { return purchase != 0 && static_cast<long long>(money) + purchase >= 0; }
};
ShopDeal ComputeDeal(LONG money, const std::vector<const CClientItem*>& table);
// What the shop pays for one item of the price: half, the larger half of an odd price, in the
// same rounding as the host's for a whole stack.
LONG SalePrice(LONG price, LONG count);

// The price tag (1 to 7) for a price: its number of digits, 7 for seven and more; 0 for a
// price of 0 or below (no tag).
int PriceTagOf(LONG price);
