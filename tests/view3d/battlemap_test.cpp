// The battle view's frame with the terrain view selected: the first battle's map (the small
// sample map glade.tvm) drawn through the view and the rest of the frame, against a golden
// picture.
#include <gtest/gtest.h>

#include "battle/terrainmap.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/graphics/display.h"
#include "tests/battle/framefixture.h"
#include "tests/support/goldenpicture.h"
#include "view3d/d3dview.h"

namespace battle_test {
namespace {

class ViewedBattle : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        InstallD3DView();
        DisplayFlags = DisplayFlagD3DView;
    }
    void TearDown() override {
        FrameTest::TearDown();
        DisplayFlags = 0;
        SetD3DViewFactory(nullptr);
    }
};

TEST_F(ViewedBattle, TheFirstBattlesMapIsDrawnThroughTheView) {
    std::unique_ptr<CTerrainMap> map = CTerrainMap::Read("glade.tvm");
    ASSERT_NE(map, nullptr);
    map->ShadeTerrain(0, 0, 0, 0);
    // All of it seen: the fog would cover the terrain's picture.
    for (WORD& tile : map->tiles)
        tile |= TileSightBits;
    OpenFrame("", false, std::move(map), 8, 8);
    ASSERT_NE(D3DView, nullptr) << "the view is the display";
    ASSERT_TRUE(D3DView->LoadTerrainTextures(TerrainTextureSurfaces));
    Frame();
    // The whole screen: the terrain from the view, the panels as ever.
    const RECT screen{0, 0, 640, 480};
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, "firstbattle_view3d", screen));
    // The next frame draws the terrain again, the water a step on.
    for (int i = 0; i < 4; ++i)
        ++view().frameCounter;
    Frame();
}

} // namespace
} // namespace battle_test
