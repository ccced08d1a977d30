/*
 * Exercises the sprite, shadow and bitmap blitters by drawing into small memory buffers and
 * comparing them pixel by pixel. The random sweeps encode a made-up frame, draw it through Draw
 * and compare the result with Model, which works each pixel out from the unencoded frame; the same
 * draw under a clip rectangle must equal the first one cropped. Further tests hold the
 * wide-register codes to the plain code's output, and hand-made frames cover single edge cases.
 * The blitters take their target, clip rectangle and choice of code from globals, so a test sets
 * these before it draws. The whole suite runs in normal and in low-memory mode, which use shade
 * tables of different sizes.
 */
#include "foundation/graphics/blit.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/spriteframe.h"
#include "platform/memstatus.h"
#include "tools/spritec/spritewriter.h"

namespace {

using spritec::Frame;
using spritec::SetKind;

// Smaller than the widest random frame of 150 pixels, so some frames stick out of the target on
// both sides at once.
constexpr LONG kW = 120;
constexpr LONG kH = 100;

// One value for each way of drawing under test. The Coloured and Span kinds first convert the
// frame and then draw from the converted form; Silhouette is the one that writes to an 8-bit
// target.
enum class Kind {
    Sprite,
    SpriteMirrored,
    Coloured,
    ColouredMirrored,
    ColouredTranslucent,
    ColouredTranslucentMirrored,
    Sprite16,
    Translucent,
    TranslucentMirrored,
    Shadow,
    ShadowMirrored,
    ShadowLow,
    ShadowMirroredLow,
    Skewed,
    SkewedMirrored,
    SkewedLow,
    SkewedMirroredLow,
    SpanShadow,
    SpanShadowMirrored,
    SpanSkewed,
    SpanSkewedMirrored,
    Silhouette,
    Word,
    WordMirrored,
};

// coding says how the frame is encoded for this blitter; mirrored and skewed tell Model where its
// pixels land.
struct KindInfo {
    Kind kind;
    const char* name;
    SetKind coding;
    bool mirrored;
    bool skewed;
};

// The sweeps walk this table, so a new Kind is tested once it has a row here and a case in Draw.
// It also needs a case in Expected, unless it darkens the target as the shadows do.
const KindInfo kKinds[] = {
    {Kind::Sprite, "sprite", SetKind::Sprite256, false, false},
    {Kind::SpriteMirrored, "sprite mirrored", SetKind::Sprite256, true, false},
    {Kind::Coloured, "coloured frame", SetKind::Sprite256, false, false},
    {Kind::ColouredMirrored, "coloured frame mirrored", SetKind::Sprite256, true, false},
    {Kind::ColouredTranslucent, "coloured translucent", SetKind::Sprite256, false, false},
    {Kind::ColouredTranslucentMirrored, "coloured translucent mirrored", SetKind::Sprite256, true,
     false},
    {Kind::Sprite16, "4-bit sprite", SetKind::Sprite16, false, false},
    {Kind::Translucent, "translucent", SetKind::Sprite256, false, false},
    {Kind::TranslucentMirrored, "translucent mirrored", SetKind::Sprite256, true, false},
    {Kind::Shadow, "shadow", SetKind::Sprite256, false, false},
    {Kind::ShadowMirrored, "shadow mirrored", SetKind::Sprite256, true, false},
    {Kind::ShadowLow, "shadow low-memory", SetKind::Sprite256, false, false},
    {Kind::ShadowMirroredLow, "shadow mirrored low-memory", SetKind::Sprite256, true, false},
    {Kind::Skewed, "skewed shadow", SetKind::Sprite256, false, true},
    {Kind::SkewedMirrored, "skewed shadow mirrored", SetKind::Sprite256, true, true},
    {Kind::SkewedLow, "skewed shadow low-memory", SetKind::Sprite256, false, true},
    {Kind::SkewedMirroredLow, "skewed mirrored low-memory", SetKind::Sprite256, true, true},
    {Kind::SpanShadow, "shadow from spans", SetKind::Sprite256, false, false},
    {Kind::SpanShadowMirrored, "shadow from spans mirrored", SetKind::Sprite256, true, false},
    {Kind::SpanSkewed, "skewed shadow from spans", SetKind::Sprite256, false, true},
    {Kind::SpanSkewedMirrored, "skewed shadow from spans mirrored", SetKind::Sprite256, true, true},
    {Kind::Silhouette, "silhouette", SetKind::Sprite256, false, false},
    {Kind::Word, "word sprite", SetKind::A16, false, false},
    {Kind::WordMirrored, "word sprite mirrored", SetKind::A16, true, false},
};

// What every draw of one test case uses.
struct Params {
    std::vector<WORD> table;     // 256 entries
    std::vector<WORD> table16;   // 16 entries
    std::vector<WORD> wordTable; // 16 rows of 256
    // A row of the shade table; the random tests use 0 to 16.
    LONG level = 5;
    // Columns moved per row in units of 1/65536: 32768 leans by half a column a row, and the sign
    // gives the direction.
    LONG skew = 0;
    BYTE value = 0x5A;
};

// Keeps the plain frame beside its encoding, because the blitters read the bytes while Model reads
// the pixels.
struct Encoded {
    Frame frame;
    std::vector<BYTE> data;
};

// The bytes are also passed through CheckSpriteFrame, so a wrong picture later on can't be blamed
// on a malformed frame. Frame sizes come from e.frame, as the parameter has been moved from.
Encoded Encode(SetKind coding, Frame frame) {
    Encoded e{std::move(frame), {}};
    std::string error;
    EXPECT_TRUE(spritec::EncodeFrame(coding, e.frame, &e.data, &error)) << error;
    const SpriteCoding check = coding == SetKind::A16        ? SpriteCoding::Word16
                               : coding == SetKind::Sprite16 ? SpriteCoding::Nibble4
                                                             : SpriteCoding::Byte8;
    EXPECT_TRUE(CheckSpriteFrame(check, e.data.data(), e.data.size(), DWORD(e.frame.width),
                                 DWORD(e.frame.height), &error))
        << error;
    return e;
}

void Draw(Kind kind, LONG x, LONG y, const Encoded& e, const Params& p) {
    const LONG w = e.frame.width, h = e.frame.height;
    const BYTE* d = e.data.data();
    switch (kind) {
    case Kind::Sprite:
        return DrawRleSprite(x, y, w, h, d, p.table.data());
    case Kind::SpriteMirrored:
        return DrawRleSpriteMirrored(x, y, w, h, d, p.table.data());
    case Kind::Coloured:
    case Kind::ColouredMirrored: {
        // The table is applied when the frame is converted, so the draw itself takes no table. The
        // pixels must be those of the direct sprite or translucent draw.
        ColouredFrame f;
        ASSERT_TRUE(ColourFrame(w, h, d, p.table.data(), &f));
        return DrawColouredFrame(x, y, f, kind == Kind::ColouredMirrored);
    }
    case Kind::ColouredTranslucent:
    case Kind::ColouredTranslucentMirrored: {
        ColouredFrame f;
        ASSERT_TRUE(ColourFrame(w, h, d, p.table.data(), &f));
        return DrawColouredFrameTranslucent(x, y, f, kind == Kind::ColouredTranslucentMirrored);
    }
    case Kind::SpanShadow:
    case Kind::SpanShadowMirrored:
    case Kind::SpanSkewed:
    case Kind::SpanSkewedMirrored: {
        // No colour table goes in, since darkening needs to know only which pixels are covered.
        FrameSpans f;
        ASSERT_TRUE(SpanFrame(w, h, d, &f));
        const bool mirror = kind == Kind::SpanShadowMirrored || kind == Kind::SpanSkewedMirrored;
        if (kind == Kind::SpanSkewed || kind == Kind::SpanSkewedMirrored)
            return DrawShadowSpansSkewed(x, y, f, p.level, p.skew, mirror);
        return DrawShadowSpans(x, y, f, p.level, mirror);
    }
    case Kind::Sprite16:
        return DrawRleSprite16(x, y, w, h, d, p.table16.data());
    case Kind::Translucent:
        return DrawRleTranslucent(x, y, w, h, d, p.table.data());
    case Kind::TranslucentMirrored:
        return DrawRleTranslucentMirrored(x, y, w, h, d, p.table.data());
    case Kind::Shadow:
        return DrawRleShadow(x, y, w, h, d, p.level);
    case Kind::ShadowMirrored:
        return DrawRleShadowMirrored(x, y, w, h, d, p.level);
    case Kind::ShadowLow:
        return DrawRleShadowLowMemory(x, y, w, h, d, p.level);
    case Kind::ShadowMirroredLow:
        return DrawRleShadowMirroredLowMemory(x, y, w, h, d, p.level);
    case Kind::Skewed:
        return DrawRleShadowSkewed(x, y, w, h, d, p.level, p.skew);
    case Kind::SkewedMirrored:
        return DrawRleShadowSkewedMirrored(x, y, w, h, d, p.level, p.skew);
    case Kind::SkewedLow:
        return DrawRleShadowSkewedLowMemory(x, y, w, h, d, p.level, p.skew);
    case Kind::SkewedMirroredLow:
        return DrawRleShadowSkewedMirroredLowMemory(x, y, w, h, d, p.level, p.skew);
    // Writes p.value as a byte for each covered pixel, so the target must be set up with one byte
    // per pixel.
    case Kind::Silhouette:
        return DrawRleSilhouette(x, y, w, h, d, p.value);
    case Kind::Word:
        return DrawRleWordSprite(x, y, w, h, d, p.wordTable.data());
    case Kind::WordMirrored:
        return DrawRleWordSpriteMirrored(x, y, w, h, d, p.wordTable.data());
    }
}

// The small table holds 8192 entries a level and is indexed by the pixel without its low three
// bits: 0xFFFF >> 3 = 8191, the last entry. The full table has one entry for each of the 65536
// pixel values.
WORD Shaded(LONG level, WORD target) {
    if (ShadeTableEntries == 8192)
        return ShadeTable[level * 8192 + (target >> 3)];
    return ShadeTable[level * 65536 + target];
}

// The pixel a frame pixel leaves on the target pixel bg.
WORD Expected(Kind kind, WORD bg, BYTE index, BYTE opacity, const Params& p) {
    // bg has to be the pixel before the draw, since the translucent, shadow and word kinds depend
    // on it.
    switch (kind) {
    case Kind::Sprite:
    case Kind::SpriteMirrored:
    case Kind::Coloured:
    case Kind::ColouredMirrored:
        return p.table[index];
    case Kind::Sprite16:
        return p.table16[index];
    case Kind::Translucent:
    case Kind::TranslucentMirrored:
    case Kind::ColouredTranslucent:
    case Kind::ColouredTranslucentMirrored:
        // Half of each pixel is added. The mask drops the bit that the shift would carry from one
        // channel into the top of the next.
        return WORD(((bg >> 1) & HalfMask) + ((p.table[index] >> 1) & HalfMask));
    case Kind::Silhouette:
        return p.value;
    case Kind::Word:
    case Kind::WordMirrored: {
        // Frames store opacity as 1 to 16, leaving another value for clear pixels; the tables
        // count from 0.
        const int k = opacity - 1;
        // The two tables are offset by one row here: the highest opacity uses row 16 of the full
        // table but row 15 of the small one.
        const LONG row = ShadeTableEntries == 8192 ? k : k + 1;
        // Added as whole words and cut to 16 bits, not clamped per channel; the random tables make
        // such overflow common.
        return WORD(Shaded(row, bg) + p.wordTable[256 * k + index]);
    }
    // The shadow kinds, from an encoding or from spans, darken by level and ignore the frame's
    // index and opacity.
    default:
        return Shaded(p.level, bg);
    }
}

// Column offset of frame row r of a sheared frame.
LONG RowOffset(const KindInfo& k, LONG height, LONG skew, LONG r) {
    if (!k.skewed)
        return 0;
    // The division rounds towards zero while the shift in the next line rounds down, so the two
    // can differ by a column. For height 2 and skew -30000 the first is 0 and row 1 gives -1,
    // which puts row 1 at +1.
    const LONGLONG shift = LONGLONG(height) * skew / 65536;
    return LONG(shift - ((LONGLONG(r) * skew) >> 16));
}

// The parameter picks the memory mode: true pretends to a machine with 16 MB.
class Blit : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Must come before InitDisplay, after which the memory mode is already settled, as the
        // ASSERT below confirms.
        if (GetParam())
            platform::SetTotalPhysicalMemory(16 * 1024 * 1024);
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        ASSERT_EQ(LowMemoryMode, GetParam());
        m_saved = ProcessorFeatures;
        // Lifts any forced code, so that tests start with the choice that was measured; the
        // earlier setting is put back in TearDown.
        m_forced = ForceBlitCode(std::nullopt);
    }
    void TearDown() override {
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        platform::SetTotalPhysicalMemory(0);
        ProcessorFeatures = m_saved;
        SafeVideo = FALSE;
        ForceBlitCode(m_forced);
    }

    // Points the drawing target at a buffer of kW x kH pixels of size bytes each.
    static void Target(void* pixels, LONG bytesPerPixel) {
        // The pointer is only borrowed, so the buffer has to live as long as something may draw
        // into it.
        SurfaceDesc.lpSurface = pixels;
        SurfaceDesc.lPitch = kW * bytesPerPixel;
        SurfaceDesc.dwWidth = kW;
        SurfaceDesc.dwHeight = kH;
    }

    DWORD m_saved = 0;
    std::optional<BlitCode> m_forced;
};

INSTANTIATE_TEST_SUITE_P(MemoryModes, Blit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LowMemory" : "Normal"; });

// Builds rows of different kinds: about one in five empty, one in five solid, and the rest
// alternating gaps and runs.
Frame RandomFrame(std::mt19937& rng, SetKind coding) {
    // One frame in eight may be up to 150 pixels wide, the rest up to 40.
    const int maxSide = rng() % 8 == 0 ? 150 : 40;
    Frame f(1 + int(rng() % unsigned(maxSide)), 1 + int(rng() % 40u));
    for (int y = 0; y < f.height; ++y) {
        const unsigned style = rng() % 5;
        if (style == 0)
            continue; // empty row
        bool on = style == 1 || rng() % 2;
        for (int x = 0; x < f.width;) {
            // Runs go up to 70 pixels and are cut at the row's end.
            const int run = style == 1 ? f.width : 1 + int(rng() % 70u);
            for (int i = 0; i < run && x < f.width; ++i, ++x) {
                // A gap still moves x forward, because the step is in the loop header.
                if (!on)
                    continue;
                BYTE index = BYTE(rng());
                // Index 0 is made frequent because a zero high nibble at the end of a run has a
                // meaning of its own in this coding.
                if (coding == SetKind::Sprite16)
                    index = rng() % 4 == 0 ? 0 : BYTE(index & 15);
                const BYTE opacity = coding == SetKind::A16 ? BYTE(1 + rng() % 16) : spritec::Solid;
                f.Set(x, y, index, opacity);
            }
            on = !on;
        }
    }
    return f;
}

Params RandomParams(std::mt19937& rng) {
    Params p;
    for (int i = 0; i < 256; ++i)
        p.table.push_back(WORD(rng()));
    for (int i = 0; i < 16; ++i)
        p.table16.push_back(WORD(rng()));
    // 16 rows of 256 colours, one row per opacity.
    for (int i = 0; i < 4096; ++i)
        p.wordTable.push_back(WORD(rng()));
    p.level = LONG(rng() % 17);
    // From -3 to +3 columns a row, so tall frames lean far out of the target on either side.
    p.skew = LONG(rng() % (6 * 65536 + 1)) - 3 * 65536;
    p.value = BYTE(1 + rng() % 255);
    return p;
}

CRect RandomClip(std::mt19937& rng) {
    // Gives -10 to size + 10, so the clip rectangle may reach past the target on any side. Two
    // equal values make it empty, which is a case to cover too.
    auto coord = [&](LONG size) { return LONG(rng() % unsigned(size + 21)) - 10; };
    LONG l = coord(kW), r = coord(kW), t = coord(kH), b = coord(kH);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return {l, t, r, b};
}

// One draw into a copy of the background, clipped to clip.
template <class Pixel>
std::vector<Pixel> DrawInto(const std::vector<Pixel>& bg, Kind kind, LONG x, LONG y,
                            const Encoded& e, const Params& p, const CRect& clip) {
    // Drawing into a copy leaves bg as it was for the next draw and for the comparison.
    std::vector<Pixel> out = bg;
    SurfaceDesc.lpSurface = out.data();
    SurfaceDesc.lPitch = kW * LONG(sizeof(Pixel));
    SurfaceDesc.dwWidth = kW;
    SurfaceDesc.dwHeight = kH;
    SetClipRect(&clip);
    Draw(kind, x, y, e, p);
    return out;
}

// What the draw should give: every drawn frame pixel that lands inside the clip rectangle and
// the target, nothing else.
template <class Pixel>
std::vector<Pixel> Model(const std::vector<Pixel>& bg, const KindInfo& k, LONG x, LONG y,
                         const Encoded& e, const Params& p, const CRect& clip) {
    std::vector<Pixel> out = bg;
    const Frame& f = e.frame;
    CRect area;
    // The clip rectangle may be larger than the target, so a pixel has to lie in both.
    area.IntersectRect(clip, CRect(0, 0, kW, kH));
    for (int r = 0; r < f.height; ++r) {
        const LONG off = RowOffset(k, f.height, p.skew, r);
        for (int c = 0; c < f.width; ++c) {
            if (f.OpacityAt(c, r) == spritec::Clear)
                continue;
            // Mirroring swaps columns within the frame: column 0 of a 10-pixel frame lands at x +
            // 9. The lean is added afterwards and is the same for both directions.
            const LONG tx = x + off + (k.mirrored ? f.width - 1 - c : c);
            const LONG ty = y + r;
            if (!area.PtInRect({tx, ty}))
                continue;
            // No two pixels of a frame land on the same place, so px still holds the background
            // when it is read.
            Pixel& px = out[size_t(ty) * kW + size_t(tx)];
            px = Pixel(Expected(k.kind, px, f.IndexAt(c, r), f.OpacityAt(c, r), p));
        }
    }
    return out;
}

// Works in two steps. The draw over the whole target must match Model; then the clipped draw must
// match that picture inside the rectangle and the background outside. A failure in the first step
// points to the drawing, one in the second to the clipping.
template <class Pixel>
void CheckClipProperty(std::mt19937& rng, const KindInfo& k, int iteration) {
    const Encoded e = Encode(k.coding, RandomFrame(rng, k.coding));
    const Params p = RandomParams(rng);
    std::vector<Pixel> bg(size_t(kW) * kH);
    for (Pixel& px : bg)
        px = Pixel(rng());
    // From width + 5 columns left of the target to width + 4 past its right edge, so frames that
    // miss it altogether occur as well.
    const LONG x = LONG(rng() % unsigned(kW + 2 * e.frame.width + 10)) - e.frame.width - 5;
    const LONG y = LONG(rng() % unsigned(kH + 2 * e.frame.height + 10)) - e.frame.height - 5;
    const CRect full(0, 0, kW, kH);
    const CRect clip = RandomClip(rng);
    SCOPED_TRACE(testing::Message()
                 << k.name << " #" << iteration << " frame " << e.frame.width << "x"
                 << e.frame.height << " at " << x << "," << y << " skew " << p.skew << " clip "
                 << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom);

    const std::vector<Pixel> whole = DrawInto(bg, k.kind, x, y, e, p, full);
    ASSERT_EQ(whole, Model(bg, k, x, y, e, p, full));
    const std::vector<Pixel> cut = DrawInto(bg, k.kind, x, y, e, p, clip);
    for (LONG ty = 0; ty < kH; ++ty)
        for (LONG tx = 0; tx < kW; ++tx) {
            const size_t i = size_t(ty) * kW + size_t(tx);
            const Pixel want = clip.PtInRect({tx, ty}) ? whole[i] : bg[i];
            ASSERT_EQ(cut[i], want) << "at " << tx << "," << ty;
        }
}

// "-safevideo" draws with plain code only; without it wide registers may be used. (Two tests,
// so that the sweeps run apart.)
void CheckClipPropertyOfEveryKind(std::mt19937& rng, BOOL safe) {
    SafeVideo = safe;
    for (const KindInfo& k : kKinds) {
        SCOPED_TRACE(safe ? "safe video" : "any code");
        for (int i = 0; i < 200; ++i) {
            // The template argument is the target's pixel size: bytes for the silhouette, words
            // for the rest.
            if (k.kind == Kind::Silhouette)
                CheckClipProperty<BYTE>(rng, k, i);
            else
                CheckClipProperty<WORD>(rng, k, i);
            // ASSERT leaves only the function it stands in, so without this test the sweep would
            // carry on after a failure and flood the output.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST_P(Blit, ClippedDrawIsTheUnclippedDrawCroppedForEveryBlitter) {
    // Fixed seeds, different for each mode, make a failing case come back on the next run.
    std::mt19937 rng(GetParam() ? 77 : 55);
    CheckClipPropertyOfEveryKind(rng, FALSE);
}

TEST_P(Blit, ClippedDrawIsTheUnclippedDrawCroppedForEveryBlitterInPlainCode) {
    std::mt19937 rng(GetParam() ? 78 : 56);
    CheckClipPropertyOfEveryKind(rng, TRUE);
}

// A clip rectangle whose edges lie on the frame's edges, a pixel off them, or anywhere.
CRect EdgeClip(std::mt19937& rng, LONG x, LONG y, LONG w, LONG h) {
    // Six of the seven picks lie on an edge of the frame or one pixel beside it, where an
    // off-by-one in clipping shows; the last is any coordinate of the target.
    auto near = [&](LONG a, LONG b, LONG size) {
        const LONG pick[] = {a - 1, a, a + 1, b - 1, b, b + 1, LONG(rng() % unsigned(size + 1))};
        return pick[rng() % 7];
    };
    LONG l = near(x, x + w, kW), r = near(x, x + w, kW);
    LONG t = near(y, y + h, kH), b = near(y, y + h, kH);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return {l, t, r, b};
}

// A random target, a place for the frame partly off it or not, and a clip rectangle: the whole
// target for every fourth case, else one with edges on or near the frame's.
struct Placing {
    std::vector<WORD> bg;
    LONG x, y;
    CRect clip;
};

Placing RandomPlacing(std::mt19937& rng, const Frame& f, int i) {
    Placing p{std::vector<WORD>(size_t(kW) * kH), 0, 0, {}};
    for (WORD& px : p.bg)
        px = WORD(rng());
    // Starts half a frame to the left of the target: a width of 40 gives x from -20 to 139.
    p.x = LONG(rng() % unsigned(kW + f.width)) - f.width / 2;
    p.y = LONG(rng() % unsigned(kH + f.height)) - f.height / 2;
    // The clip is built from the position just picked, so x and y must be set first.
    p.clip = i % 4 == 0 ? CRect(0, 0, kW, kH) : EdgeClip(rng, p.x, p.y, f.width, f.height);
    return p;
}

TEST_P(Blit, EveryCodeOfTheProcessorDrawsWhatThePlainCodeDraws) {
    std::mt19937 rng(GetParam() ? 31 : 13);
    for (BlitCode code : {BlitCode::Avx2, BlitCode::Avx512}) {
        // Forcing a code that the processor lacks would run instructions it doesn't have, so on
        // such a machine that code is passed over.
        if (!ProcessorHasBlitCode(code))
            continue;
        for (const KindInfo& k : kKinds) {
            if (k.kind == Kind::Silhouette)
                continue; // an 8-bit target, one code only
            for (int i = 0; i < 150; ++i) {
                // Runs of every length from 1 to past 64, odd widths among them.
                const Encoded e = Encode(k.coding, RandomFrame(rng, k.coding));
                Params p = RandomParams(rng);
                // Every third case takes an end of the shade table: level 0 when i is even and 16
                // when it is odd.
                p.level = i % 3 == 0 ? LONG(16 * (i % 2)) : p.level; // the table's ends too
                const auto [bg, x, y, clip] = RandomPlacing(rng, e.frame, i);
                SCOPED_TRACE(testing::Message()
                             << k.name << " code " << int(code) << " #" << i << " frame "
                             << e.frame.width << "x" << e.frame.height << " at " << x << "," << y
                             << " clip " << clip.left << "," << clip.top << "," << clip.right << ","
                             << clip.bottom << " level " << p.level);
                // The reference picture comes from the plain code. The switch has to be off again
                // before the wide code is forced.
                SafeVideo = TRUE;
                const std::vector<WORD> plain = DrawInto(bg, k.kind, x, y, e, p, clip);
                SafeVideo = FALSE;
                ForceBlitCode(code);
                // Makes sure that the forced code is in use; otherwise the comparison could hold
                // plain code against itself and pass.
                for (int kind = 0; kind < kBlitKinds; ++kind)
                    ASSERT_EQ(CurrentBlitCode(BlitKind(kind)), code);
                const std::vector<WORD> wide = DrawInto(bg, k.kind, x, y, e, p, clip);
                ForceBlitCode(std::nullopt);
                ASSERT_EQ(wide, plain);
            }
        }
    }
    // No code is forced at this point, so it is the switch alone that leads each kind to the plain
    // code.
    SafeVideo = TRUE;
    for (int kind = 0; kind < kBlitKinds; ++kind)
        EXPECT_EQ(CurrentBlitCode(BlitKind(kind)), BlitCode::Plain)
            << "-safevideo draws with plain code only";
}

// The wider codes work the full shade table's rows out from the pixel layout's masks: in both
// layouts, at every level, upright and sheared, mirrored and clipped, from the encoding or from
// spans, they darken exactly what the plain code's look-ups darken; and 16-bit frames put
// exactly the plain code's pixels.
TEST_P(Blit, ShadowsWorkedOutFromTheMasksMatchThePlainLookUpsInBothLayouts) {
    for (bool format555 : {false, true}) {
        SCOPED_TRACE(format555 ? "5-5-5" : "5-6-5");
        // The pixel layout is settled when the display is set up, so the display that SetUp made
        // has to go, and the blend table with it, before one of the other layout is opened.
        ShutdownDisplay();
        FreeBlendTable();
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
        // With the full table the masks are those of the pixel format. With the small table they
        // are 0, which marks that shadows can't be worked out and must be looked up.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ShadeTableMasks[k], GetParam() ? 0 : PixelFormat.mask[k])
                << "the small table is looked up";
        std::mt19937 rng(format555 ? 7 : 3);
        for (BlitCode code : {BlitCode::Avx2, BlitCode::Avx512}) {
            if (!ProcessorHasBlitCode(code))
                continue;
            // 68 rounds pass through the 17 levels four times, upright in the first and third pass
            // and sheared in the second and fourth. Mirroring changes with each round.
            for (int i = 0; i < 68; ++i) {
                const Encoded e = Encode(SetKind::Sprite256, RandomFrame(rng, SetKind::Sprite256));
                Params p = RandomParams(rng);
                p.level = i % 17;
                const bool mirror = i % 2 == 1;
                const bool skewed = (i / 17) % 2 == 1;
                const Kind plainKind = skewed ? (mirror ? Kind::SkewedMirrored : Kind::Skewed)
                                              : (mirror ? Kind::ShadowMirrored : Kind::Shadow);
                // The same shape drawn from spans, to be held against the plain drawing from the
                // encoding.
                const Kind spanKind = skewed
                                          ? (mirror ? Kind::SpanSkewedMirrored : Kind::SpanSkewed)
                                          : (mirror ? Kind::SpanShadowMirrored : Kind::SpanShadow);
                const auto [bg, x, y, clip] = RandomPlacing(rng, e.frame, i);
                SCOPED_TRACE(testing::Message()
                             << "code " << int(code) << " #" << i << " frame " << e.frame.width
                             << "x" << e.frame.height << " at " << x << "," << y << " level "
                             << p.level << " skew " << (skewed ? p.skew : 0));
                SafeVideo = TRUE;
                const std::vector<WORD> plain = DrawInto(bg, plainKind, x, y, e, p, clip);
                SafeVideo = FALSE;
                ForceBlitCode(code);
                // Same kind as the plain picture, now with the wide code reading the encoding.
                const std::vector<WORD> decoded = DrawInto(bg, plainKind, x, y, e, p, clip);
                const std::vector<WORD> spans = DrawInto(bg, spanKind, x, y, e, p, clip);
                ForceBlitCode(std::nullopt);
                ASSERT_EQ(decoded, plain);
                ASSERT_EQ(spans, plain);

                // 16-bit frames shade the target by their opacity with the same rows.
                const Encoded w = Encode(SetKind::A16, RandomFrame(rng, SetKind::A16));
                const Kind wordKind = mirror ? Kind::WordMirrored : Kind::Word;
                SafeVideo = TRUE;
                const std::vector<WORD> plainWord = DrawInto(bg, wordKind, x, y, w, p, clip);
                SafeVideo = FALSE;
                ForceBlitCode(code);
                const std::vector<WORD> wideWord = DrawInto(bg, wordKind, x, y, w, p, clip);
                ForceBlitCode(std::nullopt);
                ASSERT_EQ(wideWord, plainWord)
                    << "word sprite " << w.frame.width << "x" << w.frame.height;
            }
        }
    }
}

// Each kind draws with the code that drew the sample fastest, one the processor has, and
// timed every code the processor has; a forced code holds for every kind until it is lifted.
TEST_P(Blit, EachKindDrawsWithTheFastestCodeMeasured) {
    // Holds the choice against the times it was based on, whatever they are, so the test doesn't
    // depend on which code wins on a given machine.
    const BlitChoice& choice = ChosenBlitCodes();
    for (int kind = 0; kind < kBlitKinds; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const BlitCode chosen = choice.code[kind];
        ASSERT_TRUE(ProcessorHasBlitCode(chosen));
        EXPECT_EQ(CurrentBlitCode(BlitKind(kind)), chosen);
        for (const BlitCode code : {BlitCode::Plain, BlitCode::Avx2, BlitCode::Avx512}) {
            const double ns = choice.nanoseconds[kind][int(code)];
            // A time of 0 stands for a code that was not run, so it must not be taken for the
            // fastest.
            if (!ProcessorHasBlitCode(code)) {
                EXPECT_EQ(ns, 0.0);
                continue;
            }
            EXPECT_GT(ns, 0.0);
            EXPECT_LE(choice.nanoseconds[kind][int(chosen)], ns);
        }
    }
    ForceBlitCode(BlitCode::Plain);
    for (int kind = 0; kind < kBlitKinds; ++kind)
        EXPECT_EQ(CurrentBlitCode(BlitKind(kind)), BlitCode::Plain);
    // Lifting returns the code that was forced until now, and the measured choice comes back for
    // each kind.
    EXPECT_EQ(ForceBlitCode(std::nullopt), BlitCode::Plain);
    for (int kind = 0; kind < kBlitKinds; ++kind)
        EXPECT_EQ(CurrentBlitCode(BlitKind(kind)), choice.code[kind]);
}

// Measuring draws into a target of its own and leaves the drawing target and its clip
// rectangle as they were.
TEST_P(Blit, MeasuringLeavesTheDrawingTargetAlone) {
    // The fill is a pattern, so a stray write while measuring would show in the final comparison.
    std::vector<WORD> px(size_t(kW) * kH, WORD{0x1234});
    Target(px.data(), 2);
    // Four different edges, none of them a border of the target, so a rectangle that was reset or
    // swapped is noticed.
    SetClipRectLTRB(3, 4, 50, 60);
    const BlitChoice choice = MeasureBlitCodes();
    EXPECT_EQ(SurfaceDesc.lpSurface, px.data());
    EXPECT_EQ(SurfaceDesc.lPitch, kW * 2);
    EXPECT_EQ(SurfaceDesc.dwWidth, DWORD(kW));
    EXPECT_EQ(SurfaceDesc.dwHeight, DWORD(kH));
    EXPECT_EQ(ClipRect.left, 3);
    EXPECT_EQ(ClipRect.top, 4);
    EXPECT_EQ(ClipRect.right, 50);
    EXPECT_EQ(ClipRect.bottom, 60);
    EXPECT_EQ(px, std::vector<WORD>(size_t(kW) * kH, WORD{0x1234}));
    // The plain code needs nothing special from the processor, so it has a time on any machine.
    EXPECT_GT(choice.nanoseconds[int(BlitKind::Copy)][int(BlitCode::Plain)], 0.0);
}

// Hand-made frames of the edge cases.

struct Canvas {
    std::vector<WORD> px;
    // Creating a canvas also makes it the drawing target, so a test that makes a new one per round
    // draws into a fresh buffer.
    Canvas() : px(size_t(kW) * kH, WORD{0x1234}) { Target(); }
    void Target() {
        SurfaceDesc.lpSurface = px.data();
        SurfaceDesc.lPitch = kW * 2;
        SurfaceDesc.dwWidth = kW;
        SurfaceDesc.dwHeight = kH;
    }
    WORD At(LONG x, LONG y) const { return px[size_t(y) * kW + size_t(x)]; }
    // Compares with the fill, so a pixel drawn as 0x1234 would not be counted; the colour tables
    // used with it avoid that value.
    size_t Changed() const {
        size_t n = 0;
        for (WORD p : px)
            n += p != 0x1234;
        return n;
    }
};

// Entry i is 0x8000 + i, so a drawn pixel shows its index, and none equals 0 or the canvas fill.
std::vector<WORD> Ramp() {
    std::vector<WORD> t(256);
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = WORD(0x8000 + i);
    return t;
}

TEST_P(Blit, AFrameAtTheClipEdgeIsDrawnWholeAndOneFurtherLosesItsLastColumn) {
    Frame f(10, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            f.Set(x, y, BYTE(10 * y + x));
    const Encoded e = Encode(SetKind::Sprite256, f);
    const std::vector<WORD> t = Ramp();
    // right is the column just past the frame. At 50 it meets the clip edge and nothing is cut; at
    // 51 one column is. Both are drawn with wide code allowed and with plain code.
    for (const auto& [right, safe] : {std::pair{50, FALSE}, {51, FALSE}, {50, TRUE}, {51, TRUE}}) {
        SCOPED_TRACE(testing::Message() << right << (safe ? " safe video" : ""));
        SafeVideo = safe;
        Canvas c;
        SetClipRectLTRB(20, 10, 50, 40);
        const LONG x = right - 10;
        DrawRleSprite(x, 10, 10, 3, e.data.data(), t.data());
        for (LONG y = 0; y < 3; ++y) {
            for (LONG col = 0; col < 10; ++col) {
                const WORD want = x + col < 50 ? t[size_t(10 * y + col)] : WORD{0x1234};
                EXPECT_EQ(c.At(x + col, 10 + y), want) << col << "," << y;
            }
        }
        // Three rows of 10 pixels make 30; with the last column cut, three rows of 9 make 27. The
        // count also catches pixels drawn outside the frame.
        EXPECT_EQ(c.Changed(), right == 50 ? 30u : 27u);
    }
}

TEST_P(Blit, ARowSkipOfTheWholeHeightDrawsNothing) {
    const BYTE data[] = {0x40 | 7, 0x05, 1, 2, 3, 4, 5};
    // The first byte skips 7 rows, which is the frame's whole height. The run of 5 after it would
    // fall on row 7, below the frame, yet the encoding counts as valid, so the blitter has to stop
    // by itself.
    ASSERT_TRUE(CheckSpriteFrame(SpriteCoding::Byte8, data, sizeof data, 5, 7, nullptr));
    const std::vector<WORD> t = Ramp();
    Canvas c;
    SetClipRectLTRB(0, 0, kW, kH);
    DrawRleSprite(3, 3, 5, 7, data, t.data());
    // At x = -2 the frame crosses the left clip edge, so the same data is also drawn where
    // clipping is needed.
    DrawRleSprite(-2, 3, 5, 7, data, t.data());
    EXPECT_EQ(c.Changed(), 0u);
}

TEST_P(Blit, AFourBitRunEndingOnAZeroHighNibbleDrawsAnOddCount) {
    // Row 0: a run of 3 bytes, the last with high nibble 0: 5 pixels, then a skip of 2.
    // Row 1: a skip of 1, a run of one byte (2 pixels), a skip of 4: the column must be 5
    // after row 0's run for row 1 to start at the left edge again.
    const BYTE data[] = {0x03, 0x21, 0x43, 0x05, 0x82, 0x81, 0x01, 0x76, 0x84};
    ASSERT_TRUE(CheckSpriteFrame(SpriteCoding::Nibble4, data, sizeof data, 7, 2, nullptr));
    std::vector<WORD> t(16);
    // Entry i is 0x100 * (i + 1), so index 0 has a visible colour too and would show if the empty
    // nibble were drawn.
    for (int i = 0; i < 16; ++i)
        t[size_t(i)] = WORD(0x100 * (i + 1));
    Canvas c;
    SetClipRectLTRB(0, 0, kW, kH);
    DrawRleSprite16(10, 20, 7, 2, data, t.data());
    // The low nibble of a byte comes first: 0x21, 0x43, 0x05 give the indices 1, 2, 3, 4, 5.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.At(10 + i, 20), t[size_t(i + 1)]) << i;
    EXPECT_EQ(c.At(15, 20), 0x1234);
    EXPECT_EQ(c.At(16, 20), 0x1234);
    EXPECT_EQ(c.At(10, 21), 0x1234);
    EXPECT_EQ(c.At(11, 21), t[6]);
    EXPECT_EQ(c.At(12, 21), t[7]);
    // Five pixels in row 0 and two in row 1.
    EXPECT_EQ(c.Changed(), 7u);

    // A zero high nibble before a run's last byte is not a frame.
    const BYTE inner[] = {0x02, 0x01, 0x21, 0x83};
    std::string why;
    // Here 0x01 is the first of two bytes in its run. The short form is allowed for the last byte
    // alone, so the frame is refused and the reason names the nibble.
    EXPECT_FALSE(CheckSpriteFrame(SpriteCoding::Nibble4, inner, sizeof inner, 6, 1, &why));
    EXPECT_NE(why.find("zero high nibble"), std::string::npos) << why;
}

TEST_P(Blit, AMirroredFramesFirstPixelLandsAtItsRightEdge) {
    const BYTE data[] = {0x02, 7, 9, 0x83};
    const std::vector<WORD> t = Ramp();
    Canvas c;
    SetClipRectLTRB(0, 0, kW, kH);
    // The frame is a run of 7 and 9 followed by a skip of 3, five columns in all. At x = 30 it
    // spans columns 30 to 34, so the first pixel goes to 34 and the second to 33.
    DrawRleSpriteMirrored(30, 5, 5, 1, data, t.data());
    EXPECT_EQ(c.At(34, 5), t[7]);
    EXPECT_EQ(c.At(33, 5), t[9]);
    EXPECT_EQ(c.Changed(), 2u);
}

TEST_P(Blit, ShearedShadowStartsRightOfXAndLeansBackARowAtATime) {
    // A solid column one pixel wide, 64 rows, half a pixel a row.
    Frame f(1, 64);
    for (int y = 0; y < 64; ++y)
        f.Set(0, y, 1);
    const Encoded e = Encode(SetKind::Sprite256, f);
    struct Case {
        LONG skew;
        LONG top;  // column of row 0, relative to x
        LONG last; // column of row 63
    };
    // Worked for skew 32768: row 0 starts at 64 / 2 = 32, and row 63 at 32 - 31 = 1, as 31.5
    // rounds down. For -32768 the same sum gives -32 + 32 = 0, because -31.5 rounds down to -32.
    for (const Case& k : {Case{32768, 32, 1}, Case{-32768, -32, 0}, Case{65536, 64, 1},
                          Case{0, 0, 0}, Case{-98304, -96, -1}}) {
        SCOPED_TRACE(k.skew);
        Canvas c;
        SetClipRectLTRB(0, 0, kW, kH);
        const LONG x = 50;
        // Level 16 turns the covered pixels black, so they stand out from the fill.
        DrawRleShadowSkewed(x, 10, 1, 64, e.data.data(), 16, k.skew);
        // Rows that land inside the target are black where they land.
        auto rowAt = [&](LONG r) {
            for (LONG col = 0; col < kW; ++col)
                if (c.At(col, 10 + r) != 0x1234)
                    return col - x;
            return LONG(-1000);
        };
        // With skew -98304 row 0 would start at 50 - 96 = -46, left of the target, and there is
        // nothing to look for.
        if (x + k.top >= 0 && x + k.top < kW) {
            EXPECT_EQ(rowAt(0), k.top);
        }
        EXPECT_EQ(rowAt(63), k.last);
        EXPECT_EQ(c.At(x + k.last, 73), 0);
        // Each row moves by the whole part of the running sum.
        for (LONG r = 0; r < 64; ++r) {
            const LONG want = LONG(LONGLONG(64) * k.skew / 65536 - ((LONGLONG(r) * k.skew) >> 16));
            if (x + want >= 0 && x + want < kW) {
                ASSERT_EQ(rowAt(r), want) << r;
            }
        }
    }
}

TEST_P(Blit, ShearedShadowNeverPassesTheClipRectangle) {
    // Rounding of a lean to the left can put a row one column beyond |shift|: the frame's
    // true extent decides the fast path.
    Frame f(4, 2);
    for (int x = 0; x < 4; ++x) {
        f.Set(x, 0, 1);
        f.Set(x, 1, 1);
    }
    const Encoded e = Encode(SetKind::Sprite256, f);
    Canvas c;
    // The rectangle is exactly as wide as the frame, so a single column of lean already crosses
    // its right edge.
    SetClipRectLTRB(10, 0, 14, kH);
    // Height 2, skew -30000: shift 0, row 1 one column to the right.
    DrawRleShadowSkewed(10, 0, 4, 2, e.data.data(), 16, -30000);
    EXPECT_EQ(c.At(14, 1), 0x1234);
    EXPECT_EQ(c.At(13, 1), 0);
    EXPECT_EQ(c.At(10, 1), 0x1234);
    // Row 0 covers columns 10 to 13. Row 1 covers 11 to 14 and loses column 14, which leaves 4 + 3
    // = 7 pixels.
    EXPECT_EQ(c.Changed(), 7u);
}

TEST_P(Blit, WordSpriteOpacityZeroKeepsFifteenSixteenthsAndFifteenReplaces) {
    // A 5-6-5 target of white; table row k holds green 63 at (k + 1) / 16 strength.
    std::vector<WORD> table(4096);
    for (int k = 0; k < 16; ++k)
        table[size_t(256 * k + 3)] = WORD((63 * (k + 1) / 16) << 5);
    // Literal 2: index 3 at opacity 0, index 3 at opacity 15.
    const BYTE data[] = {0x02, 0x00, 0x06, 0x00, 0x06, 0x1E};
    // Read as little-endian words the data is 0x0002, 0x0006 and 0x1E06. The first is the run
    // length; in the others the index stands one bit up, 6 = 3 * 2, and the opacity starts at bit
    // 9, 0x1E00 = 15 * 512.
    ASSERT_TRUE(CheckSpriteFrame(SpriteCoding::Word16, data, sizeof data, 2, 1, nullptr));
    Canvas c;
    // A white target makes the part that is kept easy to work out, with each channel at its
    // maximum. Changed is of no use after this, as it compares with the old fill.
    std::fill(c.px.begin(), c.px.end(), WORD{0xFFFF});
    SetClipRectLTRB(0, 0, kW, kH);
    DrawRleWordSprite(5, 5, 2, 1, data, table.data());
    const WORD opacity0 = c.At(5, 5);
    const WORD opacity15 = c.At(6, 5);
    if (!LowMemoryMode) {
        // White keeps 15/16 of each channel (31 -> 29, 63 -> 59) and gains green 63/16 = 3.
        EXPECT_EQ(opacity0, WORD(29 << 11 | (59 + 3) << 5 | 29));
    } else {
        // Row 0 of the small table keeps the target (its blue from the middle of its step).
        EXPECT_EQ(opacity0, WORD(0xFFFC + (3 << 5)));
    }
    if (!LowMemoryMode) {
        EXPECT_EQ(opacity15, WORD(63 << 5)) << "shade row 16 is black: only the colour stays";
    } else {
        // The small table is read at row 15 here, so what that row leaves of the target is still
        // added to the colour.
        EXPECT_EQ(opacity15, WORD((63 << 5) + ShadeTable[15 * 8192 + (0xFFFF >> 3)]));
    }
}

TEST_P(Blit, SilhouetteClipsToTheClipRectangleAndItsTarget) {
    Frame f(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            f.Set(x, y, 1);
    const Encoded e = Encode(SetKind::Sprite256, f);
    // A 20 x 10 byte target with a clip rectangle larger than it.
    std::vector<BYTE> mask(200 + 64, BYTE{0});
    SurfaceDesc.lpSurface = mask.data();
    SurfaceDesc.lPitch = 20;
    SurfaceDesc.dwWidth = 20;
    SurfaceDesc.dwHeight = 10;
    SetClipRectLTRB(-100, -100, 640, 480);
    // From -5 to 24 in both directions, the frame covers the whole target and sticks out on all
    // four sides, so the target's own size has to do the cutting.
    DrawRleSilhouette(-5, -5, 30, 30, e.data.data(), 9);
    for (size_t i = 0; i < 200; ++i)
        ASSERT_EQ(mask[i], 9) << i;
    for (size_t i = 200; i < mask.size(); ++i)
        ASSERT_EQ(mask[i], 0) << i;
}

TEST_P(Blit, ShadowLevelsOutsideTheTableDrawNothing) {
    const BYTE data[] = {0x03, 1, 2, 3};
    Canvas c;
    SetClipRectLTRB(0, 0, kW, kH);
    // Levels run from 0 to 16. One below, one above and one far above must be refused before they
    // index past the shade table.
    DrawRleShadow(0, 0, 3, 1, data, -1);
    DrawRleShadow(0, 0, 3, 1, data, 17);
    DrawRleShadowSkewed(0, 0, 3, 1, data, 40, 100);
    EXPECT_EQ(c.Changed(), 0u);
    // The last valid level does draw, which shows that the calls before it were stopped by their
    // level and not by their position.
    DrawRleShadow(0, 0, 3, 1, data, 16);
    EXPECT_EQ(c.Changed(), 3u);
}

// Bitmap blitters

struct BitmapKind {
    const char* name;
    bool eightBit;
    // Selects both the blitter and the rule for the expected pixel.
    int op; // 0 copy, 1 additive, 2 transparent
};

TEST_P(Blit, BitmapBlittersMatchTheirModelUnderRandomClipping) {
    std::mt19937 rng(9);
    const BitmapKind kinds[] = {{"16", false, 0},
                                {"16 additive", false, 1},
                                {"16 transparent", false, 2},
                                {"8", true, 0},
                                {"8 additive", true, 1}};
    for (const BitmapKind& k : kinds) {
        for (int i = 0; i < 300; ++i) {
            const LONG sw = 1 + LONG(rng() % 50), sh = 1 + LONG(rng() % 50);
            std::vector<WORD> src16(size_t(sw * sh));
            std::vector<BYTE> src8(size_t(sw * sh));
            // About a quarter of the words are 0, so the transparent blitter meets plenty of
            // pixels that it has to leave out.
            for (auto& p : src16)
                p = rng() % 4 == 0 ? 0 : WORD(rng());
            for (auto& p : src8)
                p = BYTE(rng());
            const std::vector<WORD> table = Ramp();
            // Source rectangles may stick out of the bitmap.
            const LONG sx0 = LONG(rng() % unsigned(sw + 6)) - 3, sx1 = sx0 + LONG(rng() % 60);
            // The rectangle may start 3 rows before the bitmap or 2 past its end, and a length of
            // 0 makes it empty.
            const LONG sy0 = LONG(rng() % unsigned(sh + 6)) - 3, sy1 = sy0 + LONG(rng() % 60);
            const LONG x = LONG(rng() % (kW + 40)) - 20, y = LONG(rng() % (kH + 40)) - 20;
            const CRect clip = RandomClip(rng);
            std::vector<WORD> bg(size_t(kW) * kH);
            for (auto& p : bg)
                p = WORD(rng());
            std::vector<WORD> out = bg;
            Target(out.data(), 2);
            SetClipRect(&clip);
            // The processor flag is switched at random, as the pixels must not depend on it.
            ProcessorFeatures = rng() % 2 ? HasMmx : 0;
            SCOPED_TRACE(testing::Message() << k.name << " #" << i);
            if (!k.eightBit && k.op == 0)
                BlitBitmap16(x, y, sx0, sy0, sx1, sy1, src16.data(), sw, sh);
            else if (!k.eightBit && k.op == 1)
                BlitBitmap16Additive(x, y, sx0, sy0, sx1, sy1, src16.data(), sw, sh);
            else if (!k.eightBit)
                BlitBitmap16Transparent(x, y, sx0, sy0, sx1, sy1, src16.data(), sw, sh);
            else if (k.op == 0)
                BlitBitmap8(x, y, sx0, sy0, sx1, sy1, src8.data(), sw, sh, table.data());
            else
                BlitBitmap8Additive(x, y, sx0, sy0, sx1, sy1, src8.data(), sw, sh, table.data());

            std::vector<WORD> want = bg;
            CRect area;
            area.IntersectRect(clip, CRect(0, 0, kW, kH));
            for (LONG sy = std::max<LONG>(sy0, 0); sy < std::min(sy1, sh); ++sy)
                for (LONG sx = std::max<LONG>(sx0, 0); sx < std::min(sx1, sw); ++sx) {
                    // (x, y) is where the rectangle's corner (sx0, sy0) belongs, even when that
                    // corner lies outside the bitmap. With sx0 = -3 the bitmap's first column
                    // therefore lands at x + 3.
                    const LONG tx = x + sx - sx0, ty = y + sy - sy0;
                    if (!area.PtInRect({tx, ty}))
                        continue;
                    WORD& t = want[size_t(ty) * kW + size_t(tx)];
                    // 16-bit and additive 8-bit sources are stored bottom row first.
                    const bool bottomUp = !k.eightBit || k.op == 1;
                    // For bottom-up sources row 0 is the last one in memory: with sh = 5, row 1 is
                    // read from stored row 3.
                    const size_t si = size_t(bottomUp ? sh - 1 - sy : sy) * size_t(sw) + size_t(sx);
                    const WORD s = k.eightBit ? table[src8[si]] : src16[si];
                    // Additive draws add whole words and let them wrap; transparent ones keep the
                    // target where the source is 0.
                    t = k.op == 0 ? s : k.op == 1 ? WORD(t + s) : (s ? s : t);
                }
            ASSERT_EQ(out, want);
        }
    }
}

TEST_P(Blit, EightBitBlitIsTheSameWithAndWithoutWideStores) {
    std::vector<BYTE> src(37 * 5);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = BYTE(i * 7);
    const std::vector<WORD> table = Ramp();
    // The clip leaves 14, 15, 16, 17 and 38 columns, so a wide store ends with different
    // remainders. At 41 it is the source that ends first.
    for (LONG clipRight : {17, 18, 19, 20, 41}) {
        std::vector<WORD> a(size_t(kW) * kH, 1), b = a;
        SetClipRectLTRB(3, 0, clipRight, kH);
        ProcessorFeatures = HasMmx;
        Target(a.data(), 2);
        // Placed at x = 1 with the clip starting at 3, so the first two source columns are cut and
        // copying starts in the middle of a row.
        BlitBitmap8(1, 2, 0, 0, 37, 5, src.data(), 37, 5, table.data());
        ProcessorFeatures = 0;
        Target(b.data(), 2);
        BlitBitmap8(1, 2, 0, 0, 37, 5, src.data(), 37, 5, table.data());
        EXPECT_EQ(a, b) << clipRight;
        // Source column c - 1 lands at column c of row 2, up to the clip or the source's end.
        const LONG end = std::min<LONG>(clipRight, 38);
        for (LONG col = 0; col < kW; ++col) {
            const WORD want = col >= 3 && col < end ? table[src[size_t(col - 1)]] : WORD{1};
            ASSERT_EQ(a[2 * kW + size_t(col)], want) << clipRight << " " << col;
        }
    }
}

TEST_P(Blit, TransparentBitmapNeverDrawsBlack) {
    const WORD src[] = {0, 5, 0, 7};
    std::vector<WORD> px(size_t(kW) * kH, 9);
    Target(px.data(), 2);
    SetClipRectLTRB(0, 0, kW, kH);
    // The two zero words must leave the 9 that was there, while 5 and 7 replace it.
    BlitBitmap16Transparent(0, 0, 0, 0, 4, 1, src, 4, 1);
    EXPECT_EQ(px[0], 9);
    EXPECT_EQ(px[1], 5);
    EXPECT_EQ(px[2], 9);
    EXPECT_EQ(px[3], 7);
}

TEST_P(Blit, NoTargetOrAnEmptyClipDrawsNothing) {
    const BYTE data[] = {0x01, 3};
    const std::vector<WORD> t = Ramp();
    // Without a surface both calls have to return before they touch memory; a write through the
    // null pointer would end the test run.
    SurfaceDesc.lpSurface = nullptr;
    SetClipRectLTRB(0, 0, kW, kH);
    DrawRleSprite(0, 0, 1, 1, data, t.data());
    BlitBitmap16(0, 0, 0, 0, 1, 1, t.data(), 1, 1);
    Canvas c;
    // Left and right are both 10, so the rectangle has height but no width, and the pixel aimed at
    // (10, 10) must not appear.
    SetClipRectLTRB(10, 10, 10, 20);
    DrawRleSprite(10, 10, 1, 1, data, t.data());
    BlitBitmap16(10, 10, 0, 0, 1, 1, t.data(), 1, 1);
    EXPECT_EQ(c.Changed(), 0u);
}

} // namespace
