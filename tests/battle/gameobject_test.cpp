// The display object base: screen placement with its clamps and the layer tables, facing
// towards a point, the ground height, fog state and the sight reveal, copies, and the health
// bar and group number as golden pictures in both pixel formats.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "battle/battleview.h"
#include "battle/gameobject.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "platform/msgbox.h"
#include "tests/battle/battlefixture.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/goldenpicture.h"

namespace battle_test {
namespace {

// A display object of a given footprint.
class Footprint : public CGameObject {
public:
    Footprint(WORD objectId, int w, int h) : m_w(w), m_h(h) { id = objectId; }
    int GetWidthCells() const override { return m_w; }
    int GetHeightCells() const override { return m_h; }

private:
    int m_w, m_h;
};

using GameObjectTest = BattleViewTest;

// The centre of a cell in 256ths.
int Centre(int cell) {
    return cell * 256 + 128;
}

TEST_F(GameObjectTest, ScreenPlacementClampsToTheTablesReach) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    view().originX = view().originY = 10;
    ASSERT_EQ(view().viewWidth, 15);
    ASSERT_EQ(view().viewHeight, 15);
    const struct {
        const char* what;
        int w, h, cellX, cellY;
        int left, top, right, bottom, onScreen;
    } cases[] = {
        {"inside", 1, 1, 20, 20, 10, 10, 10, 10, 1},
        {"wholly left", 1, 1, 5, 20, -3, 10, -5, 10, 0},
        {"reaching in from the left", 4, 1, 7, 20, -3, 10, 0, 10, 1},
        {"wider than the view", 30, 2, 9, 12, -1, 2, 17, 3, 1},
        {"right of the view", 1, 1, 28, 20, 18, 10, 17, 10, 0},
        {"far below", 1, 1, 20, 32, 10, 22, 10, 21, 0},
        {"tall, reaching below", 1, 20, 20, 20, 10, 10, 10, 21, 1},
        {"above", 1, 1, 20, 2, 10, -3, 10, -8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Footprint o(1, c.w, c.h);
        o.view = &view();
        o.drawX = Centre(c.cellX);
        o.drawY = Centre(c.cellY);
        o.ComputeScreenPos();
        EXPECT_EQ(o.cellX, c.cellX);
        EXPECT_EQ(o.cellY, c.cellY);
        EXPECT_EQ(o.viewLeft, c.left);
        EXPECT_EQ(o.viewTop, c.top);
        EXPECT_EQ(o.viewRight, c.right);
        EXPECT_EQ(o.viewBottom, c.bottom);
        EXPECT_EQ(o.onScreen, c.onScreen);
        EXPECT_EQ(o.screenX, (c.cellX - 10) * 32 + 16);
        EXPECT_EQ(o.screenY, (c.cellY - 10) * 32 + 16);
        EXPECT_EQ(o.centreX, c.w * 128 + c.cellX * 256);
        EXPECT_EQ(o.centreScreenY, ((c.h * 128 + c.cellY * 256) >> 3) - 320);
    }
}

TEST_F(GameObjectTest, StructuresFillEveryCoveredCellOthersTheirCentresCell) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    view().originX = view().originY = 10;
    auto count = [&](int layer, const CGameObject* o) {
        const auto& table = view().layers[size_t(layer)];
        return std::count(table.begin(), table.end(), o);
    };
    Footprint wide(1, 30, 2);
    wide.view = &view();
    wide.drawX = Centre(9);
    wide.drawY = Centre(12);
    wide.ComputeScreenPos();
    wide.RegisterInLayer(LayerStructures, &wide);
    EXPECT_EQ(count(LayerStructures, &wide), 19 * 2);
    EXPECT_EQ(view().layers[LayerStructures][size_t(view().CellIndex(17, 3))], &wide);
    EXPECT_EQ(view().layers[LayerStructures][size_t(view().CellIndex(-1, 2))], &wide);

    Footprint unit(2, 2, 2);
    unit.view = &view();
    unit.drawX = Centre(20);
    unit.drawY = Centre(21);
    unit.ComputeScreenPos();
    unit.RegisterInLayer(LayerWalking, &unit);
    EXPECT_EQ(count(LayerWalking, &unit), 1);
    EXPECT_EQ(view().layers[LayerWalking][size_t(view().CellIndex(11, 12))], &unit);

    Footprint away(3, 1, 1);
    away.view = &view();
    away.drawX = Centre(5);
    away.drawY = Centre(20);
    away.ComputeScreenPos();
    for (int layer = 0; layer < LayerCount; ++layer)
        away.RegisterInLayer(layer, &away);
    for (int layer = 0; layer < LayerCount; ++layer)
        EXPECT_EQ(count(layer, &away), 0);
}

TEST(GameObject, DirectionToSixteenVectorsAndItself) {
    CGameObject o;
    o.posX = 5000;
    o.posY = 7000;
    for (int d = 0; d < 16; ++d) {
        const double a = d * M_PI / 8;
        const int dx = static_cast<int>(std::lround(std::sin(a) * 1000));
        const int dy = static_cast<int>(std::lround(-std::cos(a) * 1000));
        EXPECT_EQ(o.DirectionTo(o.posX + dx, o.posY + dy), d) << dx << ", " << dy;
    }
    EXPECT_EQ(o.DirectionTo(o.posX, o.posY), 4);
    // Steps of the same kind far from the origin.
    EXPECT_EQ(o.DirectionTo(o.posX - 3, o.posY + 4000), 8);
    EXPECT_EQ(o.DirectionTo(o.posX + 4000, o.posY + 1000), 4);
}

TEST_F(GameObjectTest, TheGroundHeightIsBilinearAndStaysOnTheMap) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    CTerrainMap& map = *view().TerrainMap();
    // A slope: 8 up per cell eastwards, 5 down per cell southwards.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            map.heights[map.Index(x, y)] = static_cast<signed char>(8 * (x - 10) - 5 * (y - 20));
    const struct {
        int x, y; // centre in 256ths (footprint 1: the displayed position)
        int height;
    } cases[] = {
        {10 * 256, 20 * 256, 0},          // a vertex
        {10 * 256 + 128, 20 * 256, 4},    // half a cell east
        {10 * 256, 20 * 256 + 128, -2},   // half a cell south: -5 / 2 toward zero
        {10 * 256 + 96, 20 * 256 + 200, 0}, // top 3, bottom -2, 25/32 of the way: 3 - 3
        {11 * 256, 21 * 256, 3},
    };
    for (const auto& c : cases) {
        Footprint o(1, 1, 1);
        o.view = &view();
        o.drawX = c.x;
        o.drawY = c.y;
        o.ComputeScreenPos();
        EXPECT_EQ(o.groundHeight, c.height) << c.x << ", " << c.y;
    }
    // Positions off the map read the nearest edge cells.
    Footprint off(1, 1, 1);
    off.view = &view();
    for (auto [x, y] : {std::pair{-40000, -40000}, {1 << 20, 1 << 20}, {-1, 70 * 256}}) {
        off.drawX = x;
        off.drawY = y;
        off.ComputeScreenPos();
        const int cx = std::clamp(x >> 8, 0, 63), cy = std::clamp(y >> 8, 0, 63);
        EXPECT_EQ(off.groundHeight, map.Height(cx, cy)) << x << ", " << y;
    }
}

TEST_F(GameObjectTest, ASelectedObjectWalkingIntoFogIsDeselectedAndTheViewRecounts) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    CTerrainMap& map = *view().TerrainMap();
    auto object = std::make_unique<CGameObject>();
    object->id = 7;
    CGameObject* o = view().AddObject(std::move(object));
    o->view = &view();
    o->SetSelected(1);
    view().CountPlayerObjects();
    ASSERT_EQ(view().SelectedCount(), 1);
    // One corner in sight keeps it visible.
    o->cellX = 20;
    o->cellY = 20;
    map.tiles[map.Index(21, 21)] |= TileSightBits;
    EXPECT_EQ(o->UpdateFog(), 0);
    EXPECT_EQ(o->fogState, 0);
    // Into explored ground that is not in sight.
    o->cellX = 30;
    InfoWindow().seen.clear();
    view().UpdateObjects();
    EXPECT_EQ(o->fogState, 1);
    EXPECT_EQ(o->selected, 0);
    EXPECT_EQ(view().SelectedCount(), 0);
    EXPECT_EQ(InfoWindow().Count(MsgSelectionChanged), 1);
    // Hidden and not selected: nothing to report.
    EXPECT_EQ(o->UpdateFog(), 0);
    // Off the map the nearest cells are read.
    o->cellX = -100;
    o->cellY = 5000;
    EXPECT_EQ(o->UpdateFog(), 0);
    EXPECT_EQ(o->fogState, 1);
}

class RevealTest : public GameObjectTest {
protected:
    void SetUp() override {
        GameObjectTest::SetUp();
        Open();
        view().SetTerrainMap(FlatMap(64, 64));
        auto own = std::make_unique<CPlayer>(1, 0);
        own->relations[1] = PlayerRelationSelf; // 10: shares sight with itself
        view().SetPlayer(1, std::move(own));
        view().SetOwnPlayer(1);
        auto unit = std::make_unique<Footprint>(9, 1, 1);
        unit->owner = 1;
        unit->sight = 2048;
        object = static_cast<Footprint*>(view().AddObject(std::move(unit)));
        object->view = &view();
        Place(30, 30);
    }
    void Place(int cellX, int cellY, int offset = 0) {
        object->posX = object->drawX = Centre(cellX) + offset;
        object->posY = object->drawY = Centre(cellY);
        object->ComputeScreenPos();
    }
    bool InSight(int x, int y) {
        return (view().TerrainMap()->Tile(x, y) & TileSightBits) == TileSightBits;
    }
    Footprint* object = nullptr;
};

TEST_F(RevealTest, TheSightSpreadsOverFlatGroundAndStopsAfterTheLastOpenRing) {
    view().ComputeLineOfSight(*object);
    for (int k = 0; k <= 9; ++k)
        EXPECT_EQ(view().SightBudget(k, 0), 1088 - 128 * k) << k;
    // Ring 10 is never reached.
    EXPECT_EQ(view().SightBudget(10, 0), 0);
    EXPECT_EQ(view().SightBudget(0, -10), 0);
    // A hill in the way costs its height.
    view().TerrainMap()->heights[view().TerrainMap()->Index(31, 30)] = 100;
    view().ComputeLineOfSight(*object);
    EXPECT_EQ(view().SightBudget(1, 0), 1088 - 128 - 100);
}

TEST_F(RevealTest, RevealOnlyAtCellCentresWithAChangedHostPosition) {
    object->Tick();
    EXPECT_EQ(object->lastRevealX, object->posX);
    EXPECT_EQ(view().fogChanged, 1);
    // The last axis cell with sight left opens its 2 x 2 block; beyond it nothing.
    EXPECT_TRUE(InSight(30, 30));
    EXPECT_TRUE(InSight(38, 30));
    EXPECT_TRUE(InSight(39, 30));
    EXPECT_FALSE(InSight(40, 30));
    EXPECT_TRUE(InSight(22, 30));
    EXPECT_FALSE(InSight(21, 30));

    // Standing still opens nothing again.
    for (WORD& tile : view().TerrainMap()->tiles)
        tile &= static_cast<WORD>(~TileInSight);
    object->Tick();
    EXPECT_FALSE(InSight(30, 30));
    // Between cell centres: no reveal though the host position moved.
    Place(31, 30, 40);
    object->Tick();
    EXPECT_FALSE(InSight(31, 30));
    EXPECT_NE(object->lastRevealX, object->posX);
    // At the next centre it opens.
    Place(32, 30);
    object->Tick();
    EXPECT_TRUE(InSight(32, 30));
    EXPECT_EQ(object->lastRevealX, object->posX);

    // An owner that does not share sight, or no sight, opens nothing.
    for (WORD& tile : view().TerrainMap()->tiles)
        tile &= static_cast<WORD>(~TileInSight);
    view().OwnPlayer()->relations[1] = PlayerRelationHostile;
    Place(40, 40);
    object->Tick();
    object->RevealAround();
    EXPECT_FALSE(InSight(40, 40));
    view().OwnPlayer()->relations[1] = PlayerRelationSelf;
    object->sight = 0;
    object->RevealAround();
    EXPECT_FALSE(InSight(40, 40));
}

TEST_F(RevealTest, ARevealNearTheEdgeStaysOnTheMap) {
    object->sight = 32000;
    const std::vector<WORD> before = view().TerrainMap()->tiles;
    for (auto [x, y] : {std::pair{0, 0}, {63, 63}, {-50, 10}, {300, 300}}) {
        Place(x, y);
        object->RevealAround();
    }
    EXPECT_EQ(view().TerrainMap()->tiles.size(), before.size());
    // Nothing within 7 cells of the edge is looked through, but what an eye nearby sees of
    // the border is opened.
    Place(8, 8);
    object->RevealAround();
    EXPECT_TRUE(InSight(8, 8));
}

TEST(GameObject, ACopyHasItsOwnItemsAndLists) {
    CGameObject o;
    o.id = 3;
    o.posX = 100;
    o.targetList = {1, 2};
    o.effects = {0x00050010};
    o.effectPoints = {{1, 2, 3, 4, 5}};
    std::strcpy(o.name, "Rolf");
    auto item = std::make_unique<CClientItem>(12);
    item->SetType(0x0E05, 4);
    item->AddProperty(41, 6);
    o.items.push_back(std::move(item));
    CGameObject copy(o);
    EXPECT_EQ(copy.id, 3);
    EXPECT_EQ(copy.posX, 100);
    EXPECT_EQ(copy.targetList, o.targetList);
    EXPECT_EQ(copy.effects, o.effects);
    EXPECT_EQ(copy.effectPoints, o.effectPoints);
    EXPECT_STREQ(copy.name, "Rolf");
    ASSERT_EQ(copy.items.size(), 1u);
    EXPECT_NE(copy.items[0].get(), o.items[0].get());
    EXPECT_EQ(copy.items[0]->properties, o.items[0]->properties);
    EXPECT_EQ(copy.FindEffect(5), 0);
    EXPECT_EQ(copy.FindEffect(6), -1);
    EXPECT_EQ(copy.groupNumber, -1);
    EXPECT_EQ(CGameObject().dirty, 1);
}

TEST_F(GameObjectTest, TheCheckReportsAnObjectOutOfPlaceInNeutralWords) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    std::vector<std::string> boxes;
    const MessageBoxHook old = platform::SetMessageBoxHook([&](const char* text, const char*, UINT) {
        boxes.emplace_back(text);
        return IDOK;
    });
    CGameObject o;
    o.view = &view();
    o.id = 12;
    o.posX = o.posY = Centre(30);
    EXPECT_TRUE(o.AssertValid());
    o.posX = Centre(60);
    EXPECT_FALSE(o.AssertValid());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Display object 12 is out of place: cell 60, 30, player -1, picture 0");
    // Outside a battle nothing is checked.
    window->ScreenFlags = 0;
    EXPECT_TRUE(o.AssertValid());
    platform::SetMessageBoxHook(old);
}

// --- Pictures

class OverlayPicture : public toolkit_test::ToolkitTest,
                       public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Open(GetParam());
        m_font = Font3;
        Font3 = font.get();
    }
    void TearDown() override {
        Font3 = m_font;
        Close();
    }
    static std::string Name(const char* base) {
        return std::string(base) + (GetParam() ? "_555" : "_565");
    }

private:
    CGameFont* m_font = nullptr;
};

TEST_P(OverlayPicture, HealthBarsAndGroupNumbers) {
    CBattleView view(0, 0, 480, 480);
    CGameObject o;
    o.view = &view;
    const CGameObject::BarColour bright{0, 255, 0}, medium{0, 192, 0}, dark{0, 128, 0};
    const RECT area{0, 0, 96, 40};
    LockBackBuffer();
    FillRect(0, 0, 96, 40, PixelFormat.MakePixel(40, 60, 200));
    // Full form: the grey background, then 20 pixels filled.
    o.DrawBar(0, 48, 6, 20, bright, medium, dark);
    o.groupNumber = 3;
    o.DrawGroupNumber(60, 2);
    // Dimmed while every bar is shown and the object is not selected.
    view.ShowAllHitPoints = 1;
    o.DrawBar(0, 48, 26, 30, bright, medium, dark);
    o.groupNumber = 12;
    o.DrawGroupNumber(60, 22);
    // Selected: the full form again; no number outside a group.
    o.selected = 1;
    o.DrawBar(0, 48, 34, 10, bright, medium, dark);
    o.groupNumber = 0;
    o.DrawGroupNumber(80, 30);
    UnlockBackBuffer();
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name("overlays"), area));
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, OverlayPicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
