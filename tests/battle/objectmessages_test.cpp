// The host's messages about buildings, bridges, sacks and items on the client, from their wire
// bytes: the objects they make and keep of the right class, the worn items and inventories of
// units with their notices, the shop lists, and lists that hold fewer entries than they must.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/itemcontainer.h"
#include "battle/structure.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/files/registry.h"
#include "foundation/text/texttable.h"
#include "net/msgtypes.h"
#include "tests/battle/unitfixture.h"
#include "tests/net/nettest.h"
#include "world/staticdata/staticdata.h"

namespace battle_test {
namespace {

using nettest::Bytes;

// The wire bytes of an item record: code, count, flags, then n byte attributes (2 bytes each).
Bytes Entry(WORD code, WORD count, BYTE flags, int attributes) {
    Bytes b{Lo(code),
            Hi(code),
            Lo(count),
            Hi(count),
            flags,
            static_cast<BYTE>(attributes),
            static_cast<BYTE>(2 * attributes)};
    for (int i = 0; i < attributes; ++i) {
        b.push_back(static_cast<BYTE>(2 + i)); // body, mind, ...
        b.push_back(static_cast<BYTE>(i + 1));
    }
    return b;
}

// A shop screen that keeps the first item of each shop list it is given.
class ShopProbe : public CPanel {
public:
    ShopProbe() : CPanel(98, CRect(0, 0, 1, 1)) {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != MsgItemListArrived)
            return 0;
        kinds.push_back(static_cast<int>(wParam));
        if (auto* list = reinterpret_cast<CClientItems*>(lParam)) {
            for (const auto& item : *list)
                offered.push_back(item->type);
            if (!list->empty())
                kept.push_back(std::move(list->front()));
        }
        return 1;
    }
    std::vector<int> kinds;
    std::vector<WORD> offered;
    CClientItems kept;
};

// A container the tests drag items from.
class Shelf : public CItemContainer {
public:
    explicit Shelf(int code) : m_code(code) {}
    int ContainerCode() const override { return m_code; }
    void ReturnItem(CClientItem* item, int) override { delete item; }

private:
    int m_code;
};

class ObjectMessageTest : public UnitClientTest {
protected:
    void SetUp() override {
        UnitClientTest::SetUp();
        LoadStructureCatalogue();
        TheStaticData().SetConsole([](const std::string&) {});
        ASSERT_EQ(TheStaticData().Load(testing_support::GameDir() + "/World/Data/"), 0);
        LoadItemNames();
        ASSERT_GE(ItemNames.size(), 3u);
        auto it = ItemNames.begin();
        for (WORD& code : named) {
            ASSERT_NE(it, ItemNames.end());
            code = (it++)->first;
        }
        while (ItemNames.count(unnamed))
            ++unnamed;
    }
    void TearDown() override {
        ItemNames.clear();
        FreeStructureCatalogue();
        UnitClientTest::TearDown();
    }

    // A message of the class from its wire bytes (the type byte apart).
    template <class M>
    void SendWire(BYTE type, const Bytes& payload) {
        M m;
        m.type = type;
        nettest::VecIn in(payload);
        ASSERT_TRUE(m.Read(in));
        ASSERT_EQ(in.pos, in.data.size());
        Send(m);
    }
    static Bytes BuildingBytes(WORD id, int owner, int x, int y, int w, int h, int type, int hp) {
        return {Lo(id),  Hi(id),  BYTE(owner), BYTE(x), BYTE(y),
                BYTE(w), BYTE(h), BYTE(type),  Lo(hp),  Hi(hp)};
    }
    void Building(WORD id, int owner, int x, int y, int type, int hp, int w = 0, int h = 0) {
        SendWire<CMsgBuilding>(MsgBuilding, BuildingBytes(id, owner, x, y, w, h, type, hp));
    }
    void Sack(WORD id, int appearance, int x, int y) {
        SendWire<CMsgObjectPlace>(
            MsgBackpackNew, {Lo(id), Hi(id), 0, BYTE(appearance), Lo(x), Hi(x), Lo(y), Hi(y)});
    }
    // An item list's wire bytes: owner, kind, entry count, data length twice, the entries.
    static Bytes ListBytes(WORD owner, int kind, int count, const std::vector<Bytes>& entries) {
        Bytes data;
        for (const Bytes& e : entries)
            nettest::Append(data, e);
        Bytes b{Lo(owner),
                Hi(owner),
                BYTE(kind),
                Lo(count),
                Hi(count),
                Lo(int(data.size())),
                Hi(int(data.size())),
                Lo(int(data.size())),
                Hi(int(data.size()))};
        nettest::Append(b, data);
        return b;
    }
    // The list decoded as the driver would.
    static CMsgItemList List(const Bytes& bytes) {
        CMsgItemList m;
        m.type = MsgItemList;
        nettest::VecIn in(bytes);
        EXPECT_TRUE(m.Read(in));
        return m;
    }
    CStructure* StructureAt(WORD id) { return dynamic_cast<CStructure*>(view().ObjectAt(id)); }
    // What a unit wears, as item codes.
    std::vector<WORD> Worn(WORD id) {
        std::vector<WORD> codes;
        for (const auto& item : Unit(id)->wornItems)
            codes.push_back(item ? item->type : 0);
        return codes;
    }
    std::vector<WORD> Inventory(WORD id) {
        std::vector<WORD> codes;
        for (const auto& item : Unit(id)->items)
            codes.push_back(item->type);
        return codes;
    }

    std::array<WORD, 3> named{};
    WORD unnamed = 1;
};

TEST_F(ObjectMessageTest, BuildingsTakeTheirPlaceHitPointsAndOwner) {
    Join();
    // A house (type 1) of player 2 at (20, 21) with 150 of its row's 200 hit points.
    Building(40, 2, 20, 21, 1, 150);
    Apply();
    CStructure* house = StructureAt(40);
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->GetRuntimeClass().className, std::string("CStructure"));
    EXPECT_EQ(house->Dump(), "CStructure");
    EXPECT_EQ(house->kind, 1);
    EXPECT_EQ(house->owner, 2);
    EXPECT_EQ(house->hitPoints, 150);
    EXPECT_EQ(house->maxHitPoints, 200);
    EXPECT_EQ(house->posX, Centre(20));
    EXPECT_EQ(house->posY, Centre(21));
    EXPECT_EQ(house->drawX, Centre(20));
    EXPECT_EQ(house->drawY, Centre(21));
    EXPECT_EQ(house->cellX, 20);
    EXPECT_EQ(house->GetWidthCells(), 2);
    EXPECT_EQ(house->GetHeightCells(), 2);

    // A cell of 0 keeps the structure's cell; the same object is updated.
    Building(40, 1, 0, 30, 1, 90);
    Apply();
    EXPECT_EQ(StructureAt(40), house);
    EXPECT_EQ(house->posX, Centre(20));
    EXPECT_EQ(house->posY, Centre(30));
    EXPECT_EQ(house->owner, 1);
    EXPECT_EQ(house->hitPoints, 90);
    Building(40, 1, 25, 0, 1, 90);
    Apply();
    EXPECT_EQ(house->posX, Centre(25));
    EXPECT_EQ(house->posY, Centre(30));
    // An update of the first selected object tells the information panels.
    house->SetSelected(1);
    view().CountPlayerObjects();
    ASSERT_EQ(view().FirstSelected(), house);
    ForgetSeen();
    Building(40, 1, 25, 30, 1, 80);
    Apply();
    EXPECT_EQ(InfoWindow().seen, (std::vector<Seen>{{MsgViewChanged, 0, 0}}));
    EXPECT_EQ(StructureInfo().seen, (std::vector<Seen>{{MsgViewChanged, 0, 0}}));
    // A new structure with cell 0 lies at cell 0.
    Building(41, 1, 0, 22, 4, 250);
    Apply();
    ASSERT_NE(StructureAt(41), nullptr);
    EXPECT_EQ(StructureAt(41)->posX, Centre(0));
    EXPECT_EQ(StructureAt(41)->maxHitPoints, 250);

    // The wooden bridge's row gives no hit points: 1000. It is a nine-part bridge of the
    // message's size.
    Building(42, 0, 30, 30, 33, 1000, 1, 3);
    Apply();
    auto* bridge = dynamic_cast<CVerticalWoodenBridge*>(view().ObjectAt(42));
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->maxHitPoints, 1000);
    EXPECT_EQ(bridge->GetWidthCells(), 1);
    EXPECT_EQ(bridge->GetHeightCells(), 3);
    EXPECT_EQ(bridge->Dump(), "CVerticalWoodenBridge");
}

TEST_F(ObjectMessageTest, BothWoodenBridgeTypesMakeTheNinePartBridge) {
    Join();
    // A catalogue entry for the second bridge type, as the game data would give it.
    CRegistry reg;
    reg.CompileText("[Global]\nCount=1\n[Structure0]\nID=37\nFile=bridge\nTileWidth=3\n"
                    "TileHeight=3\nFullHeight=3\nPhases=1\nIndestructible=1\nFlat=1\n");
    std::vector<std::unique_ptr<CStructureSpriteFile>> entries;
    ReadStructureEntries(reg, "test", entries);
    ASSERT_EQ(entries.size(), 38u);
    StructureDescs.resize(std::max<size_t>(StructureDescs.size(), 38));
    StructureDescs[37] = std::move(entries[37]);

    Building(50, 0, 30, 30, 37, 1000, 4, 2);
    Building(51, 0, 40, 30, 33, 1000, 2, 4);
    Apply();
    for (WORD id : {WORD(50), WORD(51)}) {
        auto* bridge = dynamic_cast<CVerticalWoodenBridge*>(view().ObjectAt(id));
        ASSERT_NE(bridge, nullptr) << id;
        EXPECT_EQ(bridge->ClassTag(), GameObjectClass::VerticalWoodenBridge);
        EXPECT_TRUE(bridge->IsStructure());
    }
    EXPECT_EQ(dynamic_cast<CBridge*>(view().ObjectAt(50))->bridgeWidth, 4);
    EXPECT_EQ(dynamic_cast<CBridge*>(view().ObjectAt(51))->bridgeHeight, 4);
    // A house message for the bridge's id makes a house in its place.
    Building(50, 0, 30, 30, 1, 200);
    Apply();
    EXPECT_EQ(view().ObjectAt(50)->ClassTag(), GameObjectClass::Structure);
}

TEST_F(ObjectMessageTest, BadOwnersAndTypesDropTheMessageWithATrace) {
    Join();
    TraceMessages = 1;
    // Entry 4 stays empty below entry 5.
    PlayerRecord(5, 6, "Eve");
    Apply();
    LogLines();
    struct Case {
        int owner, type;
        const char* line;
    } cases[] = {
        {6, 1, "Invalid owner. Building id=60"},
        {4, 1, "Invalid owner 4. Building id=60"},
        {1, 99, "Invalid building type 99."},
        {1, 37, "Invalid building type 37."}, // the sample data has no picture for it
        {1, 0, "Invalid building type 0."},
    };
    for (const Case& c : cases) {
        Building(60, c.owner, 20, 20, c.type, 100);
        Apply();
        EXPECT_EQ(view().ObjectAt(60), nullptr) << c.line;
        EXPECT_EQ(LogLines(), std::vector<std::string>{c.line});
    }
    // Without the trace nothing is said.
    TraceMessages = 0;
    Building(60, 9, 20, 20, 1, 100);
    Apply();
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ObjectMessageTest, AnIdKeepsItsClass) {
    Join();
    NewUnit(7, 1, 35, 0, 20);
    Apply();
    ASSERT_NE(Unit(7), nullptr);
    Unit(7)->SetSelected(1);
    view().CountPlayerObjects();
    ASSERT_EQ(view().SelectedCount(), 1);

    // A building message for a unit's id makes a structure; the unit leaves the selection.
    Building(7, 1, 24, 24, 1, 200);
    Apply();
    EXPECT_EQ(Unit(7), nullptr);
    ASSERT_NE(StructureAt(7), nullptr);
    EXPECT_EQ(view().SelectedCount(), 0);
    // A sack message for it makes a sack, and a building message a structure again.
    Sack(7, 2, Centre(25), Centre(25));
    Apply();
    ASSERT_NE(view().ObjectAt(7), nullptr);
    EXPECT_EQ(view().ObjectAt(7)->ClassTag(), GameObjectClass::BackPack);
    EXPECT_EQ(view().ObjectAt(7)->kind, 2);
    Building(7, 1, 24, 24, 1, 200);
    Apply();
    EXPECT_NE(StructureAt(7), nullptr);
    // Unit messages leave a structure alone.
    NewUnit(7, 1, 35, 0, 20);
    Apply();
    EXPECT_NE(StructureAt(7), nullptr);
}

TEST_F(ObjectMessageTest, SacksLieWhereTheHostSaysWithAtMostTheLastAppearance) {
    Join();
    struct Case {
        int appearance, shown;
    } cases[] = {{0, 0}, {3, 3}, {5, 5}, {6, 5}, {9, 5}, {255, 5}};
    WORD id = 70;
    for (const Case& c : cases) {
        Sack(id, c.appearance, 20 * 256 + 40, 22 * 256 + 200);
        Apply();
        CGameObject* sack = view().ObjectAt(id);
        ASSERT_NE(sack, nullptr);
        EXPECT_EQ(sack->GetRuntimeClass().className, std::string("CBackPack"));
        EXPECT_EQ(sack->kind, c.shown) << c.appearance;
        EXPECT_EQ(sack->posX, 20 * 256 + 40);
        EXPECT_EQ(sack->drawY, 22 * 256 + 200);
        EXPECT_EQ(sack->hitPoints, 1);
        EXPECT_EQ(sack->maxHitPoints, 1);
        EXPECT_EQ(sack->owner, view().OwnPlayerIndex());
        EXPECT_EQ(sack->cellX, 20); // placed on the screen while the battle is shown
        ++id;
    }
    // The same id moves.
    Sack(70, 1, Centre(30), Centre(31));
    Apply();
    EXPECT_EQ(view().ObjectAt(70)->posX, Centre(30));
    EXPECT_EQ(view().ObjectAt(70)->kind, 1);
}

TEST_F(ObjectMessageTest, WornItemIdsReplaceTheSlots) {
    Join();
    NewUnit(5, 2, 67, 1, 20);
    Apply();
    slots.clear();
    Bytes bytes{5, 0};
    const std::array<WORD, 12> codes = {named[0], 0, named[1], 0, 0, 0, 0, named[2], 0, 0, 0, 9};
    for (WORD c : codes) {
        bytes.push_back(Lo(c));
        bytes.push_back(Hi(c));
    }
    SendWire<CMsgItem>(MsgItem, bytes);
    Apply();
    EXPECT_EQ(Worn(5), std::vector<WORD>(codes.begin(), codes.end()));
    const CClientItem& weapon = *Unit(5)->wornItems[0];
    EXPECT_EQ(weapon.count, 1);
    EXPECT_EQ(weapon.containerKind, ItemContainerWorn);
    EXPECT_EQ(weapon.propertyBytes, 0);
    EXPECT_TRUE(Unit(5)->unitFlags & UnitFlagPortraitStale);
    EXPECT_EQ(slots, SlotLog{"5 sprites"});

    // All zero empties every slot; an id that is no unit, or 0, changes nothing.
    Bytes empty(26, 0);
    empty[0] = 5;
    SendWire<CMsgItem>(MsgItem, empty);
    Building(6, 1, 30, 30, 1, 100);
    bytes[0] = 6;
    SendWire<CMsgItem>(MsgItem, bytes);
    bytes[0] = 0;
    SendWire<CMsgItem>(MsgItem, bytes);
    Apply();
    EXPECT_EQ(Worn(5), std::vector<WORD>(12, 0));
}

TEST_F(ObjectMessageTest, AWornListReplacesAllTwelveSlots) {
    Join();
    NewUnit(5, 1, 35, 0, 20);
    Apply();
    SendWire<CMsgItem>(MsgItem, Bytes{5, 0, 1, 0, 2, 0, 3, 0,  4, 0,  5, 0,  6,
                                      0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 12, 0});
    Apply();
    slots.clear();
    // Twelve entries with 0 to 11 attributes, every other one empty.
    std::vector<Bytes> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(i % 2 ? Entry(0, 1, 0, 0) : Entry(named[i % 3], 1, 0x07, i));
    const Bytes bytes = ListBytes(5, 1, 12, entries);
    SendWire<CMsgItemList>(MsgItemList, bytes);
    Apply();
    for (int i = 0; i < 12; ++i) {
        const auto& item = Unit(5)->wornItems[size_t(i)];
        if (i % 2) {
            EXPECT_EQ(item, nullptr) << i;
            continue;
        }
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->type, named[i % 3]);
        EXPECT_EQ(item->propertyCount, i);
        EXPECT_EQ(item->propertyBytes, 2 * i);
        EXPECT_EQ(item->containerKind, ItemContainerWorn);
        EXPECT_TRUE(item->IsValid()) << i;
    }
    EXPECT_TRUE(Unit(5)->unitFlags & UnitFlagPortraitStale);
    EXPECT_EQ(slots, SlotLog{"5 sprites"});

    // A worn list that holds fewer than twelve entries is dropped whole, whatever its count.
    TraceMessages = 1;
    LogLines();
    const std::vector<WORD> before = Worn(5);
    SendWire<CMsgItemList>(
        MsgItemList,
        ListBytes(5, 1, 3,
                  {Entry(named[1], 1, 0, 0), Entry(named[1], 1, 0, 0), Entry(named[1], 1, 0, 0)}));
    Apply();
    EXPECT_EQ(Worn(5), before);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Item list cut short. Unit id=5"});
}

TEST_F(ObjectMessageTest, AnInventoryKeepsValidItemsAnnouncesNewOnesAndEndsWithGold) {
    Join();
    NewUnit(5, 1, 35, 0, 20);
    NewUnit(6, 1, 36, 0, 24);
    Apply();
    Unit(5)->unitFlags |= UnitFlagHero;
    view().OwnPlayer()->gold = 321;
    TraceMessages = 1;
    LogLines();

    const Bytes bytes = ListBytes(5, 2, 4,
                                  {Entry(named[0], 1, 0x40 | 0x07, 2), Entry(unnamed, 1, 0, 0),
                                   Entry(named[1], 5, 0x40, 0), Entry(named[2], 2, 0x07, 3)});
    for (WORD id : {WORD(5), WORD(6)}) {
        Bytes forUnit = bytes;
        forUnit[0] = Lo(id);
        SendWire<CMsgItemList>(MsgItemList, forUnit);
    }
    Apply();

    // The hero's list ends with the gold; the other unit's has none.
    EXPECT_EQ(Inventory(5), (std::vector<WORD>{named[0], named[1], named[2], ItemCodeMoney}));
    EXPECT_EQ(Inventory(6), (std::vector<WORD>{named[0], named[1], named[2]}));
    EXPECT_EQ(Unit(5)->items.back()->count, 321);
    EXPECT_EQ(Unit(5)->items[0]->flags, 0x07); // the new mark goes
    EXPECT_EQ(Unit(5)->items[1]->containerKind, ItemContainerBackpack);
    const std::string got = TextLine(85);
    const std::string name0 = ItemNames[named[0]], name1 = ItemNames[named[1]];
    const std::string many = got + " " + name1 + " (" + TextLine(86) + " 5 " + TextLine(87) + ")";
    const std::string bad = "Invalid item in inventory ?";
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 6u);
    for (int unit = 0; unit < 2; ++unit) {
        EXPECT_EQ(lines[size_t(3 * unit)], got + " " + name0);
        EXPECT_EQ(lines[size_t(3 * unit + 1)].rfind(bad, 0), 0u) << lines[size_t(3 * unit + 1)];
        EXPECT_EQ(lines[size_t(3 * unit + 2)], many);
    }

    // A second list replaces the first.
    SendWire<CMsgItemList>(MsgItemList, ListBytes(5, 2, 1, {Entry(named[2], 1, 0, 0)}));
    Apply();
    EXPECT_EQ(Inventory(5), (std::vector<WORD>{named[2], ItemCodeMoney}));
}

TEST_F(ObjectMessageTest, AListCutAnywhereChangesNothing) {
    Join();
    NewUnit(5, 1, 35, 0, 20);
    Apply();
    Unit(5)->unitFlags |= UnitFlagHero;
    SendWire<CMsgItemList>(MsgItemList, ListBytes(5, 2, 1, {Entry(named[2], 1, 0, 1)}));
    Apply();
    const std::vector<WORD> before = Inventory(5);
    ASSERT_EQ(before.size(), 2u);

    std::vector<Bytes> worn;
    for (int i = 0; i < 12; ++i)
        worn.push_back(Entry(named[i % 3], 1, 0x07, i % 4));
    const CMsgItemList lists[] = {
        List(ListBytes(
            5, 2, 3,
            {Entry(named[0], 1, 0, 2), Entry(named[1], 3, 0x40, 0), Entry(named[2], 1, 0, 4)})),
        List(ListBytes(5, 1, 12, worn)),
    };
    const std::vector<WORD> wornBefore = Worn(5);
    for (const CMsgItemList& whole : lists) {
        // The data ends early at every byte while the count stays.
        for (int cut = 0; cut < whole.buildLength; ++cut) {
            CMsgItemList m = whole;
            m.buildLength = m.sentLength = static_cast<WORD>(cut);
            view().OnItemList(m);
            ASSERT_EQ(Inventory(5), before) << cut;
            ASSERT_EQ(Worn(5), wornBefore) << cut;
        }
        // A count beyond the entries that the data holds.
        CMsgItemList m = whole;
        m.records = static_cast<WORD>(m.records + 1);
        if (m.kind == 2) {
            view().OnItemList(m);
            EXPECT_EQ(Inventory(5), before);
        }
    }
    // Applied whole, both take effect.
    view().OnItemList(lists[0]);
    view().OnItemList(lists[1]);
    EXPECT_EQ(Inventory(5).size(), 4u);
    EXPECT_NE(Worn(5), wornBefore);
}

TEST_F(ObjectMessageTest, ListsEndTheirDragAndReachTheShopOrTheBackpack) {
    Join();
    NewUnit(5, 1, 35, 0, 20);
    Apply();
    Unit(5)->SetSelected(1);
    view().CountPlayerObjects();
    RecordingPanel& backpack = Panel(window->BackpackPanel);
    backpack.bound.clear();

    // A drag from the backpack (code 2) ends with an inventory list; one from the worn items
    // (code 1) stays.
    Shelf worn(1), pack(2);
    window->DragItem = new CClientItem();
    window->DragSource = &worn;
    SendWire<CMsgItemList>(MsgItemList, ListBytes(5, 2, 1, {Entry(named[0], 1, 0, 0)}));
    Apply();
    EXPECT_NE(window->DragItem, nullptr);
    // The one selected unit's backpack shows the new list.
    ASSERT_FALSE(backpack.bound.empty());
    EXPECT_EQ(backpack.bound.back(), 5);
    delete static_cast<CClientItem*>(window->DragItem);
    window->DragItem = new CClientItem();
    window->DragSource = &pack;
    SendWire<CMsgItemList>(MsgItemList, ListBytes(5, 2, 1, {Entry(named[0], 1, 0, 0)}));
    Apply();
    EXPECT_EQ(window->DragItem, nullptr);
    EXPECT_EQ(window->DragSource, nullptr);

    // With the shop screen shown the lists go there: worn and inventory lists by kind, shop
    // lists with their valid items, of which the shop keeps what it takes.
    ShopProbe probe;
    CPanel* factoryShop = window->ShopScreen;
    window->ShopScreen = &probe;
    window->ScreenFlags |= BattleShopOpen;
    std::vector<Bytes> twelve(12, Entry(0, 1, 0, 0));
    SendWire<CMsgItemList>(MsgItemList, ListBytes(5, 1, 12, twelve));
    SendWire<CMsgItemList>(MsgItemList, ListBytes(5, 2, 1, {Entry(named[1], 1, 0, 0)}));
    SendWire<CMsgItemList>(MsgItemList, ListBytes(0, 3, 1, {Entry(named[1], 1, 0, 0)}));
    SendWire<CMsgItemList>(
        MsgItemList,
        ListBytes(0, 6, 3,
                  {Entry(named[1], 1, 0, 0), Entry(unnamed, 1, 0, 0), Entry(named[2], 4, 0, 1)}));
    Apply();
    window->ShopScreen = factoryShop;
    EXPECT_EQ(probe.kinds, (std::vector<int>{1, 2, 6}));
    EXPECT_EQ(probe.offered, (std::vector<WORD>{named[1], named[2]}));
    ASSERT_EQ(probe.kept.size(), 1u);
    EXPECT_EQ(probe.kept[0]->containerKind, 6);
    // Without the shop screen a shop list's items go.
    window->ScreenFlags &= ~BattleShopOpen;
    SendWire<CMsgItemList>(MsgItemList, ListBytes(0, 6, 1, {Entry(named[1], 1, 0, 0)}));
    Apply();
    EXPECT_EQ(probe.kinds.size(), 3u);
}

} // namespace
} // namespace battle_test
