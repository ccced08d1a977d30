/*
 * Works out what the shop shows without touching a screen: an item's shelf, its place on that
 * shelf, the sums of a deal and the size of a price tag. Shelf and order both come from the item's
 * type code and flag bits, with the price as the last key. The sums are made in 64 bits and held
 * to LONG's range.
 */
#include "campaign/shop/shoprules.h"

#include <algorithm>
#include <climits>

#include "battle/clientitem.h"

namespace {

constexpr int kKindWeapon = 1;

// Weapons by their group within the kind (the low five bits of the code): 1 to 6, 18 and 19,
// 15 to 17, 7 to 12, 20 to 22, then the rest; other kinds are one group.
int GroupOf(const CClientItem& item) {
    if (ItemKindOf(item.type) != kKindWeapon)
        return 1;
    const int sort = item.type & 31;
    if (sort >= 1 && sort <= 6)
        return 1;
    if (sort == 18 || sort == 19)
        return 2;
    if (sort >= 15 && sort <= 17)
        return 3;
    // The group numbers are only compared with each other, so the unused 4 leaves the order as it
    // is.
    if (sort >= 7 && sort <= 12)
        return 5;
    if (sort >= 20 && sort <= 22)
        return 6;
    return 7;
}

LONG Clamp(long long v) {
    return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

int ShopShelfOf(const CClientItem& item) {
    const int kind = ItemKindOf(item.type);
    if (kind == ItemKindOther)
        return 3;
    // Tested before the weapon kind, so a magic weapon goes to shelf 2, not 1.
    if (item.flags & ShopItemMagic)
        return 2;
    if (kind == kKindWeapon)
        return 1;
    return 0;
}

bool ShopItemBefore(const CClientItem& a, const CClientItem& b) {
    const bool fa = (a.flags & ShopItemFighters) != 0;
    const bool fb = (b.flags & ShopItemFighters) != 0;
    if (fa != fb)
        return fa;
    const int ka = ItemKindOf(a.type), kb = ItemKindOf(b.type);
    if (ka != kb)
        return ka < kb;
    const int ga = GroupOf(a), gb = GroupOf(b);
    if (ga != gb)
        return ga < gb;
    return a.GetProperty(ItemPropertyPrice) < b.GetProperty(ItemPropertyPrice);
}

void SortShelf(std::vector<CClientItem*>& items) {
    std::stable_sort(items.begin(), items.end(), [](const CClientItem* a, const CClientItem* b) {
        return ShopItemBefore(*a, *b);
    });
}

LONG SalePrice(LONG price, LONG count) {
    // Rounds once for the whole stack: price 5, count 3 gives (15 + 1) / 2 = 8, where three single
    // sales would bring 3 each.
    return Clamp((static_cast<long long>(price) * count + 1) / 2);
}

ShopDeal ComputeDeal(LONG money, const std::vector<const CClientItem*>& table) {
    long long purchase = 0, sale = 0;
    for (const CClientItem* item : table) {
        const long long price = item->GetProperty(ItemPropertyPrice);
        if (item->containerKind == ItemContainerBackpack) {
            // The host pays only for an item with a price.
            if (price > 0)
                sale += SalePrice(static_cast<LONG>(price), item->count);
        } else if (price > 0) {
            // Kept negative so the balance is a plain sum: money 100, purchase -30 and sale 8 give
            // 78.
            purchase -= price * item->count;
        }
    }
    ShopDeal deal;
    deal.money = money;
    deal.purchase = Clamp(purchase);
    deal.sale = Clamp(sale);
    deal.balance = Clamp(static_cast<long long>(money) + purchase + sale);
    return deal;
}

int PriceTagOf(LONG price) {
    if (price <= 0)
        return 0;
    int digits = 0;
    for (LONG p = price; p > 0; p /= 10)
        ++digits;
    return std::min(digits, ShopPriceTags);
}
