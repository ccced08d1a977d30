// The view's size in cells, its tables, scrolling and the origin within the map less its
// border, and the side panel and bottom bar under the map.
#include <gtest/gtest.h>

#include "battle/battleview.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

// A cell is 32 pixels square and partial cells are dropped: 500 high gives 15 rows, so the
// rectangle's bottom is cut to 15 * 32 = 480. The width is not cut: 40 x 40 holds one cell, yet
// the right edge stays at 40 while the bottom becomes 32. Less than one cell gives a view of 0 x
// 0.
TEST(ViewGeometry, TheRectangleGivesWholeCells) {
    const struct {
        LONG width, height;
        int cellsX, cellsY;
        LONG bottom;
    } cases[] = {{480, 480, 15, 15, 480}, {480, 500, 15, 15, 480}, {640, 600, 20, 18, 576},
                 {864, 768, 27, 24, 768}, {40, 40, 1, 1, 32},      {31, 20, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        CBattleView view(0, 0, c.width, c.height);
        EXPECT_EQ(view.viewWidth, c.cellsX);
        EXPECT_EQ(view.viewHeight, c.cellsY);
        EXPECT_EQ(view.Rect(), CRect(0, 0, c.width, c.bottom));
        // The tables reach past the visible cells. Cells run from -3 to w + 2 and from -3 to h +
        // 6, hence (w + 6) * (h + 10); vertices need one more each way, and heights start at -4.
        // For 15 x 15 that is 525 cells, 572 vertices and 621 heights, and an empty view still has
        // its margins.
        const int w = c.cellsX, h = c.cellsY;
        for (const std::vector<CGameObject*>& layer : view.layers)
            EXPECT_EQ(layer.size(), size_t((w + 6) * (h + 10)));
        EXPECT_EQ(view.cellShade.size(), size_t((w + 6) * (h + 10)));
        EXPECT_EQ(view.cellTop.size(), size_t((w + 6) * (h + 10)));
        EXPECT_EQ(view.fogTable.size(), size_t((w + 7) * (h + 11)));
        EXPECT_EQ(view.lightTable.size(), size_t((w + 7) * (h + 11)));
        EXPECT_EQ(view.vertexY.size(), size_t((w + 7) * (h + 11)));
        EXPECT_EQ(view.cellHeight.size(), size_t((w + 8) * (h + 12)));
        // The corners of each table and the first entry outside.
        EXPECT_EQ(view.CellIndex(-3, -3), 0);
        EXPECT_EQ(view.CellIndex(w + 2, h + 6), (w + 6) * (h + 10) - 1);
        // A column past the right margin has to give -1 and not run on into a neighbouring row's
        // entry.
        EXPECT_EQ(view.CellIndex(w + 3, 0), -1);
        EXPECT_EQ(view.CellIndex(0, h + 7), -1);
        EXPECT_EQ(view.CellIndex(-4, 0), -1);
        EXPECT_EQ(view.VertexIndex(-3, -3), 0);
        EXPECT_EQ(view.VertexIndex(w + 3, h + 7), (w + 7) * (h + 11) - 1);
        EXPECT_EQ(view.VertexIndex(w + 4, 0), -1);
        EXPECT_EQ(view.HeightIndex(-4, -4), 0);
        EXPECT_EQ(view.HeightIndex(w + 3, h + 7), (w + 8) * (h + 12) - 1);
        EXPECT_EQ(view.HeightIndex(0, h + 8), -1);
        EXPECT_EQ(view.FullRedraw, 1);
    }
}

TEST(ViewGeometry, ScrollingStaysInsideTheMapLessItsBorder) {
    CBattleView view(0, 0, 480, 480);
    // Without a map nothing scrolls.
    view.ScrollX(3);
    EXPECT_EQ(view.pendingScrollX, 0);
    view.SetTerrainMap(FlatMap(64, 48));
    EXPECT_EQ(view.mapWidth, 64);
    EXPECT_EQ(view.mapHeight, 48);
    // Setting the map does not move the origin.
    EXPECT_EQ(view.originX, 0);
    // The origin is put on the border's inner edge by hand, so any step left or up must be
    // refused.
    view.originX = view.originY = 8;
    view.ScrollX(-1);
    EXPECT_EQ(view.pendingScrollX, 0);
    view.ScrollY(-5);
    EXPECT_EQ(view.pendingScrollY, 0);
    // Steps add up in the pending scroll while the origin itself stays at 8.
    view.ScrollX(2);
    view.ScrollX(3);
    EXPECT_EQ(view.pendingScrollX, 5);
    // The right bound: 64 - 8 - 15.
    view.ScrollX(100);
    // Only the sum of origin and pending scroll is bounded: 8 + 5 + 100 is cut to 41, which leaves
    // 33 pending. The row bound below is 48 - 8 - 15 = 25.
    EXPECT_EQ(view.originX + view.pendingScrollX, 41);
    view.ScrollY(100);
    EXPECT_EQ(view.originY + view.pendingScrollY, 25);
    view.ScrollX(-30);
    EXPECT_EQ(view.originX + view.pendingScrollX, 11);
}

// The highest origin would be 32 - 8 - 27 = -3 across and 32 - 8 - 24 = 0 down, both below the
// border's 8. With no valid range left the target is 0 on both axes, whichever way the scroll
// goes.
TEST(ViewGeometry, AMapSmallerThanTheViewKeepsTheOriginAtZero) {
    // 1024 x 768: 27 x 24 cells over a 32 x 32 map.
    CBattleView view(0, 0, 864, 768);
    view.SetTerrainMap(FlatMap(32, 32));
    view.originX = view.originY = 6;
    view.ScrollX(1);
    view.ScrollY(-1);
    EXPECT_EQ(view.originX + view.pendingScrollX, 0);
    EXPECT_EQ(view.originY + view.pendingScrollY, 0);
    view.SetOrigin(16, 16);
    EXPECT_EQ(view.originX + view.pendingScrollX, 0);
    EXPECT_EQ(view.originY + view.pendingScrollY, 0);
    // Allocating the tables corrects the origin itself, where scrolling and SetOrigin are checked
    // through the pending scroll.
    view.originX = view.originY = 5;
    view.AllocViewTables();
    EXPECT_EQ(view.originX, 0);
    EXPECT_EQ(view.originY, 0);
    // Every cell the view's tables cover reads through the map's accessors: cells off the map
    // read as unexplored.
    const CTerrainMap& map = *view.TerrainMap();
    int onMap = 0, off = 0;
    // The ranges are those of the height table, the widest one: 35 columns by 36 rows from -4.
    // With the origin at 0, 31 * 32 = 992 cells fall on the map and 268 lie left of it or above
    // it.
    for (int y = -4; y < view.viewHeight + 8; ++y) {
        for (int x = -4; x < view.viewWidth + 4; ++x) {
            const int mx = view.originX + x, my = view.originY + y;
            if (map.Contains(mx, my)) {
                ++onMap;
                EXPECT_EQ(map.Tile(mx, my) & TileSightBits, TileExplored);
            } else {
                ++off;
                EXPECT_EQ(map.Tile(mx, my), 0);
                EXPECT_EQ(map.Height(mx, my), 0);
            }
        }
    }
    // Both counts must be above zero, or one branch of the loop would have checked nothing.
    EXPECT_GT(onMap, 0);
    EXPECT_GT(off, 0);
}

TEST_F(BattleViewTest, SetOriginStopsAtTheBorderAndTellsTheMinimap) {
    Open();
    // Without a map there are no bounds to apply, and the minimap is not told.
    view().SetOrigin(20, 20);
    EXPECT_EQ(MiniMap().Count(MsgViewChanged), 0);
    view().SetTerrainMap(FlatMap(64, 64));
    view().originX = view().originY = 20;
    // With 15 x 15 cells on a 64 x 64 map each axis is held between 8 and 64 - 8 - 15 = 41,
    // independently of the other: (-50, 30) changes only x.
    const struct {
        int x, y, toX, toY;
    } cases[] = {{2, 3, 8, 8}, {-50, 30, 8, 30}, {100, 100, 41, 41}, {41, 8, 41, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ForgetSeen();
        view().SetOrigin(c.x, c.y);
        EXPECT_EQ(view().originX + view().pendingScrollX, c.toX);
        EXPECT_EQ(view().originY + view().pendingScrollY, c.toY);
        // The whole list is compared, so a second message would fail too. A target that had to be
        // cut still sends its one message.
        EXPECT_EQ(MiniMap().seen, (std::vector<Seen>{{MsgViewChanged, 0, 0}}));
    }
}

TEST_F(BattleViewTest, TheFactoryGivesTheViewItsSizeAtEachScreenSize) {
    const struct {
        const char* commandLine;
        CRect rect;
        int cellsX, cellsY;
    } cases[] = {{"", CRect(0, 0, 480, 480), 15, 15},
                 {"-800", CRect(0, 0, 640, 576), 20, 18},
                 {"-1024", CRect(0, 0, 864, 768), 27, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        Open(c.commandLine);
        EXPECT_EQ(view().Rect(), c.rect);
        EXPECT_EQ(view().viewWidth, c.cellsX);
        EXPECT_EQ(view().viewHeight, c.cellsY);
        // The panels under the map are placed from the view's bottom.
        EXPECT_EQ(window->BackpackPanel->Rect().bottom, c.rect.bottom);
        window.reset();
    }
}

TEST_F(BattleViewTest, ThePanelsShownDecideTheViewHeight) {
    const struct {
        const char* commandLine;
        // The rows match the height left free, rounded up, so a partly covered row still counts.
        // At 480 the bar leaves 480 - 85 = 395 pixels, 12.3 cells, so 13 rows; with both panels
        // 480 - 175 = 305 pixels give 10.
        int none, side, bar, both;
    } cases[] = {{"", 15, 13, 13, 10}, {"-800", 18, 16, 16, 13}, {"-1024", 24, 22, 22, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        Open(c.commandLine);
        CBattleView& v = view();
        const LONG R = v.Rect().right, B = v.Rect().bottom;
        CPanel* bar = window->QuickItemBar;
        CPanel* side = window->BackpackPanel;

        v.ShowBottomBar();
        EXPECT_TRUE(EffectPlayed(7));
        EXPECT_EQ(bar->Parent(), &v);
        EXPECT_EQ(bar->Rect(), CRect(0, B - 85, R, B));
        EXPECT_EQ(v.viewHeight, c.bar);
        EXPECT_EQ(RightColumn().Count(MsgViewChanged), 1);

        v.ShowSidePanel();
        EXPECT_TRUE(EffectPlayed(7));
        EXPECT_TRUE(v.IsSidePanelShown());
        EXPECT_EQ(side->Parent(), &v);
        // Showing the side panel lifts a bar already on screen by 90 pixels; its height stays 85.
        EXPECT_EQ(bar->Rect(), CRect(0, B - 175, R, B - 90));
        // The bar is looked at after the side panel.
        EXPECT_EQ(v.viewHeight, c.both);

        v.HideBottomBar();
        EXPECT_TRUE(EffectPlayed(7));
        EXPECT_FALSE(v.IsBottomBarShown());
        EXPECT_EQ(bar->Parent(), nullptr);
        EXPECT_EQ(v.viewHeight, c.side);
        // Showing the side panel and hiding the bar have together added just one message.
        EXPECT_EQ(RightColumn().Count(MsgViewChanged), 2);

        v.ShowBottomBar();
        // Opened after the side panel, the bar goes straight to the raised place, so the order of
        // opening does not matter.
        EXPECT_EQ(bar->Rect(), CRect(0, B - 175, R, B - 90));
        v.HideSidePanel();
        EXPECT_TRUE(EffectPlayed(7));
        EXPECT_EQ(bar->Rect(), CRect(0, B - 85, R, B));
        EXPECT_EQ(v.viewHeight, c.bar);
        v.HideBottomBar();
        EXPECT_EQ(v.viewHeight, c.none);
        EXPECT_FALSE(v.IsSidePanelShown());
        EXPECT_EQ(v.FullRedraw, 1);
        window.reset();
    }
}

TEST_F(BattleViewTest, AViewGrownTallerBringsTheOriginBackInside) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    view().ShowBottomBar();
    ASSERT_EQ(view().viewHeight, 13);
    // This is the lowest origin 13 rows allow. With 15 rows the view would reach row 58, past the
    // border at 56, so hiding the bar must pull the origin back to 41.
    view().originY = 43; // 64 - 8 - 13
    view().HideBottomBar();
    EXPECT_EQ(view().viewHeight, 15);
    EXPECT_EQ(view().originY, 41);
}

TEST_F(BattleViewTest, WithTheShopOpenTheBarLivesInTheShop) {
    Open();
    // The flags have to be set before the bar is shown, since they decide which parent it gets.
    window->ScreenFlags = BattleShown | BattleShopOpen;
    view().ShowBottomBar();
    EXPECT_EQ(window->QuickItemBar->Parent(), window->ShopScreen);
    EXPECT_EQ(window->QuickItemBar->Rect(), CRect(0, 305, 480, 390));
    EXPECT_TRUE(view().IsBottomBarShown());
    // The bar covers none of the map here, so the view keeps all its rows although the bar counts
    // as shown.
    EXPECT_EQ(view().viewHeight, 15);
    view().HideBottomBar();
    EXPECT_EQ(window->QuickItemBar->Parent(), nullptr);
    EXPECT_FALSE(view().IsBottomBarShown());
}

TEST_F(BattleViewTest, WithoutASidePanelItsTogglesDoNothing) {
    Open();
    CPanel* side = window->BackpackPanel;
    window->BackpackPanel = nullptr;
    view().ShowSidePanel();
    EXPECT_FALSE(view().IsSidePanelShown());
    EXPECT_FALSE(EffectPlayed(7));
    view().HideSidePanel();
    EXPECT_FALSE(EffectPlayed(7));
    EXPECT_EQ(view().viewHeight, 15);
    // The pointer goes back before the fixture is torn down.
    window->BackpackPanel = side;
}

} // namespace
} // namespace battle_test
