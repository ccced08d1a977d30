// Pictures of the view: a small map of the sample terrain textures, rendered headless through
// the software device and compared with golden pictures in both 16-bit layouts. The map is
// smaller than the screen and lies at its corner, so the mesh reads far beyond its edges (rows
// and columns off the map are drawn as flat tile 0).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/catalogues/terraintiles.h"
#include "foundation/graphics/display.h"
#include "tests/support/goldenpicture.h"
#include "tests/view3d/viewfixture.h"

namespace view3d_test {
namespace {

class ViewPicture : public ViewTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Format555() const override { return GetParam(); }
    void TearDown() override {
        FreeTerrainTiles();
        ShutdownDisplay();
        FreeBlendTable();
        SetD3DViewFactory(nullptr);
        DisplayFlags = 0;
        ViewTest::TearDown();
    }
};

// 12 x 10 cells: grass and earth, a hill, a pond of animated water, sand, rock and road.
D3DTerrainPlanes SmallMap(FlatMap& map, LONG frame) {
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const size_t i = size_t(y * map.width + x);
            int cls = (x + y / 3) % 5 == 0 ? 4 : 0;            // earth patches on grass
            if ((x - 8) * (x - 8) + (y - 6) * (y - 6) < 5)
                cls = 8 + (x + y) % 4;                            // the pond
            if (y == 2)
                cls = 28;                                         // a road
            if (x == 0)
                cls = 12 + y % 2 * 4;                             // sand and rock along the edge
            map.tiles[i] = WORD(cls << 6 | ((x * 5 + y) % 4) << 4 | ((x * 3 + y * 7) % 16));
            const int hx = x - 4, hy = y - 5;
            const int hill = 48 - 5 * (hx * hx + hy * hy);
            map.heights[i] = static_cast<signed char>(hill > 0 ? hill : 0);
            map.shade[i] = BYTE(10 + 6 * ((x + 2 * y) % 12));
        }
    return map.Planes(frame);
}

TEST_P(ViewPicture, ASmallMapOfTheSampleTexturesFromItsCorner) {
    InstallD3DView();
    DisplayFlags = DisplayFlagD3DView;
    ASSERT_EQ(InitDisplay(), TRUE);
    ASSERT_NE(D3DView, nullptr);
    MountArchive("graphics.res");
    FlatMap map(12, 10, 0);
    LoadTerrainTiles(0xFFFFFFFFu);
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(TerrainTextureSurfaces[size_t(2 * i)], nullptr) << "graphics\\terrain.3d\\ " << i;
    ASSERT_TRUE(D3DView->LoadTerrainTextures(TerrainTextureSurfaces));
    ASSERT_TRUE(boxes.empty());

    // Two cells in from the map's top left, so that its edges show.
    const RECT cells{-2, -2, 18, 13};
    std::vector<BYTE> lights(size_t((15 + 8) * (20 + 7)), 255);
    lights[size_t(8 * 27 + 9)] = 0; // one bright corner
    const D3DTerrainPlanes planes = SmallMap(map, 4);
    D3DView->BuildTerrainMesh(&cells, &planes, lights.data());
    ASSERT_TRUE(D3DView->ClearViewport());
    ASSERT_TRUE(D3DView->RenderScene());

    // The picture goes through the display's back buffer, which the golden pictures read.
    CDisplaySurface* target = D3DView->RenderTarget();
    ASSERT_TRUE(LockBackBuffer());
    for (LONG y = 0; y < 480; ++y)
        std::memcpy(static_cast<BYTE*>(SurfaceDesc.lpSurface) + y * SurfaceDesc.lPitch,
                    target->Pixels() + y * target->Pitch(), 640 * 2);
    UnlockBackBuffer();
    const RECT all{0, 0, 640, 480};
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR,
                                               GetParam() ? "smallmap_555" : "smallmap_565", all));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ViewPicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "555" : "565"; });

} // namespace
} // namespace view3d_test
