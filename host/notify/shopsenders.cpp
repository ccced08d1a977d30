// Shops: a shop's table and the shelves a customer sees.
#include "host/notify/hostnotifier.h"
#include "host/notify/notifyinternal.h"
#include "host/notify/updatefields.h"
#include "net/msgtypes.h"
#include "world/lists/itemlist.h"
#include "world/objects/item.h"

namespace {

constexpr int kShelves = 4;
// The list kind of shelf page 1; pages 2 to 4 follow.
constexpr int kFirstShelfKind = 5;

} // namespace

// Records follow the list's order. The first item whose WriteNetRecord returns false ends the
// loop, and the records written before it are still sent. An empty list still sends a message.
void CHostNotifier::SendShopTable(Token& shop, ItemList& items, Player* player, int kind) {
    CMsgItemList& m = m_msg->items;
    m.type = MsgItemList;
    m.Reset(shop.Id(), static_cast<BYTE>(kind));
    for (Item* item = items.Head(); item; item = items.NextAfter(item)) {
        if (!item->WriteNetRecord(m))
            break;
    }
    Send(m, player);
}

// Unlike SendShopTable, an empty slot is given a blank record, so a record's place in the message
// tells its slot.
void CHostNotifier::SendShopContents(Token& shop, const CShopShelfView& slots, Player* player,
                                     int kind) {
    CMsgItemList& m = m_msg->items;
    m.type = MsgItemList;
    m.Reset(shop.Id(), static_cast<BYTE>(kind));
    for (int i = 0; i < slots.SlotCount(); ++i)
        WriteItemRecordOrBlank(m, slots.SlotAt(i));
    Send(m, player);
}

// With n at -1 all four pages go out, each as its own message; page 3 travels as kind 7. Any other
// n outside 1 to 4 sends nothing.
void CHostNotifier::SendShopStock(const CShopStockView& stock, Player* player, int n) {
    if (n != -1 && (n < 1 || n > kShelves))
        return;
    for (int page = 1; page <= kShelves; ++page) {
        if (n == -1 || n == page)
            SendShopContents(stock.Shop(), stock.Shelf(page), player, page - 1 + kFirstShelfKind);
    }
}
