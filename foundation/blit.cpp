#include "foundation/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/display.h"
#include "foundation/gameglobals.h"

// Clang on x86-64 also builds the plain sprite blit for processors with AVX-512 (BW and VL),
// chosen at run time.
#if defined(__clang__) && defined(__x86_64__)
#define TARVEL_WIDE_BLIT 1
#include <immintrin.h>
#else
#define TARVEL_WIDE_BLIT 0
#endif

namespace {

namespace plain {
#include "foundation/blitcore.h"
} // namespace plain

using plain::Area;
using plain::Coding;
using plain::CurrentArea;
using plain::DrawFrame;
using plain::DrawUpright;
using plain::Sheared;
using plain::Upright;
using plain::Word;

inline void Store2(WORD* d, WORD a, WORD b) {
    const DWORD v = DWORD(a) | DWORD(b) << 16;
    std::memcpy(d, &v, 4);
}

inline void Store4(WORD* d, WORD a, WORD b, WORD c, WORD e) {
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
            const BYTE* last = s + n - 4;
            WORD* lastD = d + n - 4;
            do {
                Store4(d, t[s[0]], t[s[1]], t[s[2]], t[s[3]]);
                s += 4;
                d += 4;
            } while (s < last);
            Store4(lastD, t[last[0]], t[last[1]], t[last[2]], t[last[3]]);
        } else if (n >= 2) {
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

struct Blend {
    const WORD* t;
    WORD half;
    WORD operator()(WORD d, BYTE s) const { return WORD(((d >> 1) & half) + ((t[s] >> 1) & half)); }
};

struct Shade {
    const WORD* row;
    WORD operator()(WORD d, BYTE) const { return row[d]; }
};

struct ShadeSmall {
    const WORD* row;
    WORD operator()(WORD d, BYTE) const { return row[d >> 3]; }
};

struct Fill {
    BYTE value;
    BYTE operator()(BYTE, BYTE) const { return value; }
};

// 4-bit elements: nibble i of the run, low nibble first.
struct Opaque4 {
    const WORD* t;
    static BYTE Nibble(const BYTE* s, LONG i) { return BYTE((s[i >> 1] >> ((i & 1) * 4)) & 15); }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        LONG i = i0;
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
        const unsigned k = (u >> 9) & 15;
        const unsigned index = (u >> 1) & 0xFF;
        if constexpr (Small)
            return WORD(shade[k * entries + (d >> 3)] + t[256 * k + index]);
        else
            return WORD(shade[(k + 1) * entries + d] + t[256 * k + index]);
    }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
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

#if TARVEL_WIDE_BLIT
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))),                 \
                             apply_to = function)
namespace wide {
#include "foundation/blitcore.h"

// Plain copies through the table, 32 pixels at a time: the 256 entries sit in eight registers
// and are looked up with word permutes; masked loads and stores take the ends of the runs.
struct Opaque8 {
    __m512i q[8];

    explicit Opaque8(const WORD* t) {
        for (int i = 0; i < 8; ++i)
            q[i] = _mm512_loadu_si512(t + 32 * i);
    }
    static __mmask32 Mask(LONG n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }
    // Table entries of the first lanes of m of the indices at s.
    __m512i Look(const BYTE* s, __mmask32 m) const {
        const __m512i index = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(m, s));
        // Bits 0-5 pick one of 64 entries of each quarter, bits 6 and 7 the quarter.
        const __m512i r0 = _mm512_permutex2var_epi16(q[0], index, q[1]);
        const __m512i r1 = _mm512_permutex2var_epi16(q[2], index, q[3]);
        const __m512i r2 = _mm512_permutex2var_epi16(q[4], index, q[5]);
        const __m512i r3 = _mm512_permutex2var_epi16(q[6], index, q[7]);
        const __mmask32 b6 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(64));
        const __mmask32 b7 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(128));
        return _mm512_mask_blend_epi16(b7, _mm512_mask_blend_epi16(b6, r0, r1),
                                       _mm512_mask_blend_epi16(b6, r2, r3));
    }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        s += i0;
        for (LONG n = i1 - i0;;) {
            const __mmask32 m = Mask(n);
            _mm512_mask_storeu_epi16(d, m, Look(s, m));
            if (n <= 32)
                return;
            n -= 32;
            s += 32;
            d += 32;
        }
    }
    // Element i goes to d - i: each block is looked up, reversed and stored ending at its
    // first element.
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        const __m512i reverse =
            _mm512_set_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                             20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        s += i0;
        const LONG n = i1 - i0;
        for (LONG k = 0; k < n; k += 32) {
            const LONG c = std::min<LONG>(32, n - k);
            const __mmask32 m = Mask(c);
            const __m512i v = _mm512_permutexvar_epi16(reverse, Look(s + k, m));
            // Lane j holds element k + 31 - j; only the top c lanes are stored, so the block's
            // start, before the row for short blocks, is never written.
            const uintptr_t start = reinterpret_cast<uintptr_t>(d) - 2 * uintptr_t(k + 31);
            _mm512_mask_storeu_epi16(reinterpret_cast<void*>(start), __mmask32(m << (32 - c)), v);
        }
    }
};

template <bool Mirror>
void Sprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table) {
    DrawUpright<Coding::Byte8, Mirror>(x, y, width, height, data, Opaque8(table));
}

} // namespace wide
#pragma clang attribute pop

// The wide blit, unless the processor lacks it or "-safevideo" asks for plain code.
bool WideBlit() {
    static const bool cpu =
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return cpu && !SafeVideo;
}
#endif

bool SmallShadeTable() {
    return ShadeTableEntries == 8192;
}

// A shade row, or null when there is none. Either twin draws through the table as it is
// built, so a row is never indexed past its end.
const WORD* ShadeRow(LONG level) {
    if (!ShadeTable || level < 0 || level > 16)
        return nullptr;
    return ShadeTable + size_t(level) * ShadeTableEntries;
}

template <bool Mirror>
void Shadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level) {
    const WORD* row = ShadeRow(level);
    if (!row)
        return;
    if (SmallShadeTable())
        DrawUpright<Coding::Byte8, Mirror>(x, y, width, height, data,
                                           PerPixel8<WORD, ShadeSmall>{{row}});
    else
        DrawUpright<Coding::Byte8, Mirror>(x, y, width, height, data,
                                           PerPixel8<WORD, Shade>{{row}});
}

template <bool Mirror>
void SkewedShadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level,
                  LONG skew) {
    const WORD* row = ShadeRow(level);
    if (!row || width <= 0 || height <= 0)
        return;
    // Row r starts shift - floor(r * skew / 65536) right of x; the extremes are the first and
    // the last row.
    const LONGLONG shift = LONGLONG(height) * skew / 65536;
    const LONGLONG last = shift - ((LONGLONG(height) - 1) * skew >> 16);
    // Leaning further than any target is wide: not drawn.
    constexpr LONGLONG kFar = LONGLONG(1) << 30;
    if (shift < -kFar || shift > kFar || last < -kFar || last > kFar)
        return;
    const LONG minOff = LONG(std::min(shift, last));
    const LONG maxOff = LONG(std::max(shift, last));
    const Sheared place{LONG(shift), skew};
    if (SmallShadeTable())
        DrawFrame<Coding::Byte8, WORD, Mirror>(
            x, y, width, height, data, PerPixel8<WORD, ShadeSmall>{{row}}, place, minOff, maxOff);
    else
        DrawFrame<Coding::Byte8, WORD, Mirror>(
            x, y, width, height, data, PerPixel8<WORD, Shade>{{row}}, place, minOff, maxOff);
}

template <bool Mirror>
void WordSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table) {
    if (!table || !ShadeTable)
        return;
    if (SmallShadeTable())
        DrawUpright<Coding::Word16, Mirror>(x, y, width, height, data,
                                            Words<true>{table, ShadeTable, ShadeTableEntries});
    else
        DrawUpright<Coding::Word16, Mirror>(x, y, width, height, data,
                                            Words<false>{table, ShadeTable, ShadeTableEntries});
}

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
    LONGLONG dx = x, dy = y, s0 = sx0, t0 = sy0;
    LONGLONG s1 = std::min<LONGLONG>(sx1, stride), t1 = std::min<LONGLONG>(sy1, height);
    if (s0 < 0) {
        dx -= s0;
        s0 = 0;
    }
    if (t0 < 0) {
        dy -= t0;
        t0 = 0;
    }
    if (dx < a.left) {
        s0 += a.left - dx;
        dx = a.left;
    }
    if (dy < a.top) {
        t0 += a.top - dy;
        dy = a.top;
    }
    const LONGLONG w = std::min(s1 - s0, a.right - dx);
    const LONGLONG rows = std::min(t1 - t0, a.bottom - dy);
    if (w <= 0 || rows <= 0)
        return false;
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
    const LONG stored = bottomUp ? height - 1 - picRow : picRow;
    return pixels + ptrdiff_t(stored) * stride + b.sx;
}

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

void DrawRleSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table) {
    if (!table)
        return;
#if TARVEL_WIDE_BLIT
    if (WideBlit())
        return wide::Sprite<false>(x, y, width, height, data, table);
#endif
    DrawUpright<Coding::Byte8, false>(x, y, width, height, data, Opaque8{table});
}

void DrawRleSpriteMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                           const WORD* table) {
    if (!table)
        return;
#if TARVEL_WIDE_BLIT
    if (WideBlit())
        return wide::Sprite<true>(x, y, width, height, data, table);
#endif
    DrawUpright<Coding::Byte8, true>(x, y, width, height, data, Opaque8{table});
}

void DrawRleSprite16(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table) {
    if (table)
        DrawUpright<Coding::Nibble4, false>(x, y, width, height, data, Opaque4{table});
}

void DrawRleTranslucent(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                        const WORD* table) {
    if (table)
        DrawUpright<Coding::Byte8, false>(x, y, width, height, data,
                                          PerPixel8<WORD, Blend>{{table, HalfMask}});
}

void DrawRleTranslucentMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                const WORD* table) {
    if (table)
        DrawUpright<Coding::Byte8, true>(x, y, width, height, data,
                                         PerPixel8<WORD, Blend>{{table, HalfMask}});
}

void DrawRleShadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level) {
    Shadow<false>(x, y, width, height, data, level);
}

void DrawRleShadowMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level) {
    Shadow<true>(x, y, width, height, data, level);
}

void DrawRleShadowLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level) {
    Shadow<false>(x, y, width, height, data, level);
}

void DrawRleShadowMirroredLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                    LONG level) {
    Shadow<true>(x, y, width, height, data, level);
}

void DrawRleShadowSkewed(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level,
                         LONG skew) {
    SkewedShadow<false>(x, y, width, height, data, level, skew);
}

void DrawRleShadowSkewedMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                 LONG level, LONG skew) {
    SkewedShadow<true>(x, y, width, height, data, level, skew);
}

void DrawRleShadowSkewedLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                  LONG level, LONG skew) {
    SkewedShadow<false>(x, y, width, height, data, level, skew);
}

void DrawRleShadowSkewedMirroredLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                          LONG level, LONG skew) {
    SkewedShadow<true>(x, y, width, height, data, level, skew);
}

void DrawRleSilhouette(LONG x, LONG y, LONG width, LONG height, const BYTE* data, BYTE value) {
    DrawFrame<Coding::Byte8, BYTE, false>(x, y, width, height, data, PerPixel8<BYTE, Fill>{{value}},
                                          Upright{}, 0, 0);
}

void DrawRleWordSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                       const WORD* table) {
    WordSprite<false>(x, y, width, height, data, table);
}

void DrawRleWordSpriteMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                               const WORD* table) {
    WordSprite<true>(x, y, width, height, data, table);
}

void BlitBitmap16(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, const WORD* pixels,
                  LONG stride, LONG height) {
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
    const bool wide = (ProcessorFeatures & HasMmx) != 0;
    for (LONG r = 0; r < b.rows; ++r) {
        WORD* d = reinterpret_cast<WORD*>(b.dst + ptrdiff_t(SurfaceDesc.lPitch) * r);
        const BYTE* s = SourceRow(pixels, stride, height, b, r, false);
        LONG i = 0;
        if (wide)
            for (; i + 4 <= b.width; i += 4)
                Store4(d + i, table[s[i]], table[s[i + 1]], table[s[i + 2]], table[s[i + 3]]);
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
        const BYTE* s = SourceRow(pixels, stride, height, b, r, true);
        for (LONG i = 0; i < b.width; ++i)
            d[i] = WORD(d[i] + table[s[i]]);
    }
}
