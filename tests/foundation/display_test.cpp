/*
 * Tests the display layer against a headless video backend, reading surface pixels directly
 * instead of looking at a screen. A test sets its hooks and options, calls Open to run
 * InitDisplay, draws into the back buffer or work surface, and then compares the primary surface,
 * the backend's show count and the recorded hook calls with expected values. The display keeps its
 * state in globals such as ScreenWidth, SurfaceDesc, ClipRect and the lock counts, so hooks and
 * sizes must be set before InitDisplay, and the fixture's TearDown puts the globals back for the
 * next test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "platform/diskpath.h"
#include "platform/endian.h"
#include "platform/memstatus.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"

namespace {

using platform::CHeadlessVideo;
using platform::HeadlessVideoOptions;

// Hooks that remember what the display asked.
struct RecordingWindow : CDisplayWindowHooks {
    // IsDrawingEnabled reports this value, so a test can stop presents by clearing it.
    bool enabled = true;
    int clipSaves = 0;
    // The object's own address serves as the window handle, which lets a test check that the same
    // pointer reached the terrain view's Init.
    void* Handle() override { return this; }
    const char* CommandLine() override { return "tarvel -window"; }
    bool IsDrawingEnabled() override { return enabled; }
    void SaveCursorClip() override { ++clipSaves; }
};

// Keeps one string per hook call, in call order, so a test can check that the draw comes before
// the restore. It changes no pixels, so the copied picture can still be compared with the plain
// pattern.
struct RecordingPointer : CDisplayPointerHooks {
    std::vector<std::string> calls;
    void DrawIntoBackBuffer(const RECT* r, size_t count) override {
        calls.push_back("draw " + Text(r, count));
    }
    void RestoreBackBuffer(const RECT* r, size_t count) override {
        calls.push_back("restore " + Text(r, count));
    }
    // Joins the rectangles of one call with spaces. The first is read before the loop, so count
    // must be at least 1.
    static std::string Text(const RECT* r, size_t count) {
        std::string text = Text(r[0]);
        for (size_t i = 1; i < count; ++i)
            text += " " + Text(r[i]);
        return text;
    }
    static std::string Text(const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom);
    }
};

// Counted in a global because the rebuild callback is a lambda without captures. TearDown does not
// reset it, so a test that reads it sets it to 0 first.
int g_textRebuilds = 0;

class Display : public ::testing::Test {
protected:
    // Undoes the global settings a test may have made. The window and pointer hooks are locals of
    // a test body, so their addresses must not stay registered for the next test.
    void TearDown() override {
        ShutdownDisplay();
        FreeBlendTable();
        SetDisplayWindowHooks(nullptr);
        SetDisplayPointerHooks(nullptr);
        SetTextColourRebuild(nullptr);
        SetD3DViewFactory(nullptr);
        platform::SetVideoBackendFactory(nullptr);
        platform::SetMessageBoxHook(nullptr);
        platform::SetTotalPhysicalMemory(0);
        DisplayFlags = 0;
        SafeVideo = FALSE;
    }

    // The size and the backend must be in place before InitDisplay reads them. A failed ASSERT
    // here leaves only this helper; the calling test goes on.
    void Open(LONG w, LONG h, HeadlessVideoOptions options = {}) {
        ScreenWidth = w;
        ScreenHeight = h;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
    }

    // The cast to a reference throws std::bad_cast if the display runs on a backend other than the
    // headless one.
    CHeadlessVideo& Video() { return dynamic_cast<CHeadlessVideo&>(DirectDraw->Backend()); }

    // Pitch is in bytes and a pixel takes 2 of them. The reference serves for reading and writing
    // alike; x and y are not checked against the surface.
    static WORD& At(CDisplaySurface* s, LONG x, LONG y) {
        return *reinterpret_cast<WORD*>(s->Pixels() + y * s->Pitch() + 2 * x);
    }

    // Works over the surface's own height, so the back buffer's extra row below the screen is
    // filled too. The parameter is a plain function pointer, so a lambda passed here cannot
    // capture anything.
    static void Fill(CDisplaySurface* s, WORD (*f)(LONG, LONG)) {
        for (LONG y = 0; y < LONG(s->Height()); ++y)
            for (LONG x = 0; x < LONG(s->Width()); ++x)
                At(s, x, y) = f(x, y);
    }
};

// Neighbouring pixels get different values, so a copy shifted by one column or row shows.
// Pattern(0, 0) is 1, which sets a copied corner apart from a cleared surface. Large sums wrap at
// 65536: Pattern(799, 599) is 84063, stored as 18527.
WORD Pattern(LONG x, LONG y) {
    return WORD(x * 7 + y * 131 + 1);
}

// Pixel format

struct PixelCase {
    bool format555;
    int r, g, b;
    // The packed value expected from r, g and b once their low bits are dropped.
    WORD pixel;
    int sr, sg, sb; // split back
};

// Making a pixel drops the low bits of each channel and splitting puts zeros in their place, so
// 255 comes back as 248 from five bits and as 252 from six.
TEST_F(Display, PixelsAreMadeAndSplitByTheFormat) {
    // In 5-6-5, (8, 4, 8) is the smallest step of each channel: 1 << 11 | 1 << 5 | 1 = 0x0821. One
    // less in each channel, (7, 3, 7), packs to 0. In 5-5-5 green needs 8 for its first step, so a
    // green of 4 is lost.
    const PixelCase cases[] = {
        {false, 255, 255, 255, 0xFFFF, 248, 252, 248},
        {false, 255, 0, 0, 0xF800, 248, 0, 0},
        {false, 0, 255, 0, 0x07E0, 0, 252, 0},
        {false, 0, 0, 255, 0x001F, 0, 0, 248},
        {false, 8, 4, 8, 0x0821, 8, 4, 8},
        {false, 7, 3, 7, 0x0000, 0, 0, 0},
        {true, 255, 255, 255, 0x7FFF, 248, 248, 248},
        {true, 255, 0, 0, 0x7C00, 248, 0, 0},
        {true, 0, 255, 0, 0x03E0, 0, 248, 0},
        {true, 0, 0, 255, 0x001F, 0, 0, 248},
        {true, 8, 8, 8, 0x0421, 8, 8, 8},
        {true, 0, 4, 0, 0x0000, 0, 0, 0},
    };
    for (bool format555 : {false, true}) {
        HeadlessVideoOptions options;
        options.format555 = format555;
        Open(640, 480, options);
        for (const PixelCase& c : cases) {
            if (c.format555 != format555)
                continue;
            SCOPED_TRACE(testing::Message() << format555 << " " << c.r << "," << c.g << "," << c.b);
            EXPECT_EQ(PixelFormat.MakePixel(c.r, c.g, c.b), c.pixel);
            int r, g, b;
            PixelFormat.SplitPixel(c.pixel, &r, &g, &b);
            EXPECT_EQ(r, c.sr);
            EXPECT_EQ(g, c.sg);
            EXPECT_EQ(b, c.sb);
        }
        // Every pixel of the layout survives a split and a make.
        const unsigned used = format555 ? 0x8000 : 0x10000;
        // 5-5-5 leaves bit 15 unused, so only its lower 0x8000 values can come back unchanged.
        for (unsigned p = 0; p < used; ++p) {
            int r, g, b;
            PixelFormat.SplitPixel(WORD(p), &r, &g, &b);
            ASSERT_EQ(PixelFormat.MakePixel(r, g, b), p);
        }
        ShutdownDisplay();
    }
}

// The table holds 17 rows, levels 0 to 16, and is indexed by level * 65536 + pixel. Shifting a
// whole pixel right moves the lowest bit of one channel into the top bit of the next, and HalfMask
// clears those bits. For 5-6-5 they are bits 15, 10 and 4, which gives 0x7BEF.
TEST_F(Display, ShadeRowsAndHalfMaskForBothLayouts) {
    struct Case {
        bool format555;
        WORD halfMask;
        WORD white8; // white at level 8
    };
    for (const Case& c : {Case{false, 0x7BEF, 0x7BEF}, Case{true, 0x3DEF, 0x3DEF}}) {
        SCOPED_TRACE(c.format555);
        HeadlessVideoOptions options;
        options.format555 = c.format555;
        Open(640, 480, options);
        EXPECT_FALSE(LowMemoryMode);
        ASSERT_EQ(ShadeTableEntries, 65536u);
        EXPECT_EQ(HalfMask, c.halfMask);
        const WORD white = c.format555 ? 0x7FFF : 0xFFFF;
        // White at half strength has channels 15, 31 and 15, which pack to 0x7BEF in 5-6-5.
        EXPECT_EQ(ShadeTable[8 * 65536 + white], c.white8);
        const unsigned used = c.format555 ? 0x8000 : 0x10000;
        for (unsigned p = 0; p < used; ++p) {
            ASSERT_EQ(ShadeTable[p], p) << "row 0 is the identity";
            // Half of every channel, dropping the fraction, is the half-blend of p with black.
            ASSERT_EQ(ShadeTable[8 * 65536 + p], (p >> 1) & HalfMask) << p;
            ASSERT_EQ(ShadeTable[16 * 65536 + p], 0) << "row 16 is black";
        }
        ShutdownDisplay();
        // The shade table is freed by its own call, apart from the display shutdown, so the next
        // layout starts without the old table.
        FreeBlendTable();
    }
}

// The masks the blitters may work the rows out from say what every row holds.
TEST_F(Display, ShadeTableMasksGiveEveryRowOfBothLayouts) {
    for (bool format555 : {false, true}) {
        SCOPED_TRACE(format555);
        HeadlessVideoOptions options;
        options.format555 = format555;
        Open(640, 480, options);
        ASSERT_EQ(ShadeTableEntries, 65536u);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(ShadeTableMasks[k], PixelFormat.mask[k]) << k;
        // The loop covers all 65536 values for both layouts. In 5-5-5 no mask holds bit 15, so a
        // pixel with that bit set must shade like the one without it.
        for (unsigned level = 0; level <= 16; ++level)
            for (unsigned p = 0; p < 65536; ++p) {
                unsigned want = 0;
                // Each channel is scaled where it lies in the pixel, and the second mask drops the
                // fraction that slid below it. Red 0xF800 at level 4 gives 0xF800 * 12 / 16 =
                // 0xBA00, and the mask leaves 0xB800, which is red 23 out of 31.
                for (const WORD m : ShadeTableMasks)
                    want |= ((p & m) * (16 - level) / 16) & m;
                ASSERT_EQ(ShadeTable[level * 65536 + p], want) << level << " " << p;
            }
        ShutdownDisplay();
        FreeBlendTable();
        for (const WORD m : ShadeTableMasks)
            EXPECT_EQ(m, 0) << "no table, no masks";
    }
    // The small table is looked up.
    platform::SetTotalPhysicalMemory(16 * 1024 * 1024);
    Open(640, 480);
    ASSERT_TRUE(LowMemoryMode);
    for (const WORD m : ShadeTableMasks)
        EXPECT_EQ(m, 0);
}

TEST_F(Display, ShadeLevelsScaleEachChannel) {
    Open(640, 480);
    // 5-6-5 pixel red 20, green 40, blue 10.
    const WORD p = WORD(20 << 11 | 40 << 5 | 10);
    struct Level {
        int level, r, g, b;
    };
    for (const Level& l :
         {Level{1, 18, 37, 9}, Level{4, 15, 30, 7}, Level{12, 5, 10, 2}, Level{15, 1, 2, 0}}) {
        EXPECT_EQ(ShadeTable[l.level * 65536 + p], WORD(l.r << 11 | l.g << 5 | l.b)) << l.level;
    }
}

// With 16 MB of memory a row has 8192 entries, indexed by pixel >> 3. The shift loses the low
// three bits of blue, and the table takes 4, the middle of the eight values, in their place. Even
// row 0 is therefore not the identity: white comes back as 0xFFFC, with blue 28.
TEST_F(Display, LowMemoryShadeTableKeepsTheUpperThirteenBits) {
    platform::SetTotalPhysicalMemory(16 * 1024 * 1024);
    Open(640, 480);
    EXPECT_TRUE(LowMemoryMode);
    ASSERT_EQ(ShadeTableEntries, 8192u);
    // White: blue comes from 4 + 8 * 3 = 28, so level 8 has blue 14.
    EXPECT_EQ(ShadeTable[8 * 8192 + (0xFFFF >> 3)], WORD(15 << 11 | 31 << 5 | 14));
    EXPECT_EQ(ShadeTable[0 * 8192 + (0xFFFF >> 3)], WORD(0xFFFC));
    EXPECT_EQ(ShadeTable[16 * 8192 + 100], 0);
    // Blue 0..7 all shade like blue 4.
    EXPECT_EQ(ShadeTable[0 * 8192 + (0x0003 >> 3)], 4);
}

TEST_F(Display, SpanScaleRowsRoundAndEndAtThirtyTwo) {
    Open(640, 480);
    EXPECT_EQ(SpanScaleTable[1][0], 16);
    EXPECT_EQ(SpanScaleTable[1][1], 32);
    EXPECT_EQ(SpanScaleTable[2][0], 11);
    EXPECT_EQ(SpanScaleTable[2][1], 21);
    EXPECT_EQ(SpanScaleTable[2][2], 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(SpanScaleTable[31][i], i + 1);
    EXPECT_EQ(SpanScaleTable[127][0], 0);
    EXPECT_EQ(SpanScaleTable[127][1], 1);
    // In each row the values must not fall as i grows, and the last must reach exactly 32.
    for (int n = 1; n < 128; ++n) {
        EXPECT_EQ(SpanScaleTable[n][n], 32) << n;
        for (int i = 1; i <= n; ++i)
            ASSERT_GE(SpanScaleTable[n][i], SpanScaleTable[n][i - 1]) << n;
    }
}

// Set-up and modes

TEST_F(Display, SetUpMakesTheSurfacesAndKeepsASixteenBitDesktop) {
    // Both hooks are installed before Open because InitDisplay itself saves the cursor clip and
    // rebuilds the text colours, once each.
    RecordingWindow window;
    SetDisplayWindowHooks(&window);
    g_textRebuilds = 0;
    SetTextColourRebuild([] { ++g_textRebuilds; });
    Open(800, 600);
    EXPECT_TRUE(IsDisplayReady());
    EXPECT_EQ(BackBuffer->Width(), 800u);
    // The back buffer and work surface have one row more than the screen, while ScreenRect and
    // ClipRect still end at 600. The work surface is also 160 columns narrower than the screen.
    EXPECT_EQ(BackBuffer->Height(), 601u);
    EXPECT_EQ(WorkSurface->Width(), 640u);
    EXPECT_EQ(WorkSurface->Height(), 601u);
    EXPECT_EQ(CRect(ScreenRect), CRect(0, 0, 800, 600));
    EXPECT_EQ(CRect(ClipRect), CRect(0, 0, 800, 600));
    EXPECT_FALSE(DirectDraw->IsExclusive());
    EXPECT_FALSE(PrimarySurface->IsFullScreen());
    EXPECT_EQ(window.clipSaves, 1);
    EXPECT_EQ(g_textRebuilds, 1);

    ASSERT_TRUE(SetFullscreenMode());
    EXPECT_TRUE(DirectDraw->IsExclusive());
    EXPECT_EQ(DirectDraw->ModeWidth(), 800u);
    EXPECT_TRUE(Video().FullScreen());
    // Each mode switch rebuilds the text colours once more, so the count goes from 1 to 2 here and
    // to 3 on the way back to the window.
    EXPECT_EQ(g_textRebuilds, 2);
    ASSERT_TRUE(SetWindowedMode());
    EXPECT_FALSE(DirectDraw->IsModeSet());
    EXPECT_FALSE(Video().FullScreen());
    EXPECT_EQ(g_textRebuilds, 3);

    ShutdownDisplay();
    EXPECT_FALSE(IsDisplayReady());
    EXPECT_EQ(BackBuffer, nullptr);
}

// With a 32-bit desktop InitDisplay takes exclusive mode at the requested size without a call to
// SetFullscreenMode, and the back buffer still has 16-bit pixels.
TEST_F(Display, ADesktopOfAnotherDepthIsSwitchedToFullScreen) {
    HeadlessVideoOptions options;
    options.desktopBits = 32;
    Open(1024, 768, options);
    EXPECT_TRUE(DirectDraw->IsExclusive());
    EXPECT_EQ(DirectDraw->ModeWidth(), 1024u);
    EXPECT_EQ(PixelFormat.mask[0], 0xF800);
    EXPECT_EQ(BackBuffer->Width(), 1024u);
    DDPIXELFORMAT f;
    BackBuffer->GetPixelFormat(&f);
    EXPECT_EQ(f.dwRGBBitCount, 16u);
}

TEST_F(Display, NoSixteenBitModeFailsTheSetUp) {
    std::string shown;
    // The hook stands in for the message box, keeping its text and answering IDOK so that no
    // dialog waits for a user.
    platform::SetMessageBoxHook([&shown](const char* text, const char*, UINT) {
        shown = text;
        return IDOK;
    });
    HeadlessVideoOptions options;
    options.desktopBits = 32;
    options.onlyDesktop = true;
    // Open asserts success, so its steps are written out here with InitDisplay expected to fail.
    ScreenWidth = 640;
    ScreenHeight = 480;
    platform::UseHeadlessVideo(options);
    EXPECT_EQ(InitDisplay(), FALSE);
    EXPECT_EQ(shown, "Unable to set video mode");
    EXPECT_FALSE(IsDisplayReady());

    // Resetting the options first makes the failing open the only obstacle in the second attempt.
    // After either failure the display must report itself as not ready.
    options = {};
    options.failOpen = true;
    platform::UseHeadlessVideo(options);
    EXPECT_EQ(InitDisplay(), FALSE);
    EXPECT_FALSE(IsDisplayReady());
}

// Locks

TEST_F(Display, BackBufferLocksNestAndMakeTheDrawingTarget) {
    // Nested locks only raise the count. The surface stays locked until the count is back at 0, so
    // a routine can lock again inside its caller's lock without ending it.
    Open(640, 480);
    ASSERT_TRUE(LockBackBuffer());
    EXPECT_TRUE(BackBuffer->IsLocked());
    EXPECT_EQ(SurfaceDesc.lpSurface, BackBuffer->Pixels());
    EXPECT_EQ(SurfaceDesc.lPitch, BackBuffer->Pitch());
    ASSERT_TRUE(LockBackBuffer());
    EXPECT_EQ(GetBackBufferLockCount(), 2);
    UnlockBackBuffer();
    EXPECT_TRUE(BackBuffer->IsLocked()) << "the first unlock leaves it locked";
    EXPECT_EQ(GetBackBufferLockCount(), 1);
    UnlockBackBuffer();
    EXPECT_FALSE(BackBuffer->IsLocked());
    EXPECT_EQ(GetBackBufferLockCount(), 0);
    UnlockBackBuffer();
    EXPECT_EQ(GetBackBufferLockCount(), 0) << "an extra unlock does not go below zero";
}

// A second lock of these surfaces succeeds but adds no depth: one unlock after two locks leaves
// the surface unlocked and the count at 0. Code that locks either of them inside its own lock
// loses the outer lock at the first unlock.
TEST_F(Display, FrontAndWorkLocksDoNotNest) {
    Open(640, 480);
    ASSERT_TRUE(LockFrontBuffer());
    ASSERT_TRUE(LockFrontBuffer());
    UnlockFrontBuffer();
    EXPECT_FALSE(PrimarySurface->IsLocked());
    EXPECT_EQ(FrontLockCount, 0);
    ASSERT_TRUE(LockWorkSurface());
    EXPECT_EQ(SurfaceDesc.lpSurface, WorkSurface->Pixels());
    ASSERT_TRUE(LockWorkSurface());
    UnlockWorkSurface();
    EXPECT_FALSE(WorkSurface->IsLocked());
    // The surface is already unlocked here; the extra call must leave the count at 0.
    UnlockWorkSurface();
    EXPECT_EQ(WorkLockCount, 0);
}

TEST_F(Display, ARefusedLockDrawsIntoNothing) {
    Open(640, 480);
    // The fault stays in force for back and front buffer locks until it is set to DD_OK below.
    DirectDraw->SetLockFault(DDERR_SURFACEBUSY);
    EXPECT_FALSE(LockBackBuffer());
    // After a refused lock the descriptor points at other writable memory instead of null, so
    // callers that ignore the result can still draw.
    ASSERT_NE(SurfaceDesc.lpSurface, nullptr);
    EXPECT_NE(SurfaceDesc.lpSurface, BackBuffer->Pixels());
    // A drawing routine writing anywhere inside the clip rectangle stays in bounds.
    BYTE* target = static_cast<BYTE*>(SurfaceDesc.lpSurface);
    // Fills all 480 rows at full pitch, the largest area that drawing inside the clip rectangle
    // can touch.
    std::memset(target, 0xAB, size_t(SurfaceDesc.lPitch) * 480);
    EXPECT_FALSE(LockBackBuffer()) << "nested in a refused lock";
    // Refused locks are paired with unlocks like granted ones, and the count must end at 0 so that
    // the next real lock starts afresh.
    UnlockBackBuffer();
    UnlockBackBuffer();
    EXPECT_EQ(GetBackBufferLockCount(), 0);
    EXPECT_FALSE(LockFrontBuffer());
    EXPECT_EQ(FrontLockCount, 0);
    DirectDraw->SetLockFault(DD_OK);
    EXPECT_TRUE(LockBackBuffer());
    UnlockBackBuffer();
}

// LockWorkSurface restores a lost surface by itself, so its callers need no check of their own.
TEST_F(Display, ALostWorkSurfaceIsRestoredBeforeItsLock) {
    Open(640, 480);
    DirectDraw->LoseSurfaces();
    ASSERT_TRUE(LockWorkSurface());
    EXPECT_EQ(WorkSurface->IsLost(), DD_OK);
    UnlockWorkSurface();
}

// Copies

TEST_F(Display, CopySurfaceRectClipsInDestinationCoordinates) {
    // The copy must give the same result with SafeVideo on or off. No display is opened: the
    // routine needs only the two memory blocks and the clip rectangle.
    for (BOOL safe : {FALSE, TRUE}) {
        SafeVideo = safe;
        // Source 64 x 8, pitch 140 bytes; destination 100 x 10, pitch 220 bytes.
        std::vector<WORD> src(70 * 8), dst(110 * 10, 0);
        // Source values start at 1, so a destination pixel still at 0 was not written.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = WORD(i + 1);
        SetClipRectLTRB(10, 2, 90, 9);
        // 64 x 8 block to (0, 0): the left 10 columns and top 2 rows are cut.
        CopySurfaceRect(src.data(), 0, 0, dst.data(), 0, 0, 64, 8, 140, 220);
        // Cutting the left and top edges has to move the source start by the same amount. The
        // first pixel written is (10, 2), and it must hold src[2 * 70 + 10], which is 151, not
        // src[0]. The width ends at 64 before the clip edge at 90 matters.
        for (LONG y = 0; y < 10; ++y) {
            for (LONG x = 0; x < 100; ++x) {
                const bool inside = x >= 10 && x < 64 && y >= 2 && y < 8;
                const WORD expected = inside ? src[y * 70 + x] : 0;
                ASSERT_EQ(dst[y * 110 + x], expected) << x << "," << y << " safe " << safe;
            }
        }
        // A whole-row block of 32 pixels, shifted.
        std::fill(dst.begin(), dst.end(), 0);
        SetClipRectLTRB(0, 0, 100, 10);
        // The arguments are source, its x and y, destination, its x and y, width, height, and the
        // two pitches in bytes. Source (2, 1) lands on destination (40, 3).
        CopySurfaceRect(src.data(), 2, 1, dst.data(), 40, 3, 32, 4, 140, 220);
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 32; ++x)
                ASSERT_EQ(dst[(y + 3) * 110 + x + 40], src[(y + 1) * 70 + x + 2]);
        // Columns 39 and 72 border the block, which covers 40 to 71, and must stay untouched.
        EXPECT_EQ(dst[3 * 110 + 39], 0);
        EXPECT_EQ(dst[3 * 110 + 72], 0);
    }
}

TEST_F(Display, CopySurfaceToPixelsStoresBottomRowFirst) {
    Open(640, 480);
    Fill(BackBuffer, Pattern);
    LockBackBuffer();
    SetClipRectLTRB(0, 0, 640, 480);
    // A 4 x 3 block from (636, 10): one column is off the clip rectangle.
    std::vector<WORD> block(4 * 3, 0xDEAD);
    // The block covers screen columns 637 to 640, and column 640 is past the clip edge. That
    // column of the array keeps 0xDEAD; the other pixels do not move over to fill the gap.
    CopySurfaceToPixels(637, 10, 4, 3, 4, 3, block.data());
    for (LONG r = 0; r < 3; ++r) {
        for (LONG c = 0; c < 4; ++c) {
            const WORD expected = 637 + c < 640 ? Pattern(637 + c, 10 + r) : 0xDEAD;
            // Screen row r lands in array row 2 - r, so the top row of the screen comes last.
            EXPECT_EQ(block[(2 - r) * 4 + c], expected) << c << "," << r;
        }
    }
    // A rectangle larger than the block writes only what fits.
    std::vector<WORD> small(2 * 2 + 2, 0xBEEF);
    // Of the 10 x 10 rectangle only the top-left 2 x 2 pixels fit. Rows 5 and 6 are kept, with row
    // 6 stored first.
    CopySurfaceToPixels(5, 5, 10, 10, 2, 2, small.data());
    EXPECT_EQ(small[0], Pattern(5, 6));
    EXPECT_EQ(small[2], Pattern(5, 5));
    // The two elements past the 2 x 2 block are guards that show a write beyond its end.
    EXPECT_EQ(small[4], 0xBEEF);
    EXPECT_EQ(small[5], 0xBEEF);
    UnlockBackBuffer();
}

// Presenting

TEST_F(Display, APartlyOffScreenPresentCopiesOnlyTheVisiblePart) {
    RecordingPointer pointer;
    SetDisplayPointerHooks(&pointer);
    HeadlessVideoOptions options;
    // Padding makes the pitch differ from twice the width, so a copy that stepped rows by the
    // width would come out skewed.
    options.pitchPadding = 36;
    Open(640, 480, options);
    Fill(BackBuffer, Pattern);
    const int shown = Video().ShowCount();

    PresentArea(-10, 470, 50, 500);
    for (LONG y = 0; y < 480; ++y) {
        for (LONG x = 0; x < 640; ++x) {
            const bool inside = x < 50 && y >= 470;
            // The primary surface starts at 0, so a nonzero pixel outside the rectangle would show
            // that too much was copied.
            ASSERT_EQ(At(PrimarySurface, x, y), inside ? Pattern(x, y) : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(Video().ShowCount(), shown + 1);
    EXPECT_EQ(Video().LastShown(), CRect(0, 470, 50, 480));
    // One draw into the back buffer and one restore surround the copy, and both receive the
    // rectangle already cut to the screen.
    ASSERT_EQ(pointer.calls.size(), 2u);
    EXPECT_EQ(pointer.calls[0], "draw 0,470,50,480");
    EXPECT_EQ(pointer.calls[1], "restore 0,470,50,480");
    EXPECT_EQ(GetBackBufferLockCount(), 0);
    EXPECT_FALSE(PrimarySurface->IsLocked());

    // Entirely off the screen: nothing copied, the pointer still draws and restores itself.
    pointer.calls.clear();
    PresentArea(700, 0, 800, 10);
    EXPECT_EQ(Video().ShowCount(), shown + 1);
    EXPECT_EQ(pointer.calls.size(), 2u);

    // A clip rectangle smaller than the screen does not cut a present.
    SetClipRectLTRB(0, 0, 10, 10);
    PresentScreen();
    EXPECT_EQ(At(PrimarySurface, 639, 479), Pattern(639, 479));
    EXPECT_EQ(Video().LastShown(), CRect(0, 0, 640, 480));
}

// A screen at rest costs nothing: a present shows the rows from the first to the last that
// differ from what the screen shows, of them the columns from the first to the last that differ,
// and nothing when none does, until the screen may have lost its picture (made again, or its
// window uncovered).
TEST_F(Display, APresentShowsOnlyWhatChanged) {
    // The display opens with a screen that has shown nothing yet, so the first present covers all
    // of it. Later counts are taken relative to the value saved just before each step.
    Open(640, 480);
    Fill(BackBuffer, Pattern);
    const auto presents = [this] { return Video().ShowCount(); };
    // Adding 1 gives the pixel a new value whatever it held, so the change can be detected.
    const auto change = [](LONG x, LONG y) {
        At(BackBuffer, x, y) = WORD(At(BackBuffer, x, y) + 1);
    };

    int shown = presents();
    PresentScreen();
    EXPECT_EQ(presents(), shown + 1);
    EXPECT_EQ(Video().LastShown(), CRect(0, 0, 640, 480));

    // The cases run in order on one screen and depend on each other. The pixel (5, 10), changed
    // outside the presented area, stays pending through the following cases until the last one,
    // which changes nothing, shows it as {5, 10, 6, 11}.
    struct Case {
        const char* what;
        std::vector<POINT> changed; // pixels of the back buffer changed before the present
        RECT presented;
        int presents;
        // Right and bottom lie one past the last changed pixel: changes at (5, 120) and (600, 300)
        // give {5, 120, 601, 301}.
        RECT shown; // when there is a present
    } cases[] = {
        {"the same picture", {}, {0, 0, 640, 480}, 0, {}},
        {"a part of it", {}, {100, 100, 300, 200}, 0, {}},
        {"two rows changed", {{5, 120}, {600, 300}}, {0, 0, 640, 480}, 1, {5, 120, 601, 301}},
        {"a change outside the area", {{5, 10}}, {0, 100, 640, 480}, 0, {}},
        {"the area's first and last rows",
         {{10, 100}, {20, 199}},
         {0, 100, 640, 200},
         1,
         {10, 100, 21, 200}},
        {"one pixel", {{639, 479}}, {600, 400, 640, 480}, 1, {639, 479, 640, 480}},
        {"the rest of what changed", {}, {0, 0, 640, 480}, 1, {5, 10, 6, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const POINT& p : c.changed)
            change(p.x, p.y);
        // Taken anew for each case, so the expected number of presents is 0 or 1 whatever went
        // before.
        shown = presents();
        PresentRect(&c.presented);
        EXPECT_EQ(presents(), shown + c.presents);
        if (c.presents) {
            EXPECT_EQ(Video().LastShown(), CRect(c.shown));
        }
        // Only changes inside the presented area must have reached the primary surface by now; the
        // others are left for a later case.
        const CRect area(c.presented);
        for (const POINT& p : c.changed)
            if (area.PtInRect(p)) {
                EXPECT_EQ(At(PrimarySurface, p.x, p.y), At(BackBuffer, p.x, p.y));
            }
    }
    for (LONG y = 0; y < 480; ++y)
        for (LONG x = 0; x < 640; ++x)
            ASSERT_EQ(At(PrimarySurface, x, y), At(BackBuffer, x, y)) << x << "," << y;

    // Uncovered, the window is shown whole, changed or not, and then only what changes again.
    shown = presents();
    RepaintScreen();
    EXPECT_EQ(presents(), shown + 1);
    EXPECT_EQ(Video().LastShown(), CRect(0, 0, 640, 480));
    PresentScreen();
    EXPECT_EQ(presents(), shown + 1);

    // A screen made again shows the whole picture, even where it holds the same pixels.
    Fill(BackBuffer, [](LONG, LONG) { return WORD(0); });
    // Brings the screen to all zeros before the loss, so a comparison of pixels alone would find
    // nothing to show afterwards.
    PresentScreen();
    DirectDraw->LoseSurfaces(false);
    shown = presents();
    // Showing a part does not settle the rest. The next PresentScreen still shows the full 640 x
    // 480, and only the one after it finds nothing to do.
    PresentArea(0, 0, 320, 240);
    EXPECT_EQ(presents(), shown + 1);
    EXPECT_EQ(Video().LastShown(), CRect(0, 0, 320, 240));
    PresentScreen();
    EXPECT_EQ(presents(), shown + 2);
    EXPECT_EQ(Video().LastShown(), CRect(0, 0, 640, 480));
    PresentScreen();
    EXPECT_EQ(presents(), shown + 2);
}

TEST_F(Display, NothingIsPresentedWhileDrawingIsDisabled) {
    RecordingWindow window;
    // Cleared before Open, so drawing is off from the start and the primary surface must still
    // hold 0 after the present.
    window.enabled = false;
    SetDisplayWindowHooks(&window);
    Open(640, 480);
    Fill(BackBuffer, Pattern);
    const int shown = Video().ShowCount();
    PresentScreen();
    EXPECT_EQ(Video().ShowCount(), shown);
    EXPECT_EQ(At(PrimarySurface, 5, 5), 0);
}

TEST_F(Display, ALostScreenInAWindowIsRestoredInTheWindow) {
    Open(640, 480);
    Fill(BackBuffer, Pattern);
    // The back buffer keeps its pixels through this call, so the present can restore the primary
    // surface and copy the pattern onto it.
    DirectDraw->LoseSurfaces(false);
    PresentScreen();
    EXPECT_FALSE(DirectDraw->IsExclusive()) << "a windowed game stays in its window";
    EXPECT_FALSE(DirectDraw->IsModeSet());
    EXPECT_FALSE(Video().FullScreen());
    EXPECT_EQ(PrimarySurface->IsLost(), DD_OK);
    EXPECT_EQ(At(PrimarySurface, 100, 100), Pattern(100, 100));
}

TEST_F(Display, ALostFullScreenTakesItsModeAgain) {
    Open(800, 600);
    ASSERT_TRUE(SetFullscreenMode());
    Fill(BackBuffer, Pattern);
    // Something else gave the desktop its mode back.
    DirectDraw->RestoreDisplayMode();
    DirectDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    PresentScreen();
    EXPECT_TRUE(DirectDraw->IsExclusive());
    EXPECT_EQ(DirectDraw->ModeWidth(), 800u);
    EXPECT_EQ(PrimarySurface->IsLost(), DD_OK);
    EXPECT_EQ(At(PrimarySurface, 799, 599), Pattern(799, 599));
}

TEST_F(Display, AScreenThatWontComeBackSkipsThePresent) {
    Open(640, 480);
    Fill(BackBuffer, Pattern);
    DirectDraw->LoseSurfaces(false);
    // Makes restores fail until it is set back to 0. The present must then give up without showing
    // anything and still leave no lock on the back buffer.
    DirectDraw->FailRestores(1000);
    const int shown = Video().ShowCount();
    PresentScreen();
    EXPECT_EQ(Video().ShowCount(), shown);
    EXPECT_EQ(GetBackBufferLockCount(), 0);
    DirectDraw->FailRestores(0);
    // The skipped picture is not lost: it is still in the back buffer, and the next present shows
    // it.
    PresentScreen();
    EXPECT_EQ(At(PrimarySurface, 1, 1), Pattern(1, 1));
}

// The wrap-around work surface

struct WorkCase {
    // The origin counts steps of 32 pixels into the work surface; clip is in back buffer
    // coordinates.
    LONG originX, originY;
    RECT clip;
};

// A view pixel (x, y) comes from ((x + ox) % vw, (y + oy) % vh) of the work surface. Origin (19,
// 18) gives ox = 608 and oy = 576, so the source wraps to 0 at view column 32 and view row 24, and
// the copy falls into four pieces.
TEST_F(Display, WorkSurfaceCopyUnwrapsTheTorus) {
    Open(800, 600);
    const LONG vw = 640, vh = 600;
    Fill(WorkSurface, Pattern);
    const WorkCase cases[] = {
        {0, 0, {0, 0, 640, 600}},   {7, 9, {0, 0, 640, 600}},  {19, 18, {0, 0, 640, 600}},
        {19, 0, {0, 0, 640, 600}},  {0, 18, {0, 0, 640, 600}}, {5, 4, {16, 8, 300, 200}},
        {20, 19, {0, 0, 640, 600}}, // a whole turn: the same as (0, 0) and (0, 1)
    };
    for (const WorkCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.originX << "," << c.originY);
        Fill(BackBuffer, [](LONG, LONG) { return WORD(0x5A5A); });
        SetClipRect(&c.clip);
        CopyWorkRectToBackBuffer(c.originX, c.originY, vw, vh);
        // The height 600 is not a multiple of 32: an origin y of 19 gives 608 % 600 = 8, while an
        // origin x of 20 gives 640 % 640 = 0.
        const LONG ox = (32 * c.originX) % vw, oy = (32 * c.originY) % vh;
        const CRect clip(c.clip);
        // The loop takes in the 160 columns right of the view and the extra row 600, where the
        // marker colour must survive.
        for (LONG y = 0; y < 601; ++y) {
            for (LONG x = 0; x < 800; ++x) {
                const bool inside = x < vw && y < vh && clip.PtInRect({x, y});
                const WORD expected = inside ? Pattern((x + ox) % vw, (y + oy) % vh) : 0x5A5A;
                ASSERT_EQ(At(BackBuffer, x, y), expected) << x << "," << y;
            }
        }
        EXPECT_EQ(CRect(ClipRect), clip) << "the caller's clip rectangle is kept";
        EXPECT_EQ(WorkLockCount, 0);
        EXPECT_EQ(GetBackBufferLockCount(), 0);
    }
}

// The battle view copies its terrain cache while the root's draw holds the back buffer, then
// draws its objects and overlays: they go to the back buffer, never into the cache.
TEST_F(Display, DrawingAfterTheWorkSurfaceCopyGoesToTheBackBufferItsCallerHolds) {
    Open(640, 480);
    Fill(WorkSurface, Pattern);
    Fill(BackBuffer, [](LONG, LONG) { return WORD(0); });
    ASSERT_TRUE(LockBackBuffer());
    SetClipRectLTRB(0, 0, 640, 480);
    // The copy locks the work surface and the back buffer on its own. When it returns, the shared
    // SurfaceDesc must again describe the back buffer that the caller still holds.
    CopyWorkRectToBackBuffer(0, 0, 480, 480);
    EXPECT_EQ(SurfaceDesc.lpSurface, BackBuffer->Pixels());
    ASSERT_TRUE(LockBackBuffer());
    // Drawing has no surface argument and goes wherever SurfaceDesc points, so the same pixel is
    // checked in both surfaces.
    FillRect(0, 0, 10, 10, 0x1234);
    EXPECT_EQ(At(BackBuffer, 5, 5), 0x1234);
    EXPECT_EQ(At(WorkSurface, 5, 5), Pattern(5, 5)) << "the terrain cache was drawn over";
    UnlockBackBuffer();
    // Work surface drawing nested in the back buffer's lock, with a nested back buffer lock.
    ASSERT_TRUE(LockWorkSurface());
    EXPECT_EQ(SurfaceDesc.lpSurface, WorkSurface->Pixels());
    ASSERT_TRUE(LockBackBuffer());
    EXPECT_EQ(SurfaceDesc.lpSurface, BackBuffer->Pixels());
    UnlockBackBuffer();
    // Leaving the work surface lock must put back the target of the lock around it, since the
    // outer back buffer lock is still held.
    UnlockWorkSurface();
    EXPECT_FALSE(WorkSurface->IsLocked());
    EXPECT_EQ(SurfaceDesc.lpSurface, BackBuffer->Pixels()) << "the outer lock's target";
    UnlockBackBuffer();
    EXPECT_FALSE(BackBuffer->IsLocked());
}

TEST_F(Display, WorkSurfaceCopyStaysInsideItsSurfaces) {
    Open(640, 480);
    Fill(WorkSurface, Pattern);
    // A view larger than the work surface and a clip rectangle larger than the back buffer.
    SetClipRectLTRB(-100, -100, 5000, 5000);
    // The work surface here is 480 x 481, so the 5000 x 5000 view has to be cut down. The origin
    // still counts: (3, 2) starts the copy at pixel (96, 64).
    CopyWorkRectToBackBuffer(3, 2, 5000, 5000);
    EXPECT_EQ(At(BackBuffer, 0, 0), Pattern(96, 64));
    SetClipRectLTRB(0, 0, 640, 480);
    // A negative origin wraps around the view: one step of 32 before 0 is column 448 of 480 and
    // row 449 of 481.
    CopyWorkRectToBackBuffer(-1, -1, 480, 481);
    EXPECT_EQ(At(BackBuffer, 0, 0), Pattern(480 - 32, 481 - 32));
}

// Screenshots

class Screenshot : public Display {
protected:
    // Screenshots go to the current directory, so the test moves into a temporary one and
    // remembers where it was. The counter is a global and starts at 0 for each test.
    void SetUp() override {
        saved = platform::GetCurrentDirectoryPath();
        ASSERT_TRUE(platform::SetCurrentDirectoryPath(dir.Path()));
        ScreenshotCounter = 0;
    }
    // Leaves the temporary directory before the dir member is destroyed. The base class's TearDown
    // runs only because it is called here.
    void TearDown() override {
        platform::SetCurrentDirectoryPath(saved);
        Display::TearDown();
    }
    testing_support::TempDir dir;
    std::string saved;
};

TEST_F(Screenshot, NeverOverwritesAndWritesBottomUpBlueGreenRed) {
    for (bool format555 : {false, true}) {
        SCOPED_TRACE(format555);
        ScreenshotCounter = 0;
        HeadlessVideoOptions options;
        options.format555 = format555;
        options.pitchPadding = 8;
        Open(640, 480, options);
        // A one-byte file stands in the way of the first screenshot name; its size after the saves
        // shows whether it was overwritten.
        const std::string old = format555 ? "1" : "0";
        dir.Write("Tarvel0000.bmp", old);
        if (format555)
            dir.Write("tarvel0001.bmp", old); // another case names the same file here

        // Known colours: top-left red, top-right green, bottom-left blue, the rest grey.
        const WORD red = PixelFormat.MakePixel(255, 0, 0);
        const WORD green = PixelFormat.MakePixel(0, 255, 0);
        const WORD blue = PixelFormat.MakePixel(0, 0, 255);
        const WORD grey = PixelFormat.MakePixel(128, 128, 128);
        Fill(BackBuffer, [](LONG, LONG) { return WORD(0); });
        // Written as a loop because a lambda that captures grey would not convert to the function
        // pointer Fill takes.
        for (LONG y = 0; y < 480; ++y)
            for (LONG x = 0; x < 640; ++x)
                At(BackBuffer, x, y) = grey;
        At(BackBuffer, 0, 0) = red;
        At(BackBuffer, 639, 0) = green;
        At(BackBuffer, 0, 479) = blue;
        // Puts the picture on the primary surface too, so both surfaces hold the same colours when
        // the file is saved.
        PresentScreen();

        ASSERT_TRUE(SaveScreenshot());
        ASSERT_TRUE(SaveScreenshot());
        EXPECT_EQ(testing_support::ReadAll(dir / "Tarvel0000.bmp").size(), 1u);
        // The first round has only number 0 taken and so starts at 1. The second also has the
        // lower-case 0001, which counts as taken, and starts at 2.
        const int first = format555 ? 2 : 1;
        for (int n : {first, first + 1}) {
            char name[32];
            std::snprintf(name, sizeof name, "Tarvel%04d.bmp", n);
            SCOPED_TRACE(name);
            const std::vector<BYTE> f = testing_support::ReadAll(dir / name);
            // 54 header bytes plus 640 * 480 * 3 = 921600 bytes of pixels. A row is 1920 bytes,
            // already a multiple of 4, so it needs no padding.
            ASSERT_EQ(f.size(), 921654u);
            EXPECT_EQ(f[0], 'B');
            EXPECT_EQ(f[1], 'M');
            EXPECT_EQ(GetLE32(&f[2]), 921654u);
            EXPECT_EQ(GetLE32(&f[6]), 0u);
            EXPECT_EQ(GetLE32(&f[10]), 54u);
            EXPECT_EQ(GetLE32(&f[14]), 40u);
            EXPECT_EQ(GetLE32(&f[18]), 640u);
            // The height is positive, which in this format means that the bottom row is stored
            // first.
            EXPECT_EQ(GetLE32(&f[22]), 480u);
            EXPECT_EQ(GetLE16(&f[26]), 1);
            EXPECT_EQ(GetLE16(&f[28]), 24);
            EXPECT_EQ(GetLE32(&f[30]), 0u);
            auto pixel = [&f](LONG x, LONG row) {
                const size_t at = 54 + size_t(row) * 640 * 3 + size_t(x) * 3;
                return std::vector<int>{f[at], f[at + 1], f[at + 2]};
            };
            // File row 479 is the top of the screen.
            EXPECT_EQ(pixel(0, 479), (std::vector<int>{0, 0, 248}));
            EXPECT_EQ(pixel(639, 479), (std::vector<int>{0, format555 ? 248 : 252, 0}));
            EXPECT_EQ(pixel(0, 0), (std::vector<int>{248, 0, 0}));
            EXPECT_EQ(pixel(1, 0), (std::vector<int>{128, 128, 128}));
        }
        // The counter ends one past the last number written, so the next search does not start
        // from the used names.
        EXPECT_EQ(ScreenshotCounter, first + 2);
        ShutdownDisplay();
        std::remove((dir / "Tarvel0000.bmp").c_str());
        // Numbers 1 to 3 cover what either round writes. The directory must be empty of them
        // again, or the next round would find other numbers taken.
        for (int n = 1; n < 4; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "Tarvel%04d.bmp", n);
            std::remove((dir / name).c_str());
        }
        std::remove((dir / "tarvel0001.bmp").c_str());
    }
}

// No display is opened, so SaveScreenshot must return false before it creates a file.
TEST_F(Screenshot, NothingIsWrittenWithoutAScreen) {
    EXPECT_FALSE(SaveScreenshot());
    EXPECT_FALSE(testing_support::Exists(dir / "Tarvel0000.bmp"));
}

// The terrain view's branches

struct FakeView : CD3DViewBase {
    // Static, so the count can still be read after the view itself is gone.
    static inline int destroyed = 0;
    // Declared before the surfaces, so it is destroyed after them.
    std::unique_ptr<CDisplayDevice> device;
    std::unique_ptr<CDisplaySurface> front, target;
    void* initWindow = nullptr;
    std::string commandLine;
    int selects = 0, restores = 0;

    FakeView() {
        // The view brings its own device on its own headless backend, which lets the test tell it
        // apart from a device the display would make for itself.
        device = std::make_unique<CDisplayDevice>(std::make_unique<CHeadlessVideo>(), 640, 480);
        device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS;
        desc.dwCaps = DDSCAPS_PRIMARYSURFACE;
        device->CreateSurface(desc, &front);
        // The descriptor is reused for the 480 x 480 render target. The primary surface above was
        // asked for without a size; an offscreen one must state its width and height.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 480;
        desc.dwHeight = 480;
        device->CreateSurface(desc, &target);
    }
    ~FakeView() override { ++destroyed; }
    BOOL Init(void* window, const char* line) override {
        initWindow = window;
        commandLine = line;
        return TRUE;
    }
    BOOL SelectMode(DWORD, DWORD, DWORD) override {
        ++selects;
        return TRUE;
    }
    // Counts the calls and restores the render target only; the front buffer is left as it is.
    BOOL RestoreSurfaces() override {
        ++restores;
        target->Restore();
        return TRUE;
    }
    CDisplayDevice* Device() override { return device.get(); }
    CDisplaySurface* FrontBuffer() override { return front.get(); }
    CDisplaySurface* RenderTarget() override { return target.get(); }
    // True here makes InitDisplay add DisplayFlagNonLocal to DisplayFlags.
    bool NonLocalBackBuffer() const override { return true; }
};

TEST_F(Display, TheTerrainViewIsUsedOnlyWhenSelected) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    DisplayFlags = DisplayFlagD3DView;
    // With the flag set and no factory registered, InitDisplay must fail instead of falling back
    // to the ordinary display.
    EXPECT_EQ(InitDisplay(), FALSE) << "no view is built into the game";

    RecordingWindow window;
    SetDisplayWindowHooks(&window);
    FakeView* view = nullptr;
    // The display owns the view; the test keeps only a raw pointer to look into it, valid until
    // ShutdownDisplay.
    SetD3DViewFactory([&view] {
        auto v = std::make_unique<FakeView>();
        view = v.get();
        return v;
    });
    FakeView::destroyed = 0;
    ASSERT_EQ(InitDisplay(), TRUE);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->initWindow, &window);
    EXPECT_EQ(view->commandLine, "tarvel -window");
    EXPECT_EQ(DisplayFlags, DisplayFlagD3DView | DisplayFlagNonLocal);
    // The display adopts the view's device and front buffer instead of making its own, and the
    // mode switch below goes through SelectMode.
    EXPECT_EQ(DirectDraw, view->device.get());
    EXPECT_EQ(PrimarySurface, view->front.get());
    EXPECT_TRUE(SetFullscreenMode());
    EXPECT_EQ(view->selects, 1);

    // Column spans: column 0 rows 0..31, column 1 skipped, column 2 rows 470..9 wrapping.
    Fill(WorkSurface, Pattern);
    // One entry per 32-pixel column: the low 16 bits are the first row, the high 16 bits the row
    // after the last. The first entry ends at 0x20 = 32. The third ends at 10, before its start at
    // 470, so it covers 470 to 479 and then 0 to 9. All ones skips the column.
    const DWORD spans[] = {0x00200000u, 0xFFFFFFFFu, (10u << 16) | 470u};
    view->target->Restore();
    // Loses the view's surfaces, after which only the work surface is restored and filled again.
    // The render target is left lost for the copy to deal with.
    DirectDraw->LoseSurfaces();
    WorkSurface->Restore();
    Fill(WorkSurface, Pattern);
    CopyWorkRectTo3DSurface(1, 2, 480, 480, spans, 3);
    EXPECT_EQ(view->restores, 1) << "a lost render target is restored first";
    CDisplaySurface* t = view->target.get();
    auto expected = [](LONG x, LONG y) { return Pattern((x + 32) % 480, (y + 64) % 480); };
    EXPECT_EQ(At(t, 0, 0), expected(0, 0));
    EXPECT_EQ(At(t, 31, 31), expected(31, 31));
    // Row 32 is the first past the span of column 0, and x = 40 lies in the skipped column. Both
    // must still be 0.
    EXPECT_EQ(At(t, 0, 32), 0);
    EXPECT_EQ(At(t, 40, 0), 0);
    EXPECT_EQ(At(t, 64, 470), expected(64, 470));
    EXPECT_EQ(At(t, 95, 479), expected(95, 479));
    EXPECT_EQ(At(t, 70, 9), expected(70, 9));
    EXPECT_EQ(At(t, 70, 10), 0);
    EXPECT_EQ(At(t, 70, 469), 0);
    // x = 96 begins column 3, which has no entry because the count passed is 3.
    EXPECT_EQ(At(t, 96, 0), 0);

    // Without spans the whole view.
    CopyWorkRectTo3DSurface(14, 14, 480, 480);
    for (LONG y = 0; y < 480; y += 7)
        for (LONG x = 0; x < 480; x += 5)
            ASSERT_EQ(At(t, x, y), Pattern((x + 448) % 480, (y + 448) % 480));

    ShutdownDisplay();
    // ShutdownDisplay must destroy the view exactly once, and the test's raw pointer is dead from
    // here on.
    EXPECT_EQ(FakeView::destroyed, 1);
    EXPECT_FALSE(IsDisplayReady());
}

} // namespace
