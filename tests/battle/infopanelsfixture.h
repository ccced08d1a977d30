// The information window and the structure panel on the headless display with the sample art,
// texts and unit catalogue: the real battle view with its own player 1, an ally 2 and an enemy
// 3, the client driver connected to a host elsewhere whose received bytes the test reads, and
// a shelf standing for the backpack that items are dragged from and go back to.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/clientitem.h"
#include "battle/clientunit.h"
#include "battle/itemcontainer.h"
#include "battle/structure.h"
#include "battle/unitlooks.h"
#include "foundation/core/gameglobals.h"
#include "tests/battle/clientfixture.h"
#include "tests/battle/unitlooksfixture.h"
#include "tests/net/nettest.h"

namespace battle_test {

// A container that keeps what comes back to it.
class Shelf : public CItemContainer {
public:
    int ContainerCode() const override { return 2; }
    void ReturnItem(CClientItem* item, int index) override {
        returned.emplace_back(item);
        indexes.push_back(index);
    }
    std::vector<std::unique_ptr<CClientItem>> returned;
    std::vector<int> indexes;
};

// Host kinds of equipped humans: 33 + j, the first bit of j female, the second mage.
inline constexpr int kMaleFighterKind = 33;
inline constexpr int kMaleMageKind = 35;

class InfoPanelsTest : public UnitLooksTest {
protected:
    void SetUp() override {
        UnitLooksTest::SetUp();
        ClearPortraitCache();
    }
    void TearDown() override {
        if (window && window->DragItem) {
            delete static_cast<CClientItem*>(window->DragItem);
            window->EndDragItem();
        }
        ClientDriver().SetLlDriver(nullptr);
        if (remote.connection)
            ClientDriver().DropConnection(remote.connection);
        remote.connection = nullptr;
        ClientDriver().Update();
        while (ClientDriver().ReceiveMessage()) {
        }
        ClearPortraitCache();
        UnitLooksTest::TearDown();
    }
    // The screen of the command line ("", "-800", "-1024") with the units' art and texts.
    void OpenScreen(const char* commandLine, bool format555 = false) {
        auto map = FlatMap(64, 64);
        for (auto& tile : map->tiles)
            tile |= TileSightBits;
        OpenFrame(commandLine, format555, std::move(map));
        MountArchive("patch.res");
        LoadGameTexts();
        LoadMaterials();
        font = toolkit_test::MakeBlockFont();
        Font2 = Font3 = font.get();
        for (int i : {kOwn, kAlly, kEnemy})
            view().SetPlayer(i, std::make_unique<CPlayer>(i, 2 + 3 * (i - 1)));
        CPlayer* own = view().PlayerAt(kOwn);
        own->relations[kOwn] = PlayerRelationSelf;
        own->relations[kAlly] = PlayerRelationSharesSight;
        own->relations[kEnemy] = PlayerRelationHostile;
        view().SetOwnPlayer(kOwn);
        ClientDriver().SetLlDriver(&remote);
        remote.connection = ClientDriver().CreateConnection(kClientIdBase);
        ClientDriver().Update();
    }
    // The battle view as message 1027 carries it.
    WPARAM ViewParam() { return reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(&view())); }

    // An equipped human of the host kind, with the catalogue's looks.
    CUnit& Hero(WORD id, int hostKind, int owner = kOwn) {
        CUnit& u = AddUnit(id, hostKind, owner, 20, 20);
        u.kind = hostKind;
        u.ApplyKind(1);
        return u;
    }
    // A building of the kind, 120 of 300 hit points, at cell (30, 30).
    CStructure& Building(WORD id, int kind) {
        auto s = std::make_unique<CStructure>();
        s->view = &view();
        s->id = id;
        s->kind = kind;
        s->owner = kOwn;
        s->posX = s->drawX = 30 * 256;
        s->posY = s->drawY = 30 * 256;
        s->hitPoints = 120;
        s->maxHitPoints = 300;
        CStructure& ref = *s;
        view().AddObject(std::move(s));
        return ref;
    }
    void Select(std::initializer_list<CGameObject*> objects) {
        for (CGameObject* o : objects)
            o->selected = 1;
        view().CountPlayerObjects();
    }
    static std::unique_ptr<CClientItem> Item(WORD code, BYTE flags, LONG count = 1) {
        auto item = std::make_unique<CClientItem>();
        item->type = code;
        item->flags = flags;
        item->count = count;
        return item;
    }
    static void Wear(CUnit& u, int slot, WORD code, BYTE flags = 0x06) {
        auto item = Item(code, flags);
        item->containerKind = ItemContainerWorn;
        u.wornItems[size_t(slot)] = std::move(item);
    }
    // Starts dragging the item from the shelf's index (a still cursor is not loaded).
    CClientItem* DragFromShelf(std::unique_ptr<CClientItem> item, int index) {
        item->containerKind = ItemContainerBackpack;
        CClientItem* raw = item.release();
        window->DragItem = raw;
        window->DragSource = static_cast<CItemContainer*>(&shelf);
        window->DragIndex = index;
        return raw;
    }
    // The packets sent since the last call, each without the tick that follows it.
    std::vector<nettest::Bytes> Sent() {
        std::vector<nettest::Bytes> packets;
        const nettest::Bytes tick = nettest::Tick(1);
        for (nettest::Bytes p : remote.sent) {
            if (p.size() >= tick.size() && std::equal(tick.rbegin(), tick.rend(), p.rbegin()))
                p.resize(p.size() - tick.size());
            packets.push_back(p);
        }
        remote.sent.clear();
        return packets;
    }
    // What was posted to the main window since the last call.
    std::vector<UINT> Posted() {
        std::vector<UINT> posted;
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            posted.push_back(msg.message);
        return posted;
    }

    RemoteHostTransport remote{ClientDriver()};
    Shelf shelf;
};

// The bytes of an item move: message 34 for the unit, from, to, item index, value, count.
inline nettest::Bytes Block34(WORD unit, BYTE from, BYTE to, WORD item, WORD value, BYTE count) {
    return {34,
            BYTE(unit),
            BYTE(unit >> 8),
            from,
            to,
            BYTE(item),
            BYTE(item >> 8),
            BYTE(value),
            BYTE(value >> 8),
            count};
}

} // namespace battle_test
