// What lies under the pointer, read from a hit list and relief filled here as the frame fills
// them: the pointer flags, the hover object and cell, the row of a screen point on sloping
// ground, and the cursor the view chooses from them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/mapcursor.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "shell/shellglobals.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

constexpr int kUsable = 5;
constexpr int kIndestructible = 6;
constexpr int kWall = 7;

class PointerTest : public BattleViewTest {
protected:
    void SetUp() override {
        BattleViewTest::SetUp();
        ShiftDown = AltDown = CtrlDown = 0;
        m_descs.swap(StructureDescs);
        StructureDescs.resize(8);
        for (int id : {kUsable, kIndestructible, kWall}) {
            auto desc = std::make_unique<CStructureSpriteFile>("test");
            desc->id = id;
            desc->usable = id == kUsable;
            desc->indestructible = id == kIndestructible;
            StructureDescs[size_t(id)] = std::move(desc);
        }
    }
    void TearDown() override {
        ShiftDown = AltDown = CtrlDown = 0;
        MousePointer.EndFrame();
        StructureDescs.swap(m_descs);
        BattleViewTest::TearDown();
    }
    // The own player 1, hostile player 2, a map whose cells are explored, the view's relief
    // flat (row r from 32 r to 32 r + 32), the origin at (10, 10) and the tiles of columns
    // 10 to 21 in sight: a cell with a corner in sight is in sight, so view columns 0 to 11
    // are, 12 and on are not.
    void OpenMap() {
        Open();
        view().SetPlayer(1, std::make_unique<CPlayer>(1, 3));
        view().SetPlayer(2, std::make_unique<CPlayer>(2, 4));
        view().SetOwnPlayer(1);
        view().OwnPlayer()->relations[2] = PlayerRelationHostile;
        view().SetTerrainMap(FlatMap(128, 128));
        view().originX = 10;
        view().originY = 10;
        view().AllocViewTables();
        CTerrainMap& map = *view().TerrainMap();
        for (int y = 5; y <= 40; ++y)
            for (int x = 10; x <= 21; ++x)
                map.tiles[size_t(map.Index(x, y))] |= TileInSight;
        FlatRelief(view());
    }
    // An object drawn at the rectangle.
    StubObject& Drawn(WORD id, RECT rect, int owner = 1,
                      GameObjectClass tag = GameObjectClass::Unit, int kind = 0) {
        StubObject& o = Add(id, tag);
        o.owner = owner;
        o.kind = kind;
        o.hitPoints = 5;
        view().AddHitRect(rect, id);
        return o;
    }
    DWORD HitAt(LONG x, LONG y) {
        MousePointer.MoveTo(x, y);
        return view().HitTestPointer();
    }

    std::vector<std::unique_ptr<CStructureSpriteFile>> m_descs;
};

TEST_F(PointerTest, TheRowOfAPointFollowsTheRelief) {
    OpenMap();
    // Flat: each row 32 pixels high; a point on the edge between two rows is the lower one's.
    EXPECT_EQ(view().RowAtScreenY(100, 0), 0);
    EXPECT_EQ(view().RowAtScreenY(100, 31), 0);
    EXPECT_EQ(view().RowAtScreenY(100, 32), 1);
    EXPECT_EQ(view().RowAtScreenY(100, 5 * 32 + 3), 5);
    // The top edge of row 5 rises 16 pixels at column 2's left vertex: the edge runs from
    // 144 at x = 64 to 160 at x = 96.
    view().vertexY[size_t(view().VertexIndex(2, 5))] = 144;
    view().cellTop[size_t(view().CellIndex(2, 5))] = 144;
    EXPECT_EQ(view().RowAtScreenY(64, 148), 5);
    EXPECT_EQ(view().RowAtScreenY(80, 148), 4); // the edge lies at 152 there
    EXPECT_EQ(view().RowAtScreenY(80, 152), 5);
    EXPECT_EQ(view().RowAtScreenY(95, 158), 4);
    // Below every row's relief: h + 4.
    EXPECT_EQ(view().RowAtScreenY(100, 5000), view().viewHeight + 4);
}

TEST_F(PointerTest, TheFlagsSayWhatLiesUnderThePointer) {
    OpenMap();
    // Newest last: what is drawn later lies in front.
    Drawn(1, {20, 100, 60, 140});                                           // own unit
    Drawn(2, {100, 100, 140, 140}, 2);                                      // hostile unit
    Drawn(3, {180, 100, 220, 140}, 1, GameObjectClass::AirUnit);            // own flyer
    Drawn(4, {260, 100, 300, 140}, 2, GameObjectClass::Structure, kUsable); // usable
    Drawn(5, {20, 200, 60, 240}, 2, GameObjectClass::Structure, kWall);     // destructible
    Drawn(6, {100, 200, 140, 240}, 2);                                      // behind 7
    Drawn(7, {90, 190, 150, 250}, 0, GameObjectClass::Structure, kIndestructible);
    Drawn(8, {180, 200, 220, 240});                                         // behind a hole
    view().AddHitRect({170, 190, 230, 250}, 99);                            // no object 99
    Drawn(9, {400, 100, 440, 140}, 2);                                      // on unseen ground
    struct Case {
        LONG x, y;
        DWORD flags;
        WORD hover;
    };
    const std::vector<Case> cases = {
        {30, 110, PointerUnit, 1},
        {110, 110, PointerUnit | PointerHostile, 2},
        {190, 110, PointerFlyer, 3},
        {270, 110, PointerUsable | PointerHostile, 4},
        {30, 210, PointerStructure | PointerHostile, 5},
        {110, 210, PointerUnit | PointerHostile, 6}, // through the indestructible structure
        {190, 210, 0, 0},                            // an entry without an object stops
        {300, 300, 0, 0},                            // open ground in sight
        {61, 110, 0, 0},                             // a pixel right of unit 1
        {60, 110, PointerUnit, 1},                   // its edge
        {410, 110, PointerUnit | PointerHostile | PointerUnseen, 9},
        {410, 300, PointerUnseen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(HitAt(c.x, c.y), c.flags);
        EXPECT_EQ(view().HoverId(), c.hover);
        EXPECT_EQ(view().hoverCellX, 10 + c.x / 32);
        EXPECT_EQ(view().hoverCellY, 10 + c.y / 32);
    }
}

TEST_F(PointerTest, SacksAndUnseenCellsMarkTheCell) {
    OpenMap();
    StubObject& sack = Drawn(1, {0, 0, 1, 1}, 0, GameObjectClass::BackPack);
    view().layers[LayerSacks][size_t(view().CellIndex(3, 4))] = &sack;
    view().layers[LayerSacks][size_t(view().CellIndex(11, 4))] = &sack;
    view().layers[LayerSacks][size_t(view().CellIndex(12, 4))] = &sack;
    // A sack on a cell in sight.
    EXPECT_EQ(HitAt(3 * 32 + 5, 4 * 32 + 5), PointerSack);
    // View cell (11, 4) is map cell (21, 14): its left corners are in sight, so it is. Cell
    // (12, 4) has no corner in sight: it is unseen and its sack is not shown.
    EXPECT_EQ(view().FogClassAt(21, 14), TileSightBits);
    EXPECT_EQ(view().FogClassAt(22, 14), TileExplored);
    EXPECT_EQ(view().FogClassAt(200, 14), 0);
    EXPECT_EQ(HitAt(12 * 32 + 5, 4 * 32 + 5), PointerUnseen);
    EXPECT_EQ(HitAt(11 * 32 + 5, 4 * 32 + 5), PointerSack);
    EXPECT_EQ(view().hoverCellX, 21);
    EXPECT_EQ(view().hoverCellY, 14);
}

TEST_F(PointerTest, TheInformationPanelsHearWhenTheHoverObjectChanges) {
    OpenMap();
    StubObject& a = Drawn(1, {100, 100, 140, 140});
    StubObject& b = Drawn(2, {200, 100, 240, 140});
    HitAt(110, 110);
    EXPECT_EQ(view().HoverId(), 1);
    a.dirty = b.dirty = 0;
    ForgetSeen();
    // The same object again: nothing to tell.
    HitAt(120, 120);
    EXPECT_EQ(InfoWindow().Count(MsgViewChanged), 0);
    // Another object: both panels hear, both objects are drawn again.
    HitAt(210, 110);
    EXPECT_EQ(InfoWindow().Count(MsgViewChanged), 1);
    EXPECT_EQ(StructureInfo().Count(MsgViewChanged), 1);
    EXPECT_EQ(a.dirty, 1);
    EXPECT_EQ(b.dirty, 1);
    // Outside the view: no object, no flags, the panels hear once.
    ForgetSeen();
    EXPECT_EQ(HitAt(-5, 100), 0u);
    EXPECT_EQ(view().HoverId(), 0);
    EXPECT_EQ(InfoWindow().Count(MsgViewChanged), 1);
    HitAt(-6, 100);
    EXPECT_EQ(InfoWindow().Count(MsgViewChanged), 1);
}

TEST_F(PointerTest, AnObjectUnderTheBottomBarIsNotHovered) {
    OpenMap();
    view().ShowBottomBar();
    ASSERT_TRUE(view().IsBottomBarShown());
    const RECT bar = window->QuickItemBar->ScreenRect();
    Drawn(1, {100, bar.top - 20, 140, bar.top + 20});
    EXPECT_EQ(HitAt(110, bar.top - 5), PointerUnit);
    EXPECT_EQ(view().HoverId(), 1);
    // Over the bar the flags stay but the object is not the hover object.
    EXPECT_EQ(HitAt(110, bar.top + 5) & PointerUnit, PointerUnit);
    EXPECT_EQ(view().HoverId(), 0);
}

TEST_F(PointerTest, TheCursorFollowsThePointerAndTheSelection) {
    OpenMap();
    StubObject& hero = Drawn(1, {20, 100, 60, 140});
    hero.unitFlags = UnitFlagComposedHuman;
    hero.cellX = 11;
    hero.cellY = 13;
    Drawn(2, {100, 100, 140, 140}, 2); // hostile unit
    Drawn(3, {180, 100, 220, 140}, 0, GameObjectClass::Structure, kUsable); // neutral
    StubObject& sack = Drawn(4, {0, 0, 1, 1}, 0, GameObjectClass::BackPack);
    view().layers[LayerSacks][size_t(view().CellIndex(5, 8))] = &sack;
    struct Case {
        const char* what;
        LONG x, y;
        bool selected;
        std::function<void()> set;
        int cursor;
    };
    const std::vector<Case> cases = {
        {"nothing selected, ground", 300, 300, false, [] {}, CursorDefault},
        {"nothing selected, a unit", 110, 110, false, [] {}, CursorSelect},
        {"hero, ground", 300, 300, true, [] {}, CursorMove},
        {"hero, ground, Ctrl", 300, 300, true, [] { CtrlDown = 1; }, CursorSwarm},
        {"hero, hostile unit", 110, 110, true, [] {}, CursorAttack},
        {"hero, hostile unit, Alt", 110, 110, true, [] { AltDown = 1; }, CursorMove},
        {"hero, usable structure", 190, 110, true, [] {}, CursorTown},
        {"hero, own unit (itself)", 30, 110, true, [] {}, CursorSelect},
        {"hero, a sack", 5 * 32 + 4, 8 * 32 + 4, true, [] {}, CursorPickup},
        {"hero, unseen ground", 400, 300, true, [] {}, CursorMove},
        {"hero, mode cast on unseen ground", 400, 300, true,
         [this] { view().commandMode = 5; }, CursorMove},
        {"hero, mode cast", 300, 300, true, [this] { view().commandMode = 5; }, CursorCast},
        {"left edge", 0, 300, true, [] {}, CursorArrow6},
        {"bottom-left corner", 0, ScreenHeight - 1, true, [] {}, CursorArrow5},
        {"top edge", 200, 0, true, [] {}, CursorArrow0},
        {"beside the view: kept", 600, 300, true, [] {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShiftDown = AltDown = CtrlDown = 0;
        view().commandMode = 0;
        hero.SetSelected(c.selected ? 1 : 0);
        view().CountPlayerObjects();
        c.set();
        view().mapCursor = -1;
        MousePointer.MoveTo(c.x, c.y);
        view().UpdateCursor();
        EXPECT_EQ(view().mapCursor, c.cursor);
    }
    // An open box over the ground shows the default cursor.
    view().commandMode = 0;
    const POINT from{280, 280};
    MousePointer.BeginFrame(&from);
    MousePointer.MoveTo(300, 300);
    view().UpdateCursor();
    EXPECT_EQ(view().mapCursor, CursorDefault);
    MousePointer.EndFrame();
    // Outside the battle nothing is chosen.
    window->ScreenFlags = BattleShopOpen;
    view().mapCursor = -1;
    view().UpdateCursor();
    EXPECT_EQ(view().mapCursor, -1);
}

} // namespace
} // namespace battle_test
