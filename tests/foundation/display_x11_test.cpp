// The display through SDL in a real X11 window on a virtual X server: what the window shows,
// read back from the server, and what the backend handed to SDL for it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/graphics/display.h"
#include "platform/video_sdl.h"
#include "tests/foundation/xwindowpixels.h"
#include "tests/support/driverlibraries.h"
#include "tests/support/virtualdisplay.h"

// SDL's X11 driver loads the session bus library and the system's OpenGL driver, which keep what
// they allocated until the process ends; they stay loaded so that the leak checker can name them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:/dri/\n";
}

namespace {

struct Screen {
    LONG width;
    LONG height;
    bool format555;
};

class X11Display : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        if (!testing_support::XvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        m_display = std::make_unique<testing_support::VirtualDisplay>();
        ASSERT_FALSE(m_display->Name().empty()) << "the virtual X server did not start";
        ::setenv("DISPLAY", m_display->Name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        platform::UseSdlVideo(GetParam().format555);
        ScreenWidth = GetParam().width;
        ScreenHeight = GetParam().height;
    }
    void TearDown() override {
        testing_support::KeepDriverLibrariesLoaded();
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        ScreenWidth = 640;
        ScreenHeight = 480;
        m_display.reset();
    }

    // A picture of every value of each channel across the screen; inverted is its opposite.
    static WORD Picture(LONG x, LONG y, bool inverted) {
        const WORD p = PixelFormat.MakePixel(int(x * 255 / (ScreenWidth - 1)),
                                             int(y * 255 / (ScreenHeight - 1)), int((x + y) & 255));
        return inverted ? WORD(~p) : p;
    }
    void DrawPicture(bool inverted) {
        ASSERT_TRUE(LockBackBuffer());
        auto* target = static_cast<BYTE*>(SurfaceDesc.lpSurface);
        for (LONG y = 0; y < ScreenHeight; ++y)
            for (LONG x = 0; x < ScreenWidth; ++x)
                reinterpret_cast<WORD*>(target + y * SurfaceDesc.lPitch)[x] =
                    Picture(x, y, inverted);
        UnlockBackBuffer();
    }

    // A 16-bit pixel as a screen of 8 bits a channel shows it: each channel's bits repeated
    // below it.
    static uint32_t Shown(WORD p) {
        const bool is555 = GetParam().format555;
        const unsigned r = is555 ? (p >> 10) & 31 : (p >> 11) & 31;
        const unsigned g = is555 ? (p >> 5) & 31 : (p >> 5) & 63;
        const unsigned b = p & 31;
        const unsigned g8 = is555 ? (g << 3 | g >> 2) : (g << 2 | g >> 4);
        return (r << 3 | r >> 2) << 16 | g8 << 8 | (b << 3 | b >> 2);
    }

    // The window shows the picture, inverted inside the rectangle (outside it with
    // invertedInside false); the first wrong pixels are reported.
    ::testing::AssertionResult WindowShows(const RECT& r, bool invertedInside = true) {
        return WindowShows(std::vector<RECT>{r}, invertedInside);
    }
    // The same, inverted inside any of the rectangles.
    ::testing::AssertionResult WindowShows(const std::vector<RECT>& rects,
                                           bool invertedInside = true) {
        auto* window = static_cast<SDL_Window*>(DirectDraw->Backend().NativeWindow());
        const auto shown = testing_support::XWindowPixels(window, ScreenWidth, ScreenHeight);
        if (shown.size() != size_t(ScreenWidth) * size_t(ScreenHeight))
            return ::testing::AssertionFailure() << "no picture from the X server";
        int wrong = 0;
        auto result = ::testing::AssertionSuccess();
        for (LONG y = 0; y < ScreenHeight; ++y)
            for (LONG x = 0; x < ScreenWidth; ++x) {
                const bool inside = std::any_of(rects.begin(), rects.end(), [x, y](const RECT& r) {
                    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                });
                const uint32_t want = Shown(Picture(x, y, inside == invertedInside));
                const uint32_t got = shown[size_t(y) * size_t(ScreenWidth) + size_t(x)];
                if (got != want && ++wrong <= 5) {
                    result = ::testing::AssertionFailure();
                    result << std::hex << " (" << std::dec << x << "," << y << ") shows "
                           << std::hex << got << " for " << want << ";";
                }
            }
        if (wrong > 0)
            result << std::dec << " " << wrong << " pixels wrong";
        return result;
    }

    std::unique_ptr<testing_support::VirtualDisplay> m_display;
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_P(X11Display, APresentSendsOnlyItsRectangleAndTheWindowShowsTheWholePicture) {
    ASSERT_EQ(InitDisplay(), TRUE);
    const RECT nothing{0, 0, 0, 0};
    DrawPicture(false);
    PresentScreen();
    ASSERT_TRUE(WindowShows(nothing));

    // The back buffer changes whole; a present of a rectangle shows only that.
    const platform::SdlPresents before = platform::SdlPresentsSoFar();
    DrawPicture(true);
    const RECT changed{301, 201, 334, 240};
    PresentArea(changed.left, changed.top, changed.right, changed.bottom);
    const platform::SdlPresents after = platform::SdlPresentsSoFar();
    EXPECT_EQ(after.surfaceUpdates, before.surfaceUpdates + 1);
    EXPECT_TRUE(SameRect(after.lastSurfaceRect, changed))
        << after.lastSurfaceRect.left << "," << after.lastSurfaceRect.top << " - "
        << after.lastSurfaceRect.right << "," << after.lastSurfaceRect.bottom;
    EXPECT_EQ(after.rendererPresents, before.rendererPresents) << "the renderer drew it whole";
    EXPECT_TRUE(WindowShows(changed));

    // The primary holds what was shown (the copy and the widening are one pass).
    WORD p;
    std::memcpy(&p, PrimarySurface->Pixels() + 210 * PrimarySurface->Pitch() + 2 * 310, 2);
    EXPECT_EQ(p, Picture(310, 210, true));
    std::memcpy(&p, PrimarySurface->Pixels() + 210 * PrimarySurface->Pitch() + 2 * 300, 2);
    EXPECT_EQ(p, Picture(300, 210, false));
}

TEST_P(X11Display, AFullScreenAndBackShowsTheWholePictureThenOnlyWhatChanges) {
    ASSERT_EQ(InitDisplay(), TRUE);
    auto* window = static_cast<SDL_Window*>(DirectDraw->Backend().NativeWindow());
    DrawPicture(false);
    PresentScreen();
    ASSERT_TRUE(SetFullscreenMode());
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    // A full screen of another size is scaled: the renderer draws it; one of the screen's
    // size shows it unscaled, on the surface.
    const platform::SdlPresents windowed = platform::SdlPresentsSoFar();
    PresentScreen();
    const platform::SdlPresents full = platform::SdlPresentsSoFar();
    int fullW = 0, fullH = 0;
    SDL_GetWindowSizeInPixels(window, &fullW, &fullH);
    if (fullW == ScreenWidth && fullH == ScreenHeight)
        EXPECT_EQ(full.surfaceUpdates, windowed.surfaceUpdates + 1);
    else
        EXPECT_EQ(full.rendererPresents, windowed.rendererPresents + 1);
    ASSERT_TRUE(SetWindowedMode());
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, ScreenWidth);
    EXPECT_EQ(h, ScreenHeight);

    // Back in the window the screen is drawn whole, then a rectangle of it changes: the window
    // shows all of it right, and only the rectangle went to SDL for the change.
    DrawPicture(true);
    PresentScreen();
    const platform::SdlPresents whole = platform::SdlPresentsSoFar();
    EXPECT_TRUE(SameRect(whole.lastSurfaceRect, RECT{0, 0, ScreenWidth, ScreenHeight}));
    EXPECT_TRUE(WindowShows(RECT{0, 0, ScreenWidth, ScreenHeight}));
    DrawPicture(false);
    const RECT changed{100, 50, 164, 51};
    PresentArea(changed.left, changed.top, changed.right, changed.bottom);
    const platform::SdlPresents after = platform::SdlPresentsSoFar();
    EXPECT_EQ(after.surfaceUpdates, whole.surfaceUpdates + 1);
    EXPECT_TRUE(SameRect(after.lastSurfaceRect, changed));
    EXPECT_EQ(after.rendererPresents, whole.rendererPresents);
    EXPECT_TRUE(WindowShows(changed, false));
}

// Rectangles far apart presented in one go reach the window in one update of its surface (one
// round trip to the X server), each alone: the window shows them changed and what lies between
// them as it was.
TEST_P(X11Display, RectanglesPresentedInOneGoReachTheWindowInOneUpdate) {
    ASSERT_EQ(InitDisplay(), TRUE);
    DrawPicture(false);
    PresentScreen();
    const platform::SdlPresents before = platform::SdlPresentsSoFar();
    DrawPicture(true);
    const std::vector<RECT> rects = {
        {20, 10, 84, 50}, {ScreenWidth - 90, ScreenHeight - 41, ScreenWidth - 7, ScreenHeight - 3}};
    PresentRects(rects.data(), rects.size());
    const platform::SdlPresents after = platform::SdlPresentsSoFar();
    EXPECT_EQ(after.surfaceUpdates, before.surfaceUpdates + 1);
    EXPECT_EQ(after.rendererPresents, before.rendererPresents) << "the renderer drew it whole";
    ASSERT_EQ(after.lastSurfaceRects.size(), 2u);
    EXPECT_TRUE(SameRect(after.lastSurfaceRects[0], rects[0]));
    EXPECT_TRUE(SameRect(after.lastSurfaceRects[1], rects[1]));
    EXPECT_TRUE(WindowShows(rects));
}

// A window scaled to another size (as a full screen on a desktop of another size is) gets the
// rectangles presented in one go through the renderer, in one present, and shows them changed
// and what lies between them as it was. SDL's software renderer draws it (on the virtual X
// server the OpenGL one keeps its old viewport after a resize without a window manager).
TEST_P(X11Display, AScaledWindowShowsRectanglesPresentedInOneGo) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    const bool opened = InitDisplay() == TRUE;
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    ASSERT_TRUE(opened);
    auto* window = static_cast<SDL_Window*>(DirectDraw->Backend().NativeWindow());
    DrawPicture(false);
    PresentScreen();
    // Nearly the X server's whole screen, in its corner; without a window manager the server
    // takes the size at once.
    const int scaledW = 1000, scaledH = 750;
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, scaledW, scaledH);
    int xW = 0, xH = 0;
    for (int i = 0; i < 100 && (xW != scaledW || xH != scaledH); ++i) {
        SDL_PumpEvents();
        SDL_Delay(10);
        ASSERT_TRUE(testing_support::XWindowSize(window, &xW, &xH));
    }
    ASSERT_EQ(xW, scaledW);
    ASSERT_EQ(xH, scaledH);
    // The renderer takes the new size from the window's event of it; the whole screen goes to
    // its texture, so that the rectangles below are uploaded alone.
    for (int i = 0; i < 10; ++i) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    RepaintScreen();
    const platform::SdlPresents before = platform::SdlPresentsSoFar();
    DrawPicture(true);
    const std::vector<RECT> rects = {{40, 30, 120, 90},
                                     {ScreenWidth - 130, ScreenHeight - 90, ScreenWidth - 50,
                                      ScreenHeight - 30}};
    PresentRects(rects.data(), rects.size());
    const platform::SdlPresents after = platform::SdlPresentsSoFar();
    EXPECT_EQ(after.rendererPresents, before.rendererPresents + 1);
    EXPECT_EQ(after.surfaceUpdates, before.surfaceUpdates);
    const auto shown = testing_support::XWindowPixels(window, xW, xH);
    ASSERT_EQ(shown.size(), size_t(xW) * size_t(xH)) << "no picture from the X server";
    // Points well inside each rectangle and between them, where the window shows them (scaled:
    // a pixel of the window shows the screen's pixel there or a neighbour's).
    struct Point {
        LONG x, y;
        bool inverted;
    };
    const Point points[] = {{80, 60, true},
                            {ScreenWidth - 90, ScreenHeight - 60, true},
                            {ScreenWidth / 2, ScreenHeight / 2, false},
                            {80, ScreenHeight - 60, false},
                            {ScreenWidth - 90, 60, false}};
    for (const Point& p : points) {
        const size_t wx = size_t(p.x) * size_t(scaledW) / size_t(ScreenWidth);
        const size_t wy = size_t(p.y) * size_t(scaledH) / size_t(ScreenHeight);
        const uint32_t got = shown[wy * size_t(xW) + wx];
        const uint32_t want = Shown(Picture(p.x, p.y, p.inverted));
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 255), int((want >> shift) & 255), 24)
                << "(" << p.x << "," << p.y << ") shows " << std::hex << got << " for " << want;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, X11Display,
                         ::testing::Values(Screen{640, 480, false}, Screen{640, 480, true},
                                           Screen{800, 600, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) +
                                    (info.param.format555 ? "_555" : "_565");
                         });

} // namespace
