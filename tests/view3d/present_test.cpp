// Presenting, lost surfaces, the display changes, pause, the save area under the cursor and
// the statistics overlay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/d3d/raster.h"
#include "platform/input.h"
#include "tests/view3d/viewfixture.h"

namespace view3d_test {
namespace {

using platform::d3d::Call;

// The 16-bit pixel at (x, y) of a display-layer surface.
WORD PixelAt(const CDisplaySurface* s, LONG x, LONG y) {
    // Copied bytewise, so the read needs no aligned pointer. Rows are found by the pitch, which
    // may exceed the width times two.
    WORD p;
    std::memcpy(&p, s->Pixels() + ptrdiff_t(y) * s->Pitch() + x * 2, 2);
    return p;
}

// Fixture for tests that present: time stands still unless a test moves m_now, so the frame rate
// comes out the same on each run.
class Presenting : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        platform::SetClockSource([this] { return m_now; });
        // The statistics are static and outlive a view, so counts from an earlier test would
        // otherwise leak into this one.
        CD3DView::statisticsStarted = false;
        CD3DView::statisticsFrames = 0;
        CD3DView::framesPerSecond = 0;
    }
    void TearDown() override {
        // The clock source captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        platform::SetClockSource(nullptr);
        // Full-screen modes confine the pointer; this frees it for the next test.
        ClipCursor(nullptr);
        ViewTest::TearDown();
    }
    // A frame of flat terrain rendered into the back buffer.
    void Render() {
        // Textures are loaded just when the view holds none, so repeated renders in a test reuse
        // them. A failing ASSERT in this helper leaves the helper, not the calling test.
        if (view->textures.Count() == 0) {
            D3DTerrainSurfaces table = FlatTextures(1);
            ASSERT_TRUE(view->LoadTerrainTextures(table));
        }
        FlatMap map(40, 40, 0);
        const RECT cells{5, 5, 25, 20};
        const D3DTerrainPlanes planes = map.Planes();
        view->BuildTerrainMesh(&cells, &planes, nullptr);
        ASSERT_TRUE(view->ClearViewport());
        ASSERT_TRUE(view->RenderScene());
    }
    DWORD m_now = 50000;
};

TEST_F(Presenting, PresentBlitsTheRenderedPictureAtTheClientOriginWithTheOverlay) {
    ASSERT_TRUE(Open());
    Render();
    const WORD terrain = PixelAt(view->RenderTarget(), 300, 300);
    // Terrain must differ from 0, or the later checks could not tell a drawn picture from a
    // cleared one.
    EXPECT_NE(terrain, 0);
    ASSERT_TRUE(view->Present());
    const CDisplaySurface* front = view->FrontBuffer();
    EXPECT_EQ(PixelAt(front, 300, 300), terrain);
    // The overlay's first line: "fps = 0" in yellow on black at the top left.
    const WORD yellow = WORD(PackPixel(MakePixelFormat565(), 255, 255, 0));
    int yellowPixels = 0;
    for (LONG y = 0; y < 11; ++y)
        for (LONG x = 0; x < 42; ++x)
            yellowPixels += PixelAt(front, x, y) == yellow;
    EXPECT_GT(yellowPixels, 20);
    // A grid of samples is enough here. It takes in rows 0 and 7 of the overlay's corner, so front
    // and rendered picture must agree there too.
    for (LONG y = 0; y < 480; y += 7)
        for (LONG x = 0; x < 640; x += 5)
            ASSERT_EQ(PixelAt(front, x, y), PixelAt(view->RenderTarget(), x, y)) << x << "," << y;

    // Paused: success, nothing drawn; disabled: failure.
    view->Pause(TRUE);
    Render();
    DDBLTFX black;
    // The back buffer is overwritten, so the front can still show the terrain only if the paused
    // Present copied nothing.
    view->backBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &black);
    EXPECT_TRUE(view->Present());
    EXPECT_EQ(PixelAt(front, 300, 300), terrain);
    // Pause is lifted first, so the failures below come from renderingEnabled alone.
    view->Pause(FALSE);
    view->renderingEnabled = 0;
    EXPECT_FALSE(view->Present());
    EXPECT_FALSE(view->ClearViewport());
}

TEST_F(Presenting, ALostBufferAtPresentIsRestoredAndClearedAndTheFrameSkipped) {
    ASSERT_TRUE(Open());
    Render();
    view->directDraw->LoseSurfaces();
    EXPECT_TRUE(view->Present());
    EXPECT_EQ(view->frontBuffer->IsLost(), DD_OK);
    EXPECT_EQ(view->backBuffer->IsLost(), DD_OK);
    // Restored surfaces have lost their picture, so the front is black until the next Render and
    // Present.
    EXPECT_EQ(PixelAt(view->FrontBuffer(), 300, 300), 0);
    Render();
    EXPECT_TRUE(view->Present());
    EXPECT_NE(PixelAt(view->FrontBuffer(), 300, 300), 0);
}

TEST_F(Presenting, TheFramesPerSecondChangeOncePerSecondAtMost) {
    ASSERT_TRUE(Open());
    Render();
    // Presents fall at 0, 20, ... 580 ms, and the loop leaves the clock at 600 ms.
    for (int i = 0; i < 30; ++i) {
        view->Present();
        m_now += 20;
    }
    EXPECT_EQ(CD3DView::framesPerSecond, 0.0f) << "less than a second";
    m_now += 400; // 1000 ms after the first frame
    view->Present();
    // 30 frames of the loop and this one make 31 in 1000 ms. The update also starts a new count.
    EXPECT_FLOAT_EQ(CD3DView::framesPerSecond, 31.0f);
    m_now += 500;
    view->Present();
    // Just 500 ms since the last update: the frame is counted but the shown value stays.
    EXPECT_FLOAT_EQ(CD3DView::framesPerSecond, 31.0f);
    m_now += 1500;
    view->Present();
    // The frames at 500 and 2000 ms after the last update are counted: 2 in 2000 ms gives 1.
    EXPECT_FLOAT_EQ(CD3DView::framesPerSecond, 1.0f) << "two frames in two seconds";
}

TEST_F(Presenting, SelectModeChangesOnlyToAModeOfTheTable) {
    ASSERT_TRUE(Open());
    EXPECT_FALSE(view->SelectMode(1280, 1024, 16));
    EXPECT_FALSE(view->SelectMode(640, 480, 32));
    // A refused mode leaves the view in its window.
    EXPECT_EQ(view->fullScreen, 0);
    ASSERT_TRUE(view->SelectMode(640, 480, 16));
    EXPECT_EQ(view->fullScreen, 1);
    EXPECT_EQ(view->renderWidth, 640);
    const CDDSurface* front = view->frontBuffer.get();
    EXPECT_TRUE(view->SelectMode(640, 480, 16));
    EXPECT_EQ(view->frontBuffer.get(), front) << "the current mode in full screen: no change";
    ASSERT_TRUE(view->SelectMode(1024, 768, 16));
    EXPECT_EQ(view->renderWidth, 1024);
    EXPECT_EQ(view->FrontBuffer()->Width(), 1024u);
    Render();
    EXPECT_TRUE(view->Present());
    // A mode change that fails is a failure.
    platform::d3d::FailCall(Call::SetDisplayMode, DDERR_INVALIDMODE);
    // 800 x 600 is in the table, so the request passes the lookup and reaches the SetDisplayMode
    // call set to fail.
    EXPECT_FALSE(view->SelectMode(800, 600, 16));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string("SetDisplayMode to 800x600x16 failed\n") +
                            DirectXErrorText(DDERR_INVALIDMODE));
    EXPECT_EQ(view->renderingEnabled, 0);
}

TEST_F(Presenting, ADriverChangeOutOfFullScreenComesBackAtTheSavedWindowSize) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(view->SelectMode(800, 600, 16));
    // Going full screen stores the window's size, which the return to a window below depends on.
    EXPECT_EQ(view->savedWindowWidth, 640);
    // A driver change keeps a full-screen mode the driver renders.
    ASSERT_TRUE(view->ChangeDriver(0));
    EXPECT_EQ(view->fullScreen, 1);
    EXPECT_EQ(view->renderWidth, 800);
    // One it can't render: the driver goes to a window, at the size the window had.
    view->displayModes[size_t(view->currentModeIndex)].bitsPerPixel = 24;
    ASSERT_TRUE(view->ChangeDriver(0));
    EXPECT_EQ(view->fullScreen, 0);
    EXPECT_EQ(view->bufferWidth, 640) << "the saved size, not the marker clamped to 50";
    EXPECT_EQ(view->bufferHeight, 480);
    EXPECT_EQ(view->renderWidth, 640);
    Render();
    EXPECT_TRUE(view->Present());
}

TEST_F(Presenting, TheViewLetsThePointerGoOnPauseFocusLossAndRelease) {
    // The desktop is larger than the modes used here, so a freed pointer's rectangle can't be
    // mistaken for a confined one.
    platform::CHeadlessInput input(1280, 1024);
    CInputBackend* saved = platform::SetInputBackend(&input);
    RECT free;
    GetClipCursor(&free);
    ASSERT_EQ(free.right, 1280);
    ASSERT_TRUE(Open());
    RECT clip;
    ASSERT_TRUE(view->SelectMode(800, 600, 16));
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, 800);
    EXPECT_EQ(clip.bottom, 600);
    view->Pause(TRUE);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, free.right) << "pause";
    view->Pause(FALSE);
    // A different size is chosen on purpose: selecting the current full-screen mode changes
    // nothing.
    ASSERT_TRUE(view->SelectMode(1024, 768, 16));
    view->FocusLost();
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, free.right) << "focus lost";
    ASSERT_TRUE(view->SelectMode(800, 600, 16));
    view.reset();
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, free.right) << "released";
    // The input object is local to the test, so the saved backend must be back before it goes out
    // of scope.
    platform::SetInputBackend(saved);
}

TEST_F(Presenting, AResizeWithinHalfAndTheWholeBufferKeepsTheBuffers) {
    ASSERT_TRUE(Open());
    Render();
    EXPECT_TRUE(view->HandleResize(1, 0, 0)) << "minimized";
    EXPECT_EQ(view->minimized, 1);
    EXPECT_TRUE(view->HandleResize(0, 400, 300)) << "restored from minimized: nothing else";
    EXPECT_EQ(view->minimized, 0);
    const CDDSurface* back = view->backBuffer.get();
    // The same size again: the call before only ended the minimized state. 400 x 300 lies between
    // half (320 x 240) and the whole of 640 x 480.
    ASSERT_TRUE(view->HandleResize(0, 400, 300));
    EXPECT_EQ(view->backBuffer.get(), back);
    // The viewport follows the window while the buffers stay larger.
    EXPECT_EQ(view->viewport->Viewport().dwWidth, 400u);
    Render();
    EXPECT_TRUE(view->Present()) << "the rendered part of the larger buffer";
    // 200 is below 320, half the buffer's width, and one side being too small is enough.
    ASSERT_TRUE(view->HandleResize(0, 200, 300));
    // New buffers of the new width (one may take the old one's address).
    DDSURFACEDESC desc{};
    ASSERT_EQ(view->backBuffer->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 200u) << "less than half as wide: new buffers";
    EXPECT_EQ(view->bufferWidth, 200);
    ASSERT_TRUE(view->HandleResize(0, 20, 20));
    EXPECT_EQ(view->bufferWidth, 50) << "never below 50";
    EXPECT_EQ(view->bufferHeight, 50);
    Render();
    EXPECT_TRUE(view->Present());
}

// A resize whose new buffers can't be made leaves nothing to draw on: the view draws nothing
// until a later resize has made them again.
TEST_F(Presenting, AFailedResizeStopsRenderingUntilOneSucceeds) {
    ASSERT_TRUE(Open());
    Render();
    EXPECT_TRUE(view->HandleResize(0, 640, 480)) << "the window shown: nothing else";
    platform::d3d::FailCall(Call::CreateSurface, DDERR_OUTOFMEMORY);
    EXPECT_FALSE(view->HandleResize(0, 200, 300)) << "less than half as wide: new buffers";
    EXPECT_EQ(boxes.size(), 1u);
    // The old buffers are given up before the new ones are made, so a failure leaves none.
    EXPECT_EQ(view->backBuffer, nullptr);
    ASSERT_EQ(view->renderingEnabled, 0);
    EXPECT_FALSE(view->Present());
    EXPECT_FALSE(view->PresentRect(nullptr));
    EXPECT_FALSE(view->ClearViewport());
    // A size the lost buffers would have held: they are made again.
    ASSERT_TRUE(view->HandleResize(0, 180, 280));
    // A 200 x 300 buffer would be kept for 180 x 280 by the size rule alone (at least 100 x 150),
    // so missing buffers must force new ones. Success also turns rendering on again.
    EXPECT_EQ(view->renderingEnabled, 1);
    ASSERT_NE(view->backBuffer, nullptr);
    Render();
    EXPECT_TRUE(view->Present());
}

TEST_F(Presenting, TheSaveAreaUnderTheCursorStopsShortOfTheEdges) {
    ASSERT_TRUE(Open());
    Render();
    const WORD under = PixelAt(view->RenderTarget(), 610, 460);
    ASSERT_TRUE(view->SaveUnderCursor(600, 450));
    const CDisplaySurface* save = view->cursorSave->Screen();
    ASSERT_NE(save, nullptr);
    // Pixel (10, 10) of the save area is (610, 460) on the screen, as the save began at (600,
    // 450).
    EXPECT_EQ(PixelAt(save, 10, 10), under);
    // 640 - 600 - 1 = 39 columns and 480 - 450 - 1 = 29 rows: the 40th column is not saved.
    EXPECT_NE(PixelAt(save, 38, 28), 0);
    EXPECT_EQ(PixelAt(save, 39, 28), 0);
    EXPECT_EQ(PixelAt(save, 38, 29), 0);
    DDBLTFX fx;
    fx.dwFillColor = 0x1234;
    // The fill stands for a drawn cursor: whatever the restore does not cover keeps 0x1234.
    view->backBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    ASSERT_TRUE(view->RestoreUnderCursor());
    EXPECT_EQ(PixelAt(view->RenderTarget(), 610, 460), under);
    // 639 is 600 + 39, the first column beyond the 39 saved.
    EXPECT_EQ(PixelAt(view->RenderTarget(), 639, 460), 0x1234) << "the last column was not saved";
    EXPECT_EQ(view->cursorSaved, 0);
    EXPECT_TRUE(view->RestoreUnderCursor()) << "nothing saved";
    // 640 and 480 are one past the last column and row, so there is nothing to save.
    EXPECT_FALSE(view->SaveUnderCursor(640, 10));
    EXPECT_FALSE(view->SaveUnderCursor(10, 480));
    EXPECT_TRUE(view->SaveUnderCursor(-5, -5));
    // A negative position is moved to the screen's edge instead of being refused.
    EXPECT_EQ(view->cursorSaveX, 0);
}

TEST_F(Presenting, ALostSurfaceIsRestoredAndAFailedRestoreSaysSo) {
    ASSERT_TRUE(Open());
    Render();
    view->directDraw->LoseSurfaces();
    EXPECT_TRUE(view->RestoreSurfaces());
    EXPECT_EQ(view->backBuffer->IsLost(), DD_OK);
    // Lost a second time, because the first restore succeeded and the forced failure needs
    // surfaces to restore.
    view->directDraw->LoseSurfaces();
    platform::d3d::FailCall(Call::Restore, DDERR_WRONGMODE);
    EXPECT_FALSE(view->RestoreSurfaces());
}

TEST_F(Presenting, TheVideoMemoryIsTheHardwaresOrTheEmulations) {
    auto devices = platform::d3d::DefaultDisplayDevices();
    devices[0].emulation.dwVidMemTotal = 5000;
    devices[0].emulation.dwVidMemFree = 3000;
    platform::d3d::SetDisplayDevices(devices);
    ASSERT_TRUE(Open());
    // With no hardware memory reported, the emulation's figures are used.
    EXPECT_EQ(view->GetTotalVideoMemory(), 5000u);
    EXPECT_EQ(view->GetFreeVideoMemory(), 3000u);
    devices[0].hardware.dwVidMemTotal = 1 << 20;
    platform::d3d::SetDisplayDevices(devices);
    // The view is opened anew after the devices change, so that it is made on the new description.
    ASSERT_TRUE(Open());
    EXPECT_EQ(view->GetTotalVideoMemory(), 1u << 20);
    // Free memory is the total less what is allocated: 1048576 - 8192 = 1040384 bytes, for 64 x 64
    // pixels of two bytes.
    EXPECT_EQ(view->GetFreeVideoMemory(), (1u << 20) - 64 * 64 * 2) << "the cursor save area";
}

} // namespace
} // namespace view3d_test
