// A client moves an item of its unit (type 34): between the unit's body, its bag, the ground
// and the lists of the shop it stands in. The codes, the slot, the shop and the cell are
// checked before anything is taken; an item that can't go where it was sent goes back where it
// came from, so that no move loses or doubles an item.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "host/gameserver.h"
#include "net/netmsg.h"
#include "world/lists/itemlist.h"
#include "world/lists/sacklist.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace {

// Item places of a move.
constexpr int kPlaceBody = 1;
constexpr int kPlaceBag = 2;
constexpr int kPlaceGround = 3;
constexpr int kPlaceBasket = kShopBasketPlace; // 4
constexpr int kPlaceLastShelf = 8;

// Body slots: 1 the weapon and 2 the shield, which every unit has; 3 to 12 the further body
// parts of a humanoid.
constexpr int kSlotWeapon = 1;
constexpr int kSlotShield = 2;
constexpr int kLastBodySlot = 12;

// A drop aimed further than this from the unit, in x or y, lands on its own cell.
constexpr int kGroundReach = 2;

// The furthest bag position a pick-up may name: past the bag's items it appends.
constexpr int kLastBagPosition = 10000;

// The unit-update fields a move changes.
constexpr DWORD kUpdateBag = 0x800000u;
constexpr DWORD kUpdateBody = 0x80u;
constexpr DWORD kUpdateWorn = 0x208080u;
constexpr DWORD kUpdatePacked = 0xA08000u;
constexpr DWORD kUpdateLoad = 0x208000u;

bool IsShopPlace(int place) {
    return place >= kPlaceBasket && place <= kPlaceLastShelf;
}

// The item a body slot holds, or null.
Item* AtBodySlot(Unit& unit, int slot) {
    if (slot == kSlotWeapon)
        return unit.weapon.get();
    if (slot == kSlotShield)
        return unit.shield.get();
    std::unique_ptr<Item>* worn = unit.WornSlot(slot);
    return worn ? worn->get() : nullptr;
}

} // namespace

void CGameServer::OnItemMove(CNetMessage& message) {
    auto* move = dynamic_cast<CMsgFixed10*>(&message);
    Unit* unit = move ? SenderUnit(message, move->unitId) : nullptr;
    if (!unit)
        return;
    const int from = move->source;
    const int to = move->dest;
    const int fromIndex = static_cast<std::int16_t>(move->param1);
    const int toIndex = static_cast<std::int16_t>(move->param2);
    const int count = move->param3;
    if (from < kPlaceBody || from > kPlaceLastShelf || to < kPlaceBody || to > kPlaceLastShelf)
        return;

    // Within the shop: the shop moves the item between its lists.
    Shop* shop = IsShopPlace(from) || IsShopPlace(to) ? FindShop(unit->location) : nullptr;
    if (IsShopPlace(from) && IsShopPlace(to)) {
        if (shop)
            shop->Move(*unit, from, fromIndex, to, toIndex, count);
        return;
    }
    // Out of the shop only the basket gives, into it only the basket takes.
    if (from > kPlaceBasket || to > kPlaceBasket || ((from == kPlaceBasket || to == kPlaceBasket) &&
                                                     !shop))
        return;
    CWorldMap* map = m_world.Map();

    // From the ground: the unit picks the sack up when it next acts.
    if (from == kPlaceGround) {
        if (!map || !map->SackAt(unit->location)) {
            m_console.Post("Invalid pickup order - no sack there.");
            return;
        }
        if (m_ai) {
            unit->Bag().insertPosition = std::clamp(toIndex, 0, kLastBagPosition);
            m_ai->OrderPickUp(*unit, unit->location.X(), unit->location.Y());
        }
        return;
    }
    if (to == kPlaceGround && !map)
        return;

    // Take the item.
    const int slot = fromIndex + 1;
    if (from == kPlaceBody) {
        if (slot < kSlotWeapon || slot > kLastBodySlot)
            return;
        if (slot > kSlotShield && !unit->IsHumanoid()) {
            m_console.Post("Error - Trying to takeoff armor from non humanoid");
            return;
        }
    }
    unit->pendingUpdates = 0;
    DWORD mask = 0;
    std::unique_ptr<Item> item;
    switch (from) {
    case kPlaceBag:
        item = unit->Bag().TakeAt(fromIndex, count);
        mask = kUpdateBag;
        break;
    case kPlaceBasket:
        item = shop->TakeFromBasket(*unit, fromIndex, count);
        break;
    default:
        item = unit->TakeOff(AtBodySlot(*unit, slot));
        mask = kUpdateBody;
        break;
    }
    if (!item)
        return;

    // What can't go where it was sent goes back where it came from.
    const auto putBack = [&](std::unique_ptr<Item> back) {
        if (!back)
            return;
        if (from == kPlaceBasket)
            back = shop->PutIntoBasket(*unit, fromIndex, std::move(back));
        else if (from == kPlaceBody)
            back = unit->PutOn(std::move(back));
        if (back)
            unit->Bag().Insert(std::move(back), from == kPlaceBag ? fromIndex : INT_MAX);
    };

    switch (to) {
    case kPlaceBody: {
        // Wearing it: what it displaces (or the item itself when the unit can't wear it) goes
        // into the bag where the item came from.
        std::unique_ptr<Item> displaced = unit->PutOn(std::move(item));
        if (displaced)
            unit->Bag().Insert(std::move(displaced), fromIndex);
        unit->AddCarriedWeight(0);
        mask |= kUpdateWorn;
        break;
    }
    case kPlaceBag:
        unit->Bag().Insert(std::move(item), toIndex);
        unit->AddCarriedWeight(0);
        mask |= kUpdatePacked;
        break;
    case kPlaceBasket:
        item->owner = unit->Owner();
        putBack(shop->PutIntoBasket(*unit, toIndex, std::move(item)));
        unit->AddCarriedWeight(0);
        mask |= kUpdateLoad;
        break;
    default: {
        const int x = toIndex & 0xFF;
        const int y = toIndex >> 8 & 0xFF;
        const CLocation& own = unit->location;
        const bool near = map->IsInside(x, y) && std::abs(x - own.X()) <= kGroundReach &&
                          std::abs(y - own.Y()) <= kGroundReach;
        auto contents = std::make_unique<ItemList>();
        contents->Add(std::move(item));
        m_world.Sacks().DropAtAndNotify(near ? CLocation(x, y, map)
                                             : CLocation(own.X(), own.Y(), map),
                                        contents, 0);
        // Nowhere to lie: it stays with the unit.
        while (contents && !contents->IsEmpty())
            putBack(contents->TakeStack(contents->Head()));
        unit->AddCarriedWeight(0);
        mask |= kUpdateLoad;
        break;
    }
    }
    m_notifier.SendUnitUpdate(*unit, nullptr, mask | unit->pendingUpdates);
}
