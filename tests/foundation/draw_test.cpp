/*
 * Draws lines, rectangles, glow spots and terrain cells into the back buffer of a headless 640 by
 * 480 screen and checks the 16-bit pixels they leave. The fixture keeps that buffer locked
 * throughout a test, so the drawing calls and the pixel helpers work on the same memory. The
 * screen tests clear, draw, then read single pixels, the set of changed pixels or a full copy.
 * Expected values are written out, computed, or taken from a second routine that must agree. The
 * clip rectangle is shared state: one set by a test stays until it is set again or the display is
 * reopened.
 */
#include "foundation/graphics/draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "foundation/graphics/display.h"
#include "platform/ddraw.h"

namespace {

using Points = std::set<std::pair<int, int>>;

class Draw : public ::testing::Test {
protected:
    void SetUp() override { Open(false); }
    void TearDown() override { Close(); }

    // The video options must be in place before InitDisplay, which opens the display with them. A
    // failed ASSERT leaves only this method, so a test that calls it directly goes on running.
    void Open(bool format555) {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
        ASSERT_EQ(LockBackBuffer(), TRUE);
        SetClipRectLTRB(0, 0, 640, 480);
    }
    // Undoes Open in reverse, unlocking the buffer before its display goes away. A test that wants
    // another format calls Close and then Open, and TearDown closes the second display.
    void Close() {
        UnlockBackBuffer();
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
    }

    // The pitch counts bytes, so the row offset is added to a BYTE pointer before the cast to
    // WORD. The buffer must be locked and the point on the screen.
    static WORD& At(int x, int y) {
        return reinterpret_cast<WORD*>(static_cast<BYTE*>(SurfaceDesc.lpSurface) +
                                       y * SurfaceDesc.lPitch)[x];
    }
    static void Clear(WORD colour = 0) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                At(x, y) = colour;
    }
    // Every pixel of the screen that is not background.
    static Points Marked(WORD background = 0) {
        // The set sorts by x and then y: its first entry is the top marked pixel of the leftmost
        // column, its last the lowest one of the rightmost. A pixel drawn in the background colour
        // does not count as marked.
        Points p;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (At(x, y) != background)
                    p.insert({x, y});
        return p;
    }
    static std::vector<WORD> Snapshot() {
        std::vector<WORD> s;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                s.push_back(At(x, y));
        return s;
    }
};

} // namespace

// Both end points are drawn. Direction matters: 10,10 to 14,12 passes through 11,11 and 13,12,
// while the same line drawn backwards passes through 13,11 and 11,10, because the tie is resolved
// from the starting end.
TEST_F(Draw, LinesPlotTheirExactPixels) {
    struct Case {
        int x1, y1, x2, y2;
        Points pixels;
    } cases[] = {
        {10, 10, 10, 10, {{10, 10}}},
        {10, 10, 14, 10, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}},
        {10, 10, 13, 13, {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
        // The error starts at 2 dy - dx, so a tie steps at once.
        {10, 10, 14, 12, {{10, 10}, {11, 11}, {12, 11}, {13, 12}, {14, 12}}},
        {10, 10, 12, 14, {{10, 10}, {11, 11}, {11, 12}, {12, 13}, {12, 14}}},
        {14, 12, 10, 10, {{14, 12}, {13, 11}, {12, 11}, {11, 10}, {10, 10}}},
        {10, 14, 13, 10, {{10, 14}, {11, 13}, {12, 12}, {12, 11}, {13, 10}}},
    };
    for (const Case& c : cases) {
        Clear();
        DrawLine(c.x1, c.y1, c.x2, c.y2, 0xFFFF);
        EXPECT_EQ(Marked(), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
    // Only the part inside the clip rectangle is drawn.
    Clear();
    SetClipRectLTRB(12, 0, 640, 480);
    DrawLine(10, 10, 14, 10, 0xFFFF);
    EXPECT_EQ(Marked(), (Points{{12, 10}, {13, 10}, {14, 10}}));
    Clear();
    // The frame includes its right and bottom coordinates, unlike FillRect: 20 to 22 by 20 to 21
    // is three columns by two rows, six pixels with no interior.
    DrawFrameRect(20, 20, 22, 21, 1);
    EXPECT_EQ(Marked(), (Points{{20, 20}, {21, 20}, {22, 20}, {20, 21}, {21, 21}, {22, 21}}));
}

TEST_F(Draw, RectanglesStayInsideTheirBoundsAndTheClip) {
    Clear();
    FillRect(5, 5, 5, 10, 7);     // no width
    FillRect(10, 10, 5, 20, 7);   // x1 > x2
    FillRect(700, 0, 800, 10, 7); // beyond the screen
    FillRect(-50, -50, -1, -1, 7);
    EXPECT_TRUE(Marked().empty());

    // Left and top belong to the clip, right and bottom do not, so 10 to 20 leaves 10 by 10
    // pixels, the last at 19,19.
    SetClipRectLTRB(10, 10, 20, 20);
    FillRect(0, 0, 640, 480, 7);
    const Points p = Marked();
    EXPECT_EQ(p.size(), 100u);
    EXPECT_EQ(*p.begin(), std::make_pair(10, 10));
    EXPECT_EQ(*p.rbegin(), std::make_pair(19, 19));
}

TEST_F(Draw, AddRectCarriesFromTheLeftPixelOfAPair) {
    Clear();
    At(10, 5) = 0xFFFF;
    At(11, 5) = 0x0100;
    At(12, 5) = 0x0010; // odd last pixel: a 16-bit addition
    // Pixels 10 and 11 are added as one 32-bit number with the left pixel in the low half:
    // 0x0100FFFF + 0x00010001 = 0x01020000. The left pixel wraps to 0 and its carry makes the
    // right one 0x0102 instead of 0x0101.
    AddRect(10, 5, 13, 6, 1);
    EXPECT_EQ(At(10, 5), 0x0000);
    EXPECT_EQ(At(11, 5), 0x0102);
    EXPECT_EQ(At(12, 5), 0x0011);
    EXPECT_EQ(At(13, 5), 0x0000);
}

// Levels run from 0 to 16. For shading, 0 keeps the pixel and 16 makes it black; for the grey
// blend over black, 16 gives white and 8 about half.
TEST_F(Draw, ShadingAndGreyBlendFollowTheShadeRows) {
    const WORD white = PixelFormat.MakePixel(255, 255, 255);
    Clear(white);
    ShadeRect(0, 0, 4, 1, 16);
    EXPECT_EQ(At(0, 0), 0);
    ShadeRect(0, 1, 4, 2, 0);
    EXPECT_EQ(At(0, 1), white);
    Clear(0);
    BlendRectGrey(0, 0, 2, 1, 16);
    EXPECT_EQ(At(1, 0), white);
    BlendRectGrey(0, 1, 2, 2, 8);
    int r, g, b;
    PixelFormat.SplitPixel(At(0, 1), &r, &g, &b);
    // Red reads back in steps of 8, so half white cannot come out as exactly 127; 120 and 128 both
    // lie within the tolerance.
    EXPECT_NEAR(r, 127, 8);
    EXPECT_NEAR(g, 127, 8);
}

TEST_F(Draw, GlowSpotBlendsRingsWithFallingStrength) {
    Clear(0);
    DrawGlowSpot(100, 100, 255, 255, 255, 255);
    auto red = [](int x, int y) {
        int r, g, b;
        PixelFormat.SplitPixel(At(x, y), &r, &g, &b);
        return r;
    };
    // Red has five bits: 255 -> 248, 191 -> 184, 127 -> 120, 63 -> 56.
    EXPECT_EQ(red(100, 100), 248);
    for (auto [x, y] : {std::pair{99, 100}, {101, 100}, {100, 99}, {100, 101}})
        EXPECT_EQ(red(x, y), 184) << x << "," << y;
    for (auto [x, y] : {std::pair{98, 100}, {102, 100}, {100, 98}, {100, 102}})
        EXPECT_EQ(red(x, y), 120) << x << "," << y;
    for (auto [x, y] : {std::pair{99, 99}, {101, 99}, {99, 101}, {101, 101}})
        EXPECT_EQ(red(x, y), 56) << x << "," << y;
    // The centre and three groups of four make 13, so nothing beyond them was touched. The
    // diagonal neighbours are fainter than the pixels two steps away along an axis.
    EXPECT_EQ(Marked().size(), 13u);
    // Negative alpha leaves the pixel as it is.
    BlendPixel(300, 300, 255, 0, 0, -5);
    EXPECT_EQ(At(300, 300), 0);
}

TEST_F(Draw, CopyOpaqueBytesKeepsTheDestinationUnderZeros) {
    BYTE dst[5] = {1, 2, 3, 4, 5};
    const BYTE src[5] = {9, 0, 8, 0, 7};
    CopyOpaqueBytes(dst, src, 5);
    EXPECT_EQ(std::vector<BYTE>(dst, dst + 5), (std::vector<BYTE>{9, 2, 8, 4, 7}));
}

namespace {

// A texture and palette whose pixels tell where they came from. An entry is row * 1000 + c + 1,
// with c + 1 at most 256, so dividing a pixel by 1000 gives its light row. No entry is 0, so a
// drawn pixel always differs from a screen cleared to 0. The largest, 19256, fits a WORD.
struct Tile {
    BYTE index[32 * 32];
    std::vector<WORD> palette; // 20 rows
    Tile() : palette(20 * 256) {
        for (int i = 0; i < 32 * 32; ++i)
            index[i] = BYTE(i * 37 + 11);
        for (int row = 0; row < 20; ++row)
            for (int c = 0; c < 256; ++c)
                palette[row * 256 + c] = WORD(row * 1000 + c + 1);
    }
};

} // namespace

TEST_F(Draw, FlatCellInterpolatesTheLightOverTheCell) {
    Tile t;
    Clear();
    // With four equal lights there is nothing to interpolate, so each pixel must be exactly its
    // texel looked up in row 5.
    DrawTerrainTile(64, 32, 5, 5, 5, 5, t.index, t.palette.data(), 20);
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(At(64 + i, 32 + j), t.palette[5 * 256 + t.index[j * 32 + i]]);

    // Light 0 at the top left to 16 at the bottom right: the corners take their own rows.
    DrawTerrainTile(64, 32, 0, 8, 8, 16, t.index, t.palette.data(), 20);
    EXPECT_EQ(At(64, 32) / 1000, 0);
    EXPECT_EQ(At(64 + 31, 32) / 1000, 8);
    EXPECT_EQ(At(64, 32 + 31) / 1000, 8);
    EXPECT_EQ(At(64 + 31, 32 + 31) / 1000, 16);
}

// Sideways a cell is drawn whole or not at all, while at the bottom it is cut row by row. The cell
// at 64 needs columns up to 95 but the clip ends before 95, so it is dropped; the cell at y 64
// keeps rows 64 to 79, 16 of its 32.
TEST_F(Draw, CellClippingRules) {
    Tile t;
    SetClipRectLTRB(0, 0, 95, 80);
    Clear();
    // One pixel past the right edge: nothing at all.
    DrawTerrainTile(64, 0, 5, 5, 5, 5, t.index, t.palette.data(), 20);
    EXPECT_TRUE(Marked().empty());
    DrawTerrainTileSloped(64, 96, 0, 0, 32, 32, 5, 5, 5, 5, t.index, t.palette.data(), 20);
    EXPECT_TRUE(Marked().empty());
    // Half below the bottom: drawn down to clipBottom - 1.
    DrawTerrainTile(32, 64, 5, 5, 5, 5, t.index, t.palette.data(), 20);
    const Points p = Marked();
    EXPECT_EQ(p.size(), 32u * 16u);
    EXPECT_EQ(p.rbegin()->second, 79);
    // Light rows beyond the palette are held to its last row.
    Clear();
    DrawTerrainTile(0, 0, 99, 99, 99, 99, t.index, t.palette.data(), 20);
    EXPECT_EQ(At(0, 0) / 1000, 19);
}

TEST_F(Draw, SlopedCellWithParallelEdgesEqualsTheFlatCell) {
    Tile t;
    for (auto light : {std::array{5, 5, 5, 5}, std::array{0, 8, 8, 16}, std::array{16, 3, 9, 0}}) {
        Clear();
        DrawTerrainTile(32, 40, light[0], light[1], light[2], light[3], t.index, t.palette.data(),
                        20);
        const std::vector<WORD> flat = Snapshot();
        Clear();
        DrawTerrainTileSloped(32, 64, 40, 40, 72, 72, light[0], light[1], light[2], light[3],
                              t.index, t.palette.data(), 20);
        // The whole screen is compared, so a stray pixel outside the cell fails the test too.
        EXPECT_EQ(Snapshot(), flat);
    }
}

TEST_F(Draw, SlopedEdgesMoveAtTheirThresholdColumns) {
    // Top edges going down and up by 4 rows; the bottom edge going down by 3.
    struct Case {
        int yTL, yTR, yBL, yBR;
    } cases[] = {{10, 14, 50, 50}, {14, 10, 50, 50}, {10, 10, 47, 50}};
    // Gives an edge's y in a column by counting the steps whose threshold column has been reached.
    // The table is used directly where the edge narrows the cell towards the right (a top going
    // down, a bottom going up) and mirrored as 32 minus the entry where it widens it. For the top
    // edge from 14 to 10, each mirrored threshold reached takes 1 from 14.
    auto expected = [](int a, int b, bool isTop, int column) {
        const int d = std::abs(b - a);
        int moved = 0;
        for (int k = 0; k < d; ++k) {
            const int t = (isTop == (b > a)) ? SpanScaleTable[d][k] : 32 - SpanScaleTable[d][k];
            moved += t <= column;
        }
        return a + (b > a ? moved : -moved);
    };
    for (const Case& c : cases) {
        Clear(0x1111);
        FillSlopedCellBlack(0, 32, c.yTL, c.yTR, c.yBL, c.yBR);
        for (int i = 0; i < 32; ++i) {
            const int top = expected(c.yTL, c.yTR, true, i);
            const int bottom = expected(c.yBL, c.yBR, false, i);
            // The rows on both sides of each edge are read: top is the first black row, bottom the
            // first row left alone.
            EXPECT_EQ(At(i, top - 1), 0x1111) << i;
            EXPECT_EQ(At(i, top), 0) << i;
            EXPECT_EQ(At(i, bottom - 1), 0) << i;
            EXPECT_EQ(At(i, bottom), 0x1111) << i;
        }
        EXPECT_EQ(expected(c.yTL, c.yTR, true, 31), c.yTR);
    }
}

TEST_F(Draw, BlackHalfAndShadeCellsAgree) {
    const WORD colour = PixelFormat.MakePixel(200, 100, 50);
    Clear(colour);
    LightCell(0, 0, 16, 16, 16, 16);
    LightCell(32, 0, 8, 8, 8, 8);
    LightCell(64, 0, 0, 0, 0, 0);
    ShadeCell(96, 0, 8, 8, 8, 8);
    EXPECT_EQ(At(5, 5), 0);
    // The shift moves the lowest bit of a channel into its neighbour, and HalfMask removes it.
    EXPECT_EQ(At(37, 5), WORD((colour >> 1) & HalfMask));
    EXPECT_EQ(At(69, 5), colour);
    EXPECT_EQ(At(101, 5), At(37, 5));
    // A cell outside the clip columns is left alone.
    SetClipRectLTRB(0, 0, 100, 100);
    HalveCell(90, 0, 32);
    EXPECT_EQ(At(95, 40), colour);
}

TEST_F(Draw, BothPixelFormats) {
    Close();
    Open(true);
    const WORD white = PixelFormat.MakePixel(255, 255, 255);
    EXPECT_EQ(white, 0x7FFF);
    Clear(white);
    HalveCell(0, 0, 32);
    // Each channel goes from 31 to 15: 0x7FFF >> 1 is 0x3FFF, and the mask leaves 0x3DEF.
    EXPECT_EQ(At(0, 0), 0x3DEF);
    ShadeRect(32, 0, 64, 32, 8);
    EXPECT_EQ(At(40, 10), 0x3DEF);
}

TEST_F(Draw, SlopedCellsCoverJustWhatTheirEdgesEncloseWhateverTheClip) {
    // The tile, the shade and the black band walk each cell their own way: over any edges
    // (steep, crossing, off the screen) and clip rows they must change the same pixels.
    Tile t;
    // The seed is fixed, so the round number in a failure message leads back to the same cell on a
    // later run.
    std::mt19937 random(56);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    constexpr int kLeft = 64, kRight = 96;
    auto fill = [](WORD colour) {
        for (int y = 0; y < 480; ++y)
            for (int x = kLeft; x < kRight; ++x)
                At(x, y) = colour;
    };
    auto changed = [](WORD background) {
        Points p;
        for (int y = 0; y < 480; ++y)
            for (int x = kLeft; x < kRight; ++x)
                if (At(x, y) != background)
                    p.insert({x, y});
        return p;
    };
    for (int n = 0; n < 300; ++n) {
        // The bottom corners may lie up to 20 rows above the top ones, which makes crossed or
        // empty cells. The clip may have no rows, and its bottom is at most 200 + 280 = 480, the
        // screen's height.
        const int yTL = pick(-60, 420), yTR = yTL + pick(-90, 90);
        const int yBL = yTL + pick(-20, 130), yBR = yTR + pick(-20, 130);
        const int clipTop = pick(0, 200), clipBottom = clipTop + pick(0, 280);
        SetClipRectLTRB(0, clipTop, 640, clipBottom);
        const int l[4] = {pick(0, 19), pick(0, 19), pick(0, 19), pick(0, 19)};
        // Each background is a colour the next routine cannot leave behind: white before black, 0
        // before the palette without zeros.
        fill(0xFFFF);
        FillSlopedCellBlack(kLeft, kRight, yTL, yTR, yBL, yBR);
        const Points band = changed(0xFFFF);
        fill(0);
        DrawTerrainTileSloped(kLeft, kRight, yTL, yTR, yBL, yBR, l[0], l[1], l[2], l[3], t.index,
                              t.palette.data(), 20);
        const Points tile = changed(0);
        fill(0xFFFF);
        // Levels are held to 1 to 16, since level 0 would leave white unchanged and the pixel
        // would look undrawn. A light of 19 becomes 1 + 3 = 4.
        ShadeSlopedCell(kLeft, kRight, yTL, yTR, yBL, yBR, 1 + l[0] % 16, 1 + l[1] % 16,
                        1 + l[2] % 16, 1 + l[3] % 16);
        const Points shade = changed(0xFFFF);
        ASSERT_EQ(tile, band) << n;
        ASSERT_EQ(shade, band) << n;
        for (const auto& [x, y] : band)
            ASSERT_TRUE(y >= clipTop && y < clipBottom && y >= std::min(yTL, yTR) &&
                        y < std::max(yBL, yBR))
                << n;
    }
}

TEST_F(Draw, ShadedCellsMatchTheShadeRowsForEveryPixelInBothFormats) {
    for (const bool format555 : {false, true}) {
        Close();
        Open(format555);
        // Every pixel value twice: cells on the left, the shade rows' rectangle on the right.
        for (int level = 0; level <= 16; ++level) {
            // A square of 256 by 256 holds all 65536 pixel values once. Both copies are filled
            // again for each level, because shading works in place and would otherwise build on
            // the previous level.
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    At(x, y) = At(256 + x, y) = WORD(y * 256 + x);
            for (int y = 0; y < 256; y += 32)
                for (int x = 0; x < 256; x += 32)
                    ShadeCell(x, y, level, level, level, level);
            ShadeRect(256, 0, 512, 256, level);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    ASSERT_EQ(At(x, y), At(256 + x, y))
                        << format555 << " " << level << " " << x << "," << y;
        }
    }
}
