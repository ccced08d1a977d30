// The view in the game's window: SDL's dummy video driver under the display, the flag set by
// the test; the rendered terrain is presented into the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/graphics/display.h"
#include "platform/d3d/raster.h"
#include "platform/video_sdl.h"
#include "tests/view3d/viewfixture.h"

namespace view3d_test {
namespace {

// Runs the terrain view through the real display start-up, with SDL as the video backend, and
// checks that one flat, lit colour comes out in the window. The fixture picks SDL's dummy driver
// before anything can start SDL video, because SDL reads that variable when the video subsystem
// starts. The test then builds a one-colour texture, meshes, renders and presents it, and reads
// the pixels back from the window's renderer. The teardown shuts the display before the base
// fixture's own teardown, and runs even when an ASSERT leaves the test early.
class SdlView : public ViewTest {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ViewTest::SetUp();
        platform::UseSdlVideo();
    }
    void TearDown() override {
        ShutdownDisplay();
        FreeBlendTable();
        SetD3DViewFactory(nullptr);
        DisplayFlags = 0;
        ViewTest::TearDown();
    }
};

TEST_F(SdlView, TheRenderedTerrainIsPresentedInTheWindow) {
    InstallD3DView();
    DisplayFlags = DisplayFlagD3DView;
    ASSERT_EQ(InitDisplay(), TRUE);
    auto* v = dynamic_cast<CD3DView*>(D3DView);
    ASSERT_NE(v, nullptr);
    auto* window = static_cast<SDL_Window*>(DirectDraw->Backend().NativeWindow());
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Tarvel : Ashen Vow");

    PALETTEENTRY entries[256] = {};
    entries[1] = {200, 120, 40, 0};
    auto palette = v->CreatePalette(entries, 256);
    D3DTerrainSurfaces table;
    table[0] = v->CreateTextureSurface(256, 256);
    table[0]->SetPalette(palette);
    DDSURFACEDESC d;
    ASSERT_EQ(table[0]->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
    // Filled row by row, since the surface's pitch may be wider than its 256 pixels. Each byte is
    // palette index 1, the colour set above.
    for (DWORD y = 0; y < 256; ++y)
        std::memset(static_cast<BYTE*>(d.lpSurface) + y * DWORD(d.lPitch), 1, 256);
    table[0]->Unlock(d.lpSurface);
    ASSERT_TRUE(v->LoadTerrainTextures(table));
    FlatMap map(30, 30, 0);
    // 20 x 15 cells of 32 pixels fill the 640 x 480 screen, and all lie inside the 30 x 30 map.
    const RECT cells{5, 5, 25, 20};
    const D3DTerrainPlanes planes = map.Planes();
    v->BuildTerrainMesh(&cells, &planes, nullptr);
    ASSERT_TRUE(v->ClearViewport());
    ASSERT_TRUE(v->RenderScene());
    ASSERT_TRUE(v->Present());

    SDL_Renderer* renderer = SDL_GetRenderer(window);
    ASSERT_NE(renderer, nullptr);
    std::vector<WORD> shown(640 * 480);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB565, shown.data(), 1280),
              0)
        << SDL_GetError();
    // Lit white with the brightest specular grey (shade 0): 200 + 64, 120 + 64, 40 + 64.
    const WORD lit = WORD(PackPixel(MakePixelFormat565(), 255, 184, 104));
    EXPECT_EQ(shown[300 * 640 + 320], lit);
    EXPECT_EQ(shown[479 * 640 + 639], lit);
    WORD rendered;
    // The offset is in bytes: 640 bytes into row 300 is x = 320, the pixel already checked in the
    // window.
    std::memcpy(&rendered, v->RenderTarget()->Pixels() + 300 * v->RenderTarget()->Pitch() + 640, 2);
    EXPECT_EQ(rendered, lit);
}

} // namespace
} // namespace view3d_test
