// The host's messages about buildings, bridges, sacks and the items of units and shops.
//
// An object id keeps its class: a building or sack message for an id that holds an object of
// another class removes that object and makes the right one. Item lists are read within their
// entry count and their data; a list that holds fewer entries than it must is dropped whole.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "battle/backpackview.h"
#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/itemcontainer.h"
#include "battle/structure.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/graphics/cursor.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "net/netmsg.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"
#include "world/staticdata/columns.h"
#include "world/staticdata/staticdata.h"

namespace {

constexpr DWORD kTraceLong = 30000;
constexpr DWORD kTraceShort = 5000;
constexpr DWORD kTraceInventory = 10000;
constexpr DWORD kNewItemTime = 3000;
// The two wooden bridges.
constexpr int kBridgeTypeA = 33;
constexpr int kBridgeTypeB = 37;
// A structure whose building row gives no hit points has this many.
constexpr int kDefaultStructureHitPoints = 1000;
// The worn slots and the entries of a worn list.
constexpr int kWornSlots = 12;
// List kinds.
constexpr int kListWorn = 1;
constexpr int kListInventory = 2;
constexpr int kListNone = 3;
constexpr int kFirstShopList = 4;
constexpr int kLastShopList = 8;
// The flag of an item record that the unit just received it.
constexpr BYTE kItemNewlyReceived = 0x40;
// Main text lines of the new-item notice.
constexpr int kLineReceived = 85;
constexpr int kLineCountBefore = 86;
constexpr int kLineCountAfter = 87;

bool IsBridgeType(int type) {
    return type == kBridgeTypeA || type == kBridgeTypeB;
}

// The hit points of the building row of the structure type; 0 without one.
int TemplateHitPoints(int type) {
    const BuildingLine* row = TheStaticData().buildings.At(type);
    return row ? row->Value(BuildingColumn::HitPoints) : 0;
}

short ToShort(int v) {
    return static_cast<short>(std::clamp(v, -32768, 32767));
}

// The first count entries of an item list; false when its data holds fewer.
bool ReadEntries(const CMsgItemList& m, int count, std::vector<ItemRecordView>& out) {
    out.clear();
    int offset = 0;
    ItemRecordView record;
    while (static_cast<int>(out.size()) < count && m.NextRecord(offset, record))
        out.push_back(record);
    return static_cast<int>(out.size()) == count;
}

const char* ItemNameOf(const CClientItem& item) {
    const auto it = ItemNames.find(item.type);
    return it == ItemNames.end() ? "?" : it->second;
}

} // namespace

// --- 130: buildings and bridges

void CBattleView::OnBuilding(const CMsgBuilding& m) {
    const WORD id = m.buildingId;
    const int ownerIndex = m.owner;
    if (ownerIndex >= PlayerCount()) {
        Trace(kTraceLong, "Invalid owner. Building id=%d", id);
        return;
    }
    if (!PlayerAt(ownerIndex)) {
        Trace(kTraceLong, "Invalid owner %d. Building id=%d", ownerIndex, id);
        return;
    }
    const int type = m.typeCode;
    if (!GetStructureDesc(type)) {
        Trace(kTraceShort, "Invalid building type %d.", type);
        return;
    }
    if (id == 0) {
        Trace(kTraceShort, "Invalid index id=%d", id);
        return;
    }

    const bool bridge = IsBridgeType(type);
    const GameObjectClass wanted =
        bridge ? GameObjectClass::VerticalWoodenBridge : GameObjectClass::Structure;
    CGameObject* object = ObjectAt(id);
    if (object && object->ClassTag() != wanted) {
        RemoveObject(id);
        object = nullptr;
    }
    if (!object) {
        std::unique_ptr<CGameObject> made;
        if (bridge)
            made = std::make_unique<CVerticalWoodenBridge>(m.width, m.height);
        else
            made = std::make_unique<CStructure>();
        made->id = id;
        object = AddObject(std::move(made));
    }

    const int cellX = m.cellX != 0 ? m.cellX : object->posX >> 8;
    const int cellY = m.cellY != 0 ? m.cellY : object->posY >> 8;
    const int templateHp = TemplateHitPoints(type);
    object->id = id;
    object->hitPoints = ToShort(m.hitPoints);
    object->maxHitPoints = ToShort(templateHp != 0 ? templateHp : kDefaultStructureHitPoints);
    object->posX = object->drawX = cellX * 256 + 128;
    object->posY = object->drawY = cellY * 256 + 128;
    object->height = 0;
    object->owner = ownerIndex;
    object->kind = type;
    object->ComputeScreenPos();
    if (object == FirstSelected()) {
        PassToPanel(BattlePanel::InfoWindow, MsgViewChanged, 0, 0);
        PassToPanel(BattlePanel::StructureInfo, MsgViewChanged, 0, 0);
    }
}

// --- 122: sacks

void CBattleView::OnBackpackNew(const CMsgObjectPlace& m) {
    const WORD id = m.objectId;
    if (id == 0) {
        Trace(kTraceShort, "Invalid index id=%d", id);
        return;
    }
    CGameObject* object = ObjectAt(id);
    if (object && object->ClassTag() != GameObjectClass::BackPack) {
        RemoveObject(id);
        object = nullptr;
    }
    if (!object) {
        auto sack = std::make_unique<CBackPack>();
        sack->id = id;
        object = AddObject(std::move(sack));
    }
    object->Init(id, 1, m.x, m.y, 0, 0, 0, 0, 1);
    object->owner = OwnPlayerIndex();
    object->kind = std::min<int>(m.pose, CBackPack::LastAppearance);
    if ((BattleFlags() & BattleShown) && m_terrain)
        object->ComputeScreenPos();
}

// --- 156: the item ids a unit wears

void CBattleView::OnItem(const CMsgItem& m) {
    CUnit* unit = m.unitId != 0 ? AsUnit(ObjectAt(m.unitId)) : nullptr;
    if (!unit)
        return;
    std::array<WORD, kWornSlots> codes{};
    codes[0] = m.weapon;
    codes[1] = m.shield;
    std::copy(m.slots.begin(), m.slots.end(), codes.begin() + 2);
    for (size_t slot = 0; slot < codes.size(); ++slot) {
        unit->wornItems[slot].reset();
        if (codes[slot] == 0)
            continue;
        auto item = std::make_unique<CClientItem>();
        item->type = codes[slot];
        item->count = 1;
        item->containerKind = ItemContainerWorn;
        unit->wornItems[slot] = std::move(item);
    }
    unit->unitFlags |= UnitFlagPortraitStale;
    unit->ChooseSpriteSet();
}

// --- 118: item lists

void CBattleView::OnItemList(const CMsgItemList& m) {
    CMainWindow* window = GetMainWindow();
    if (window && window->DragItem && window->DragSource &&
        static_cast<CItemContainer*>(window->DragSource)->ContainerCode() == m.kind) {
        // The host's list takes the dragged item's place.
        delete static_cast<CClientItem*>(window->DragItem);
        if (GameCursors[CursorDefault])
            GameCursors[CursorDefault]->Select();
        window->EndDragItem();
    }
    const bool shopShown = (BattleFlags() & BattleShopOpen) != 0;
    std::vector<ItemRecordView> entries;

    if (m.kind == kListWorn) {
        CUnit* unit = AsUnit(ObjectAt(m.owner));
        if (!unit)
            return;
        if (!ReadEntries(m, kWornSlots, entries)) {
            Trace(kTraceShort, "Item list cut short. Unit id=%d", m.owner);
            return;
        }
        for (size_t slot = 0; slot < kWornSlots; ++slot) {
            unit->wornItems[slot].reset();
            if (entries[slot].typeId == 0)
                continue;
            auto item = std::make_unique<CClientItem>(entries[slot], ItemContainerWorn);
            if (!item->IsValid())
                Trace(kTraceShort, "Invalid item weared %s", item->Describe().c_str());
            unit->wornItems[slot] = std::move(item);
        }
        unit->unitFlags |= UnitFlagPortraitStale;
        if (shopShown)
            PassToPanel(BattlePanel::ShopScreen, MsgItemListArrived, m.kind, 0);
        unit->ChooseSpriteSet();
        unit->dirty = 1;
        return;
    }

    if (m.kind == kListInventory) {
        CUnit* unit = AsUnit(ObjectAt(m.owner));
        if (!unit)
            return;
        if (!ReadEntries(m, m.records, entries)) {
            Trace(kTraceShort, "Item list cut short. Unit id=%d", m.owner);
            return;
        }
        unit->items.clear();
        for (const ItemRecordView& entry : entries) {
            auto item = std::make_unique<CClientItem>(entry, ItemContainerBackpack);
            if (!item->IsValid()) {
                Trace(kTraceInventory, "Invalid item in inventory %s", item->Describe().c_str());
                continue;
            }
            if (item->flags & kItemNewlyReceived) {
                item->flags = static_cast<BYTE>(item->flags & ~kItemNewlyReceived);
                char text[256];
                if (item->count < 2)
                    std::snprintf(text, sizeof text, "%s %s", TextLine(kLineReceived),
                                  ItemNameOf(*item));
                else
                    std::snprintf(text, sizeof text, "%s %s (%s %ld %s)", TextLine(kLineReceived),
                                  ItemNameOf(*item), TextLine(kLineCountBefore),
                                  static_cast<long>(item->count), TextLine(kLineCountAfter));
                MessageLog.Add(text, TextRampWhite, kNewItemTime);
            }
            unit->items.push_back(std::move(item));
        }
        if (unit->unitFlags & UnitFlagHero) {
            auto gold = std::make_unique<CClientItem>();
            gold->type = ItemCodeMoney;
            const CPlayer* own = OwnPlayer();
            gold->count = own ? own->gold : 0;
            gold->containerKind = ItemContainerBackpack;
            unit->items.push_back(std::move(gold));
        }
        CountPlayerObjects();
        if (shopShown) {
            PassToPanel(BattlePanel::ShopScreen, MsgItemListArrived, m.kind, 0);
        } else if (SelectedCount() == 1 && FirstSelected() == unit) {
            if (auto* backpack =
                    dynamic_cast<CBackpackView*>(FindBattlePanel(BattlePanel::SidePanel)))
                backpack->BindToUnit(unit->id);
        }
        return;
    }

    if (m.kind == kListNone || m.kind < kFirstShopList || m.kind > kLastShopList)
        return;
    // A shop's list: the shop screen takes the items it keeps out of the list; the rest go.
    if (!ReadEntries(m, m.records, entries)) {
        Trace(kTraceShort, "Item list cut short. Shop list %d", m.kind);
        return;
    }
    // Each item keeps its place in the host's list, by which the host names it in moves, even
    // when an item before it is left out.
    CClientItems list;
    for (size_t place = 0; place < entries.size(); ++place) {
        auto item = std::make_unique<CClientItem>(entries[place], m.kind);
        item->shopSourceSlot = static_cast<int>(place);
        if (item->IsValid())
            list.push_back(std::move(item));
    }
    if (shopShown)
        PassToPanel(BattlePanel::ShopScreen, MsgItemListArrived, m.kind,
                    reinterpret_cast<LPARAM>(&list));
}
