/*
 * Draws run-length coded frames and bitmaps onto the 16-bit target, and silhouettes onto a byte
 * target. Most sprite functions check the tables they need, then ask For for the Blitters of the
 * code in use, which CurrentBlitCode picks anew at each call. The plain code pairs a walker from
 * blitcore.h with a small pixel operation such as Opaque8 or Blend. ColourFrame and SpanFrame walk
 * a frame once, so that later draws skip the decoding. Bitmaps take their own path: ClipBlock cuts
 * the rectangle, then the rows are written one by one.
 */
#include "foundation/graphics/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "foundation/core/gameglobals.h"
#include "foundation/graphics/blitwide.h"
#include "foundation/graphics/display.h"

namespace {

namespace plain {
#include "foundation/graphics/blitcore.h"
} // namespace plain

using plain::Area;
using plain::Coding;
using plain::CurrentArea;
using plain::DrawFrame;
using plain::DrawUpright;
using plain::Sheared;
using plain::Upright;
using plain::Word;

// The low half of v lands in d[0] on this little-endian platform. memcpy lets the four bytes go to
// a pixel address that is not a multiple of 4.
inline void Store2(WORD* d, WORD a, WORD b) {
    const DWORD v = DWORD(a) | DWORD(b) << 16;
    std::memcpy(d, &v, 4);
}

inline void Store4(WORD* d, WORD a, WORD b, WORD c, WORD e) {
    // Each pixel is widened before its shift, since a WORD promotes to int and a shift of an int
    // by 32 or more is undefined.
    const ULONGLONG v = ULONGLONG(a) | ULONGLONG(b) << 16 | ULONGLONG(c) << 32 | ULONGLONG(e) << 48;
    std::memcpy(d, &v, 8);
}

// --- What a literal pixel does. Fwd writes source elements i0..i1-1 to d[0], d[1], ...; Rev
// writes them to d[0], d[-1], ...

// Plain copies through the table. Runs of two or more are written in 4- or 2-pixel stores;
// the last store of a run may overlap the one before it, which writes the same pixels again
// and saves the branches of a tail.
struct Opaque8 {
    const WORD* t;
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        s += i0;
        const LONG n = i1 - i0;
        if (n >= 4) {
            // The place of the last store is fixed before the loop. For n = 6 the loop writes
            // elements 0 to 3 and stops, and the last store writes 2 to 5; for n = 9 it writes 0
            // to 7, then 5 to 8.
            const BYTE* last = s + n - 4;
            WORD* lastD = d + n - 4;
            do {
                Store4(d, t[s[0]], t[s[1]], t[s[2]], t[s[3]]);
                s += 4;
                d += 4;
            } while (s < last);
            Store4(lastD, t[last[0]], t[last[1]], t[last[2]], t[last[3]]);
        } else if (n >= 2) {
            // For n = 3 the two stores write elements 0, 1 and then 1, 2; for n = 2 they write the
            // same pair twice.
            Store2(d, t[s[0]], t[s[1]]);
            Store2(d + n - 2, t[s[n - 2]], t[s[n - 1]]);
        } else if (n == 1) {
            *d = t[*s];
        }
    }
    // Element i goes to d - i.
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        s += i0;
        const LONG n = i1 - i0;
        if (n >= 4) {
            const BYTE* last = s + n - 4;
            // The run grows to the left, so each store puts its highest element at the lowest
            // address. For n = 6 the last store starts at d - 5 and holds elements 5, 4, 3, 2.
            WORD* lastD = d - (n - 1);
            do {
                Store4(d - 3, t[s[3]], t[s[2]], t[s[1]], t[s[0]]);
                s += 4;
                d -= 4;
            } while (s < last);
            Store4(lastD, t[last[3]], t[last[2]], t[last[1]], t[last[0]]);
        } else if (n >= 2) {
            Store2(d - 1, t[s[1]], t[s[0]]);
            Store2(d - (n - 1), t[s[n - 1]], t[s[n - 2]]);
        } else if (n == 1) {
            *d = t[*s];
        }
    }
};

// Per-pixel operations on the target pixel, given the source element.
template <class Pixel, class F>
struct PerPixel8 {
    // f may read the target, so a pixel must be written exactly once. The overlapping last store
    // of Opaque8 would blend or shade some pixels twice here.
    F f;
    void Fwd(Pixel* d, const BYTE* s, LONG i0, LONG i1) const {
        s += i0;
        for (LONG i = 0, n = i1 - i0; i < n; ++i)
            d[i] = f(d[i], s[i]);
    }
    void Rev(Pixel* d, const BYTE* s, LONG i0, LONG i1) const {
        s += i0;
        for (LONG i = 0, n = i1 - i0; i < n; ++i)
            *(d - i) = f(*(d - i), s[i]);
    }
};

// Halves both colours and adds them. The mask clears the bits that the shift moves from one
// channel into the next, so the channels stay apart. Each half is rounded down on its own: 31 and
// 31 in a five-bit channel give 15 + 15 = 30.
struct Blend {
    const WORD* t;
    WORD half;
    WORD operator()(WORD d, BYTE s) const { return WORD(((d >> 1) & half) + ((t[s] >> 1) & half)); }
};

// Needs a row with an entry for each of the 65536 target values. The source element is ignored:
// only the shape of the runs counts for a shadow.
struct Shade {
    const WORD* row;
    WORD operator()(WORD d, BYTE) const { return row[d]; }
};

// For rows of 8192 entries: the shift drops the low three bits, so eight neighbouring target
// values share an entry and 0xFFFF reads entry 8191, the last one.
struct ShadeSmall {
    const WORD* row;
    WORD operator()(WORD d, BYTE) const { return row[d >> 3]; }
};

// Ignores both target and source, so the runs serve only as a mask for the value.
struct Fill {
    BYTE value;
    BYTE operator()(BYTE, BYTE) const { return value; }
};

// 4-bit elements: nibble i of the run, low nibble first.
struct Opaque4 {
    const WORD* t;
    // i counts from the start of the run because its parity picks the half of the byte: i = 5 is
    // the high half of byte 2. That is why Fwd and Rev do not advance s by i0.
    static BYTE Nibble(const BYTE* s, LONG i) { return BYTE((s[i >> 1] >> ((i & 1) * 4)) & 15); }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        LONG i = i0;
        // An odd start, as left by clipping, takes one pixel alone so that the pairs below begin
        // on a whole byte. From i0 = 3 to i1 = 8 this draws nibble 3, then the loop draws 4, 5 and
        // 6, 7.
        if (i < i1 && (i & 1))
            *d++ = t[Nibble(s, i++)];
        for (; i + 2 <= i1; i += 2, d += 2) {
            const BYTE b = s[i >> 1];
            Store2(d, t[b & 15], t[b >> 4]);
        }
        if (i < i1)
            *d = t[Nibble(s, i)];
    }
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        for (LONG i = i0; i < i1; ++i, --d)
            *d = t[Nibble(s, i)];
    }
};

// 16-bit data words: the target darkened by the shade row of the opacity, plus the colour.
template <bool Small>
struct Words {
    const WORD* t;
    const WORD* shade; // ShadeTable
    DWORD entries;     // entries of a shade row
    WORD Pixel(WORD d, WORD u) const {
        // Bits 9 to 12 hold the opacity and bits 1 to 8 the colour index; the other bits are
        // ignored. The word 0x0A06 gives k = 5 and index = 3, so the colour is t[1283]. The table
        // therefore needs 16 blocks of 256 colours.
        const unsigned k = (u >> 9) & 15;
        const unsigned index = (u >> 1) & 0xFF;
        if constexpr (Small)
            return WORD(shade[k * entries + (d >> 3)] + t[256 * k + index]);
        else
            return WORD(shade[(k + 1) * entries + d] + t[256 * k + index]);
    }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        // i0 counts elements, and an element here is two bytes.
        s += 2 * i0;
        for (LONG i = 0, n = i1 - i0; i < n; ++i)
            d[i] = Pixel(d[i], Word(s + 2 * i));
    }
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        s += 2 * i0;
        for (LONG i = 0, n = i1 - i0; i < n; ++i)
            *(d - i) = Pixel(*(d - i), Word(s + 2 * i));
    }
};

// The widest code the processor has.
BlitCode DetectBlitCode() {
#if TARVEL_WIDE_BLIT
    // All five features are required together; a processor that lacks one of them falls through to
    // the AVX2 test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("bmi2"))
        return BlitCode::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return BlitCode::Avx2;
#endif
    return BlitCode::Plain;
}

// Empty means no override. ForceBlitCode replaces a code the processor lacks before storing it, so
// CurrentBlitCode can return the value without a test.
std::optional<BlitCode> g_forced;

// The entry points a kind draws with.
const Blitters& For(BlitKind kind, bool mirror) {
    // Adding the flag relies on BlitKind listing the mirrored twin directly after each kind passed
    // here. Callers pass the unmirrored kind.
    return BlittersOf(CurrentBlitCode(BlitKind(int(kind) + mirror)));
}

bool SmallShadeTable() {
    // 8192 entries are one for every eight of the 65536 pixel values; the blitters must then index
    // with the pixel shifted right by 3.
    return ShadeTableEntries == 8192;
}

// A shade row, or null when there is none. Either twin draws through the table as it is
// built, so a row is never indexed past its end.
const WORD* ShadeRow(LONG level) {
    if (!ShadeTable || level < 0 || level > 16)
        return nullptr;
    // Rows lie one after another, so level 2 of a small table starts at entry 16384. The valid
    // levels 0 to 16 need seventeen rows.
    return ShadeTable + size_t(level) * ShadeTableEntries;
}

// The shade row of a level as the blitters read it; false when there is none.
bool ShadowRowOf(LONG level, ShadowRow* out) {
    // On false *out is left as it was, so callers may use it only after a true result. The last
    // field is what remains to 16: level 4 gives 12, level 16 gives 0.
    const WORD* row = ShadeRow(level);
    if (!row)
        return false;
    *out = {row,
            SmallShadeTable(),
            level == 16,
            {ShadeTableMasks[0], ShadeTableMasks[1], ShadeTableMasks[2]},
            WORD(16 - level)};
    return true;
}

// Draws a shadow of the level through its row, upright or sheared.
void DrawShadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level,
                const ShadowPlace& place, bool mirror) {
    ShadowRow row;
    if (ShadowRowOf(level, &row))
        For(BlitKind::Shadow, mirror).shadow(x, y, width, height, data, row, place, mirror);
}

// Place for the unsheared shadows: the flag is off, and the shift, the skew and both extremes are
// 0.
constexpr ShadowPlace kUpright{false, 0, 0, 0, 0};

// Where the rows of a frame of this height go sheared by skew; false when it leans further
// than any target is wide (not drawn).
bool ShearedPlace(LONG height, LONG skew, ShadowPlace* out) {
    // Row r starts shift - floor(r * skew / 65536) right of x; the extremes are the first and
    // the last row.
    const LONGLONG shift = LONGLONG(height) * skew / 65536;
    // A skew of 65536 is one pixel per row. With height 64 and skew 32768 the shift is 32 and the
    // last row sits at 32 - 31 = 1, so the rows span 1 to 32. With skew -32768 the shift is -32,
    // the last row sits at 0, and the two extremes swap roles, hence min and max below.
    const LONGLONG last = shift - ((LONGLONG(height) - 1) * skew >> 16);
    // This bound also keeps both values within a LONG, so the casts below lose nothing.
    constexpr LONGLONG kFar = LONGLONG(1) << 30;
    if (shift < -kFar || shift > kFar || last < -kFar || last > kFar)
        return false;
    *out = {true, LONG(shift), skew, LONG(std::min(shift, last)), LONG(std::max(shift, last))};
    return true;
}

void SkewedShadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level, LONG skew,
                  bool mirror) {
    ShadowPlace place;
    // The tests run from left to right: ShearedPlace gets a height of at least 1, and place is
    // read only after it has been filled.
    if (width > 0 && height > 0 && ShearedPlace(height, skew, &place))
        DrawShadow(x, y, width, height, data, level, place, mirror);
}

void ShadowSpans(LONG x, LONG y, const FrameSpans& frame, LONG level, const ShadowPlace& place,
                 bool mirror) {
    ShadowRow row;
    if (ShadowRowOf(level, &row))
        For(BlitKind::Shadow, mirror).shadowSpans(x, y, frame, row, place, mirror);
}

void WordSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                bool mirror) {
    if (!table || !ShadeTable)
        return;
    // The pointer is the start of the whole table and not the row of one level, because the
    // opacity in each data word picks the row for its pixel.
    const ShadowRow row{ShadeTable,
                        SmallShadeTable(),
                        false,
                        {ShadeTableMasks[0], ShadeTableMasks[1], ShadeTableMasks[2]},
                        16};
    For(BlitKind::Word, mirror).word(x, y, width, height, data, table, row, mirror);
}

void Translucent(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                 bool mirror) {
    if (!table)
        return;
    For(BlitKind::Translucent, mirror)
        .translucent(x, y, width, height, data, table, HalfMask, mirror);
}

// --- Spans of frames

// Collects the spans of a frame's walk, joining a run to the one it touches.
struct CollectSpans {
    FrameSpans& out;
    // Down moves this on between runs, since Run is told only the column.
    LONG row = 0;
    void Down(LONG n) { row += n; }
    void Run(LONG col, LONG n, const BYTE*) {
        if (n <= 0)
            return;
        if (!out.spans.empty()) {
            ColouredFrame::Run& last = out.spans.back();
            // A run at column 5 of length 3 followed by one at column 8 of length 4 becomes one
            // span of length 7. Only the newest span is compared, so joining depends on runs
            // arriving from left to right.
            if (last.row == row && last.column + last.length == col) {
                last.length = WORD(last.length + n);
                return;
            }
        }
        out.spans.push_back({WORD(row), WORD(col), WORD(n)});
    }
};

// The target through a shade row, a pixel at a time.
template <bool Small>
struct ShadeSpan {
    // The row must match Small: a row of 8192 entries with the shifted index, one of 65536 with
    // the full pixel value.
    const WORD* row;
    void Span(WORD* d, LONG n) const {
        for (LONG i = 0; i < n; ++i)
            d[i] = row[Small ? d[i] >> 3 : d[i]];
    }
};

// --- Frames with their colours looked up

// Collects the runs of a frame's walk.
struct Collect {
    const WORD* t;
    ColouredFrame& out;
    LONG row = 0;
    void Down(LONG n) { row += n; }
    void Run(LONG col, LONG n, const BYTE* src) {
        // Pixels are stored end to end in the order of the runs, so a run's pixels begin at the
        // sum of the lengths before it. Runs and pixels must stay in step.
        out.runs.push_back({WORD(row), WORD(col), WORD(n)});
        for (LONG i = 0; i < n; ++i)
            out.pixels.push_back(t[src[i]]);
    }
};

// memcpy reads the four pixels from any WORD address; a cast to a 64-bit pointer would need
// alignment and break the aliasing rules.
inline ULONGLONG Load64(const WORD* s) {
    ULONGLONG v;
    std::memcpy(&v, s, 8);
    return v;
}

inline void Put64(WORD* d, ULONGLONG v) {
    std::memcpy(d, &v, 8);
}

// Four pixels in the opposite order.
inline ULONGLONG Reverse4(ULONGLONG v) {
    // Swaps the two halves, then the two pixels within each half: 0x0004000300020001 becomes
    // 0x0002000100040003 and then 0x0001000200030004.
    v = v >> 32 | v << 32;
    return (v >> 16 & 0x0000FFFF0000FFFFull) | (v & 0x0000FFFF0000FFFFull) << 16;
}

// Copies of runs of pixels, 8 or 4 at a time; the last store of a run may overlap the one
// before it (writing the same pixels again).
struct PlainCopy {
    // Needs n of at least 1, as the last branch copies a pixel without a test. For n = 20 the loop
    // copies pixels 0 to 15 and the last store 12 to 19.
    static void Fwd(WORD* d, const WORD* s, LONG n) {
        if (n >= 8) {
            const WORD* lastS = s + n - 8;
            WORD* lastD = d + n - 8;
            for (; s < lastS; s += 8, d += 8)
                std::memcpy(d, s, 16);
            std::memcpy(lastD, lastS, 16);
        } else if (n >= 4) {
            const ULONGLONG a = Load64(s), b = Load64(s + n - 4);
            Put64(d, a);
            Put64(d + n - 4, b);
        } else if (n >= 2) {
            Store2(d, s[0], s[1]);
            Store2(d + n - 2, s[n - 2], s[n - 1]);
        } else {
            *d = *s;
        }
    }
    // Stored from the left, as the forward copies are.
    static void Rev(WORD* d, const WORD* s, LONG n) {
        // d is the leftmost target pixel, so the source is read from its end. For n = 10 the loop
        // fills d[0] to d[3] from s[6] to s[9] and d[4] to d[7] from s[2] to s[5]; the last store
        // fills d[6] to d[9] from s[0] to s[3].
        if (n >= 4) {
            for (LONG i = 0; i + 4 < n; i += 4)
                Put64(d + i, Reverse4(Load64(s + n - 4 - i)));
            Put64(d + n - 4, Reverse4(Load64(s)));
        } else if (n >= 2) {
            Store2(d, s[n - 1], s[n - 2]);
            Store2(d + n - 2, s[1], s[0]);
        } else {
            *d = *s;
        }
    }
};

// Looked-up pixels blended half and half with the target.
struct PlainBlend {
    WORD half;
    WORD Mix(WORD d, WORD s) const { return WORD(((d >> 1) & half) + ((s >> 1) & half)); }
    // Goes pixel by pixel without an overlapping tail, because a pixel mixed twice would lean too
    // far towards the source.
    void Fwd(WORD* d, const WORD* s, LONG n) const {
        for (LONG i = 0; i < n; ++i)
            d[i] = Mix(d[i], s[i]);
    }
    // d is the left end of the run here, unlike in PerPixel8, whose Rev starts at the right end
    // and steps down.
    void Rev(WORD* d, const WORD* s, LONG n) const {
        for (LONG i = 0; i < n; ++i)
            d[i] = Mix(d[i], s[n - 1 - i]);
    }
};

// --- Bitmaps

struct Block {
    BYTE* dst;   // target at the first pixel
    LONG sx, sy; // source corner
    LONG width, rows;
};

// Cuts the source rectangle to the bitmap, then the target rectangle to the clip rectangle.
bool ClipBlock(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, LONG stride, LONG height,
               Block* b) {
    Area a;
    if (!CurrentArea(&a) || stride <= 0 || height <= 0)
        return false;
    // The sums are done in 64 bits so that positions near the limits of a LONG do not wrap before
    // they are cut.
    LONGLONG dx = x, dy = y, s0 = sx0, t0 = sy0;
    LONGLONG s1 = std::min<LONGLONG>(sx1, stride), t1 = std::min<LONGLONG>(sy1, height);
    // Whatever is cut from the source moves the target by as much: sx0 = -3 at x = 10 starts at
    // source column 0 and target column 13. This comes before the clip tests, which need the moved
    // position.
    if (s0 < 0) {
        dx -= s0;
        s0 = 0;
    }
    if (t0 < 0) {
        dy -= t0;
        t0 = 0;
    }
    // Here the cut goes the other way: with a.left = 0 and dx = -5 the first five source columns
    // are skipped and drawing starts at column 0.
    if (dx < a.left) {
        s0 += a.left - dx;
        dx = a.left;
    }
    if (dy < a.top) {
        t0 += a.top - dy;
        dy = a.top;
    }
    // Both starts are final by now, so the smaller of the source left over and the room up to the
    // clip edge is the width. Zero or less means nothing is visible, and *b stays unset.
    const LONGLONG w = std::min(s1 - s0, a.right - dx);
    const LONGLONG rows = std::min(t1 - t0, a.bottom - dy);
    if (w <= 0 || rows <= 0)
        return false;
    // The pitch counts bytes and a pixel takes two, hence a byte pointer and 2 * dx.
    b->dst = a.base + a.pitch * dy + 2 * dx;
    b->sx = LONG(s0);
    b->sy = LONG(t0);
    b->width = LONG(w);
    b->rows = LONG(rows);
    return true;
}

// Row r of the block from a source stored bottom row first or top row first.
template <class T>
const T* SourceRow(const T* pixels, LONG stride, LONG height, const Block& b, LONG r,
                   bool bottomUp) {
    const LONG picRow = b.sy + r;
    // In a bottom-up picture of height 10, picture row 2 is stored row 7. ClipBlock keeps picRow
    // within the picture, so the result is a stored row too.
    const LONG stored = bottomUp ? height - 1 - picRow : picRow;
    return pixels + ptrdiff_t(stored) * stride + b.sx;
}

// Calls f(target, source, pixel count) for each visible row of a 16-bit bitmap stored bottom row
// first. ClipBlock refuses empty blocks, so f gets a count of at least 1.
template <class F>
void EachRow16(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, const WORD* pixels,
               LONG stride, LONG height, F f) {
    Block b;
    if (!pixels || !ClipBlock(x, y, sx0, sy0, sx1, sy1, stride, height, &b))
        return;
    for (LONG r = 0; r < b.rows; ++r)
        f(reinterpret_cast<WORD*>(b.dst + ptrdiff_t(SurfaceDesc.lPitch) * r),
          SourceRow(pixels, stride, height, b, r, true), b.width);
}

} // namespace

namespace {
// The plain code's entry points.
namespace plain_entries {

void Sprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
            bool mirror) {
    // The direction becomes a template argument, so that the inner loops carry no test for it.
    if (mirror)
        DrawUpright<Coding::Byte8, true>(x, y, width, height, data, Opaque8{table});
    else
        DrawUpright<Coding::Byte8, false>(x, y, width, height, data, Opaque8{table});
}

void Translucent(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                 WORD halfMask, bool mirror) {
    plain::Draw8(x, y, width, height, data, PerPixel8<WORD, Blend>{{table, halfMask}}, kUpright,
                 mirror);
}

void Shadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const ShadowRow& row,
            const ShadowPlace& place, bool mirror) {
    // The operation must follow row.small, as a small row read with the full pixel value would be
    // indexed past its end.
    if (row.small)
        plain::Draw8(x, y, width, height, data, PerPixel8<WORD, ShadeSmall>{{row.row}}, place,
                     mirror);
    else
        plain::Draw8(x, y, width, height, data, PerPixel8<WORD, Shade>{{row.row}}, place, mirror);
}

void Coloured(LONG x, LONG y, const ColouredFrame& frame, bool mirror) {
    plain::DrawColoured<PlainCopy>(x, y, frame, mirror);
}

void ColouredTranslucent(LONG x, LONG y, const ColouredFrame& frame, WORD halfMask, bool mirror) {
    plain::DrawColoured(x, y, frame, mirror, PlainBlend{halfMask});
}

template <bool Mirror>
void WordRuns(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
              const ShadowRow& row) {
    // The distance between shade rows, which Words multiplies by a row number to reach the row; it
    // has to agree with the index width chosen below.
    const DWORD entries = row.small ? 8192 : 65536;
    if (row.small)
        DrawUpright<Coding::Word16, Mirror>(x, y, width, height, data,
                                            Words<true>{table, row.row, entries});
    else
        DrawUpright<Coding::Word16, Mirror>(x, y, width, height, data,
                                            Words<false>{table, row.row, entries});
}

void WordFrame(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
               const ShadowRow& row, bool mirror) {
    if (mirror)
        WordRuns<true>(x, y, width, height, data, table, row);
    else
        WordRuns<false>(x, y, width, height, data, table, row);
}

void ShadowSpans(LONG x, LONG y, const FrameSpans& frame, const ShadowRow& row,
                 const ShadowPlace& place, bool mirror) {
    if (row.small)
        plain::DrawSpans(x, y, frame, ShadeSpan<true>{row.row}, place, mirror);
    else
        plain::DrawSpans(x, y, frame, ShadeSpan<false>{row.row}, place, mirror);
}

} // namespace plain_entries
} // namespace

// The entries are matched to the members of Blitters by position, so their order must follow the
// declaration of that type.
const Blitters PlainBlitters = {
    plain_entries::Sprite,     plain_entries::Translucent,         plain_entries::Shadow,
    plain_entries::Coloured,   plain_entries::ColouredTranslucent, plain_entries::WordFrame,
    plain_entries::ShadowSpans};

// The plain entry point has internal linkage; this wrapper gives it a name that other files can
// call.
void PlainWordSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                     const ShadowRow& row, bool mirror) {
    plain_entries::WordFrame(x, y, width, height, data, table, row, mirror);
}

void PlainShadowSpans(LONG x, LONG y, const FrameSpans& frame, const ShadowRow& row,
                      const ShadowPlace& place, bool mirror) {
    plain_entries::ShadowSpans(x, y, frame, row, place, mirror);
}

// Does not ask whether the processor can run the code, so the caller must have settled that.
// Without TARVEL_WIDE_BLIT any code gives the plain entry points.
const Blitters& BlittersOf(BlitCode code) {
#if TARVEL_WIDE_BLIT
    if (code == BlitCode::Avx512)
        return Avx512Blitters;
    if (code == BlitCode::Avx2)
        return Avx2Blitters;
#else
    (void)code;
#endif
    return PlainBlitters;
}

bool ProcessorHasBlitCode(BlitCode code) {
    // Detection runs once, at the first call. The comparison relies on BlitCode listing its values
    // from narrowest to widest.
    static const BlitCode widest = DetectBlitCode();
    return code <= widest;
}

BlitCode CurrentBlitCode(BlitKind kind) {
    // SafeVideo comes first and so overrides even a forced code; the choice per kind counts only
    // when neither applies.
    if (SafeVideo)
        return BlitCode::Plain;
    if (g_forced)
        return *g_forced;
    return ChosenBlitCodes().code[int(kind)];
}

std::optional<BlitCode> ForceBlitCode(std::optional<BlitCode> code) {
    if (code && !ProcessorHasBlitCode(*code))
        code = BlitCode::Plain;
    // Hands back the previous override, so a caller can restore it afterwards with a second call.
    // An empty code lifts the override.
    return std::exchange(g_forced, code);
}

void DrawRleSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table) {
    if (table)
        For(BlitKind::LookUp, false).sprite(x, y, width, height, data, table, false);
}

void DrawRleSpriteMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                           const WORD* table) {
    if (table)
        For(BlitKind::LookUp, true).sprite(x, y, width, height, data, table, true);
}

bool ColourFrame(LONG width, LONG height, const BYTE* data, const WORD* table, ColouredFrame* out) {
    // Cleared before the checks, so that a failed call leaves an empty frame of size 0 and not the
    // previous picture.
    out->runs.clear();
    out->pixels.clear();
    out->width = out->height = 0;
    // Rows, columns and lengths are stored as WORD, which sets the limit of 0xFFFF.
    if (!data || !table || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    Collect sink{table, *out};
    plain::Walk8(data, width, height, sink);
    // The vectors grew by push_back and may hold spare room, which is given back because a frame
    // is kept for later draws.
    out->runs.shrink_to_fit();
    out->pixels.shrink_to_fit();
    out->width = width;
    out->height = height;
    return true;
}

// Takes no colour table: the spans hold only the shape, so they stay valid when palettes change,
// and the level is chosen at each draw.
bool SpanFrame(LONG width, LONG height, const BYTE* data, FrameSpans* out) {
    out->spans.clear();
    out->width = out->height = 0;
    if (!data || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    CollectSpans sink{*out};
    plain::Walk8(data, width, height, sink);
    out->spans.shrink_to_fit();
    out->width = width;
    out->height = height;
    return true;
}

void DrawShadowSpans(LONG x, LONG y, const FrameSpans& frame, LONG level, bool mirror) {
    ShadowSpans(x, y, frame, level, kUpright, mirror);
}

void DrawShadowSpansSkewed(LONG x, LONG y, const FrameSpans& frame, LONG level, LONG skew,
                           bool mirror) {
    ShadowPlace place;
    // A frame that SpanFrame refused has size 0 and is stopped here, before its height reaches
    // ShearedPlace.
    if (frame.width > 0 && frame.height > 0 && ShearedPlace(frame.height, skew, &place))
        ShadowSpans(x, y, frame, level, place, mirror);
}

void DrawColouredFrame(LONG x, LONG y, const ColouredFrame& frame, bool mirror) {
    // No table is passed, since ColourFrame has already looked the colours up; a changed table
    // shows only after that function has run again.
    For(BlitKind::Copy, mirror).coloured(x, y, frame, mirror);
}

void DrawColouredFrameTranslucent(LONG x, LONG y, const ColouredFrame& frame, bool mirror) {
    For(BlitKind::Translucent, mirror).colouredTranslucent(x, y, frame, HalfMask, mirror);
}

void DrawRleSprite16(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table) {
    // Calls the plain walker directly, so neither ForceBlitCode nor the chosen codes affect 4-bit
    // sprites.
    if (table)
        DrawUpright<Coding::Nibble4, false>(x, y, width, height, data, Opaque4{table});
}

void DrawRleTranslucent(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                        const WORD* table) {
    Translucent(x, y, width, height, data, table, false);
}

void DrawRleTranslucentMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                const WORD* table) {
    Translucent(x, y, width, height, data, table, true);
}

void DrawRleShadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level) {
    DrawShadow(x, y, width, height, data, level, kUpright, false);
}

void DrawRleShadowMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level) {
    DrawShadow(x, y, width, height, data, level, kUpright, true);
}

void DrawRleShadowLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level) {
    // Same call as in DrawRleShadow: the size of the shade table, and not the function called,
    // decides how a pixel is looked up.
    DrawShadow(x, y, width, height, data, level, kUpright, false);
}

void DrawRleShadowMirroredLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                    LONG level) {
    DrawShadow(x, y, width, height, data, level, kUpright, true);
}

void DrawRleShadowSkewed(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level,
                         LONG skew) {
    SkewedShadow(x, y, width, height, data, level, skew, false);
}

void DrawRleShadowSkewedMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                 LONG level, LONG skew) {
    SkewedShadow(x, y, width, height, data, level, skew, true);
}

void DrawRleShadowSkewedLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                  LONG level, LONG skew) {
    SkewedShadow(x, y, width, height, data, level, skew, false);
}

void DrawRleShadowSkewedMirroredLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                          LONG level, LONG skew) {
    SkewedShadow(x, y, width, height, data, level, skew, true);
}

void DrawRleSilhouette(LONG x, LONG y, LONG width, LONG height, const BYTE* data, BYTE value) {
    // The target is instantiated with BYTE, one byte per pixel, unlike the 16-bit sprites. Each
    // pixel covered by a run gets the value, whatever its source element.
    DrawFrame<Coding::Byte8, BYTE, false>(x, y, width, height, data, PerPixel8<BYTE, Fill>{{value}},
                                          Upright{}, 0, 0);
}

void DrawRleWordSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                       const WORD* table) {
    WordSprite(x, y, width, height, data, table, false);
}

void DrawRleWordSpriteMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                               const WORD* table) {
    WordSprite(x, y, width, height, data, table, true);
}

void BlitBitmap16(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, const WORD* pixels,
                  LONG stride, LONG height) {
    // The count is in pixels and memcpy wants bytes, hence the factor 2. Source and target must
    // not overlap.
    EachRow16(x, y, sx0, sy0, sx1, sy1, pixels, stride, height,
              [](WORD* d, const WORD* s, LONG n) { std::memcpy(d, s, size_t(n) * 2); });
}

void BlitBitmap16Additive(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1,
                          const WORD* pixels, LONG stride, LONG height) {
    EachRow16(x, y, sx0, sy0, sx1, sy1, pixels, stride, height, [](WORD* d, const WORD* s, LONG n) {
        for (LONG i = 0; i < n; ++i)
            d[i] = WORD(d[i] + s[i]);
    });
}

void BlitBitmap16Transparent(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1,
                             const WORD* pixels, LONG stride, LONG height) {
    EachRow16(x, y, sx0, sy0, sx1, sy1, pixels, stride, height, [](WORD* d, const WORD* s, LONG n) {
        for (LONG i = 0; i < n; ++i)
            d[i] = s[i] ? s[i] : d[i];
    });
}

void BlitBitmap8(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, const BYTE* pixels,
                 LONG stride, LONG height, const WORD* table) {
    Block b;
    if (!pixels || !table || !ClipBlock(x, y, sx0, sy0, sx1, sy1, stride, height, &b))
        return;
    // Chooses only how the pixels are stored, four at a time or singly; the result is the same.
    const bool wide = (ProcessorFeatures & HasMmx) != 0;
    for (LONG r = 0; r < b.rows; ++r) {
        WORD* d = reinterpret_cast<WORD*>(b.dst + ptrdiff_t(SurfaceDesc.lPitch) * r);
        // Picture row 0 lies at the start of pixels here, unlike in EachRow16.
        const BYTE* s = SourceRow(pixels, stride, height, b, r, false);
        LONG i = 0;
        if (wide)
            for (; i + 4 <= b.width; i += 4)
                Store4(d + i, table[s[i]], table[s[i + 1]], table[s[i + 2]], table[s[i + 3]]);
        // Finishes what the groups of four leave over: for a width of 10 they write 0 to 7 and
        // this loop 8 and 9. Without wide it does the whole row.
        for (; i < b.width; ++i)
            d[i] = table[s[i]];
    }
}

void BlitBitmap8Additive(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, const BYTE* pixels,
                         LONG stride, LONG height, const WORD* table) {
    Block b;
    if (!pixels || !table || !ClipBlock(x, y, sx0, sy0, sx1, sy1, stride, height, &b))
        return;
    for (LONG r = 0; r < b.rows; ++r) {
        WORD* d = reinterpret_cast<WORD*>(b.dst + ptrdiff_t(SurfaceDesc.lPitch) * r);
        // Read bottom row first, so this function and BlitBitmap8 expect opposite row orders from
        // their callers.
        const BYTE* s = SourceRow(pixels, stride, height, b, r, true);
        for (LONG i = 0; i < b.width; ++i)
            d[i] = WORD(d[i] + table[s[i]]);
    }
}
