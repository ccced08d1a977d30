// The display through SDL, under its dummy video driver (no screen needed).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "foundation/graphics/display.h"
#include "platform/video_sdl.h"

namespace {

// Each test opens the display itself with InitDisplay; the fixture only picks the backend and size
// beforehand. The driver variable has to be in the environment before SDL starts its video, and
// the last argument 1 replaces a value the caller's shell may have set.
class SdlDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        platform::UseSdlVideo();
        ScreenWidth = 800;
        ScreenHeight = 600;
    }
    void TearDown() override {
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
    }
};

// The divisors bring both axes to 0..255, so (799, 599) reaches full red and green and (400, 300)
// gives 127 for both. Five bits of red change only about every 25 columns, so close neighbours can
// share a colour.
WORD Gradient(LONG x, LONG y) {
    return PixelFormat.MakePixel(int(x * 255 / 799), int(y * 255 / 599), 128);
}

TEST_F(SdlDisplay, OpensAWindowDrawsAndPresents) {
    ASSERT_EQ(InitDisplay(), TRUE);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    auto* window = static_cast<SDL_Window*>(DirectDraw->Backend().NativeWindow());
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(PixelFormat.mask[0], 0xF800);

    ASSERT_TRUE(LockBackBuffer());
    BYTE* target = static_cast<BYTE*>(SurfaceDesc.lpSurface);
    // lPitch counts bytes, so the row offset is added to the BYTE pointer before the cast to WORD.
    for (LONG y = 0; y < 600; ++y)
        for (LONG x = 0; x < 800; ++x)
            reinterpret_cast<WORD*>(target + y * SurfaceDesc.lPitch)[x] = Gradient(x, y);
    UnlockBackBuffer();
    PresentScreen();
    PresentArea(100, 100, 200, 150);

    // The screen shows what was drawn.
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    ASSERT_NE(renderer, nullptr);
    std::vector<WORD> shown(800 * 600);
    // The last argument is the row length of the array in bytes: 800 pixels of 2 bytes are 1600.
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB565, shown.data(), 1600),
              0)
        << SDL_GetError();
    EXPECT_EQ(shown[0], Gradient(0, 0));
    EXPECT_EQ(shown[300 * 800 + 400], Gradient(400, 300));
    EXPECT_EQ(shown[599 * 800 + 799], Gradient(799, 599));
    // The primary surface holds it too (the copy into it and onto the screen are one pass).
    auto onPrimary = [](LONG x, LONG y) {
        WORD p;
        std::memcpy(&p, PrimarySurface->Pixels() + y * PrimarySurface->Pitch() + 2 * x, 2);
        return p;
    };
    EXPECT_EQ(onPrimary(0, 0), Gradient(0, 0));
    EXPECT_EQ(onPrimary(799, 599), Gradient(799, 599));

    // A present of a rectangle shows what changed inside it and leaves the rest as it was.
    ASSERT_TRUE(LockBackBuffer());
    target = static_cast<BYTE*>(SurfaceDesc.lpSurface);
    // The complement differs from the first picture at every pixel, so one pixel is enough to tell
    // old from new. The cast drops the high bits that ~ sets after promotion to int.
    for (LONG y = 0; y < 600; ++y)
        for (LONG x = 0; x < 800; ++x)
            reinterpret_cast<WORD*>(target + y * SurfaceDesc.lPitch)[x] = WORD(~Gradient(x, y));
    UnlockBackBuffer();
    // Right and bottom are exclusive: (333, 239) is the last pixel copied, while column 334 and
    // row 240 keep the old picture.
    PresentArea(301, 201, 334, 240);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB565, shown.data(), 1600),
              0);
    for (const auto& [x, y, inside] : {std::tuple{301, 201, true},
                                       {333, 239, true},
                                       {300, 201, false},
                                       {334, 239, false},
                                       {333, 240, false},
                                       {0, 0, false}}) {
        const WORD now = inside ? WORD(~Gradient(x, y)) : Gradient(x, y);
        EXPECT_EQ(shown[size_t(y) * 800 + size_t(x)], now) << x << "," << y;
        EXPECT_EQ(onPrimary(x, y), now) << x << "," << y;
    }
}

// The window pointer is fetched once and used after both switches, so a mode change has to keep
// the same SDL window.
TEST_F(SdlDisplay, SwitchesToFullScreenAndBack) {
    ASSERT_EQ(InitDisplay(), TRUE);
    auto* window = static_cast<SDL_Window*>(DirectDraw->Backend().NativeWindow());
    ASSERT_TRUE(SetFullscreenMode());
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    PresentScreen();
    ASSERT_TRUE(SetWindowedMode());
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    PresentScreen();
}

} // namespace
