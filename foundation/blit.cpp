#include "foundation/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "foundation/display.h"
#include "foundation/gameglobals.h"

namespace {

// The drawing target cut to ClipRect and to its own size.
struct Area {
    BYTE* base;
    ptrdiff_t pitch;
    LONG left, top, right, bottom;
};

bool CurrentArea(Area* a) {
    if (!SurfaceDesc.lpSurface)
        return false;
    a->base = static_cast<BYTE*>(SurfaceDesc.lpSurface);
    a->pitch = SurfaceDesc.lPitch;
    a->left = std::max<LONG>(ClipRect.left, 0);
    a->top = std::max<LONG>(ClipRect.top, 0);
    a->right = LONG(std::min<LONGLONG>(ClipRect.right, SurfaceDesc.dwWidth));
    a->bottom = LONG(std::min<LONGLONG>(ClipRect.bottom, SurfaceDesc.dwHeight));
    return a->left < a->right && a->top < a->bottom;
}

inline void Store2(WORD* d, WORD a, WORD b) {
    const DWORD v = DWORD(a) | DWORD(b) << 16;
    std::memcpy(d, &v, 4);
}

inline void Store4(WORD* d, WORD a, WORD b, WORD c, WORD e) {
    const ULONGLONG v = ULONGLONG(a) | ULONGLONG(b) << 16 | ULONGLONG(c) << 32 | ULONGLONG(e) << 48;
    std::memcpy(d, &v, 8);
}

inline WORD Word(const BYTE* p) {
    WORD w;
    std::memcpy(&w, p, 2);
    return w;
}

// --- What a literal pixel does. Fwd writes source elements i0..i1-1 to d[0], d[1], ...; Rev
// writes them to d[0], d[-1], ...

struct Opaque8 {
    const WORD* t;
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        s += i0;
        LONG n = i1 - i0;
        for (; n >= 4; n -= 4, d += 4, s += 4)
            Store4(d, t[s[0]], t[s[1]], t[s[2]], t[s[3]]);
        if (n >= 2) {
            Store2(d, t[s[0]], t[s[1]]);
            n -= 2;
            d += 2;
            s += 2;
        }
        if (n)
            *d = t[*s];
    }
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const {
        s += i0;
        LONG n = i1 - i0;
        for (; n >= 4; n -= 4, d -= 4, s += 4)
            Store4(d - 3, t[s[3]], t[s[2]], t[s[1]], t[s[0]]);
        if (n >= 2) {
            Store2(d - 1, t[s[1]], t[s[0]]);
            n -= 2;
            d -= 2;
            s += 2;
        }
        if (n)
            *d = t[*s];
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

// --- Where the rows go: upright frames, or sheared by a 16.16 skew a row.

struct Upright {
    LONG offset = 0;
    void Down(LONG) {}
};

struct Sheared {
    LONG offset;
    LONG skew;
    LONGLONG acc = 0;
    void Down(LONG n) {
        acc += LONGLONG(n) * skew;
        offset -= LONG(acc >> 16);
        acc &= 0xFFFF;
    }
};

// --- Receives the decoded runs of a frame and puts them into the target.

template <class Pixel, class Op, class Place, bool Mirror, bool Clip>
struct Sink {
    const Op& op;
    Place place;
    const Area& a;
    LONG x;
    LONG width;
    LONG y;
    BYTE* row; // the current row (fast path)

    void Down(LONG n) {
        y += n;
        if constexpr (!Clip)
            row += a.pitch * n;
        place.Down(n);
    }

    void Run(LONG col, LONG n, const BYTE* src) {
        if constexpr (!Clip) {
            Pixel* d =
                reinterpret_cast<Pixel*>(row) + x + place.offset + (Mirror ? width - 1 - col : col);
            if constexpr (Mirror)
                op.Rev(d, src, 0, n);
            else
                op.Fwd(d, src, 0, n);
        } else {
            if (y < a.top || y >= a.bottom)
                return;
            // Target column of element 0; element i lies at start + i (start - i mirrored).
            const LONGLONG start =
                LONGLONG(x) + place.offset + (Mirror ? LONGLONG(width) - 1 - col : col);
            LONGLONG i0, i1;
            if constexpr (Mirror) {
                i0 = std::max<LONGLONG>(0, start - (a.right - 1));
                i1 = std::min<LONGLONG>(n, start - a.left + 1);
            } else {
                i0 = std::max<LONGLONG>(0, a.left - start);
                i1 = std::min<LONGLONG>(n, a.right - start);
            }
            if (i0 >= i1)
                return;
            Pixel* d =
                reinterpret_cast<Pixel*>(a.base + a.pitch * y) + (Mirror ? start - i0 : start + i0);
            if constexpr (Mirror)
                op.Rev(d, src, LONG(i0), LONG(i1));
            else
                op.Fwd(d, src, LONG(i0), LONG(i1));
        }
    }
};

// --- The three decoders. Each runs until the rows are used up.

enum class Coding { Byte8, Nibble4, Word16 };

template <class S>
void Walk8(const BYTE* p, LONG width, LONG height, S& sink) {
    LONG col = 0;
    LONG rows = height;
    for (;;) {
        const unsigned c = *p++;
        const LONG n = LONG(c & 0x3F);
        if (c < 0x40) {
            sink.Run(col, n, p);
            p += n;
            col += n;
        } else if (c < 0x80) {
            rows -= n;
            if (rows <= 0)
                return;
            sink.Down(n);
        } else {
            col += n;
        }
        if (col >= width) {
            col = 0;
            if (--rows <= 0)
                return;
            sink.Down(1);
        }
    }
}

template <class S>
void Walk4(const BYTE* p, LONG width, LONG height, S& sink) {
    LONG col = 0;
    LONG rows = height;
    for (;;) {
        const unsigned c = *p++;
        const LONG n = LONG(c & 0x3F);
        if (c < 0x40) {
            const LONG pixels = n == 0 ? 0 : (p[n - 1] >> 4) == 0 ? 2 * n - 1 : 2 * n;
            sink.Run(col, pixels, p);
            p += n;
            col += pixels;
        } else if (c < 0x80) {
            rows -= n;
            if (rows <= 0)
                return;
            sink.Down(n);
        } else {
            col += n;
        }
        if (col >= width) {
            col = 0;
            if (--rows <= 0)
                return;
            sink.Down(1);
        }
    }
}

template <class S>
void Walk16(const BYTE* p, LONG width, LONG height, S& sink) {
    LONG col = 0;
    LONG rows = height;
    for (;;) {
        const WORD w = Word(p);
        p += 2;
        const LONG n = LONG(w & 0x3FFF);
        if (w & 0x4000) {
            rows -= n;
            if (rows <= 0)
                return;
            sink.Down(n);
        } else if (w & 0x8000) {
            col += n;
        } else {
            sink.Run(col, n, p);
            p += 2 * n;
            col += n;
        }
        if (col >= width) {
            col = 0;
            if (--rows <= 0)
                return;
            sink.Down(1);
        }
    }
}

template <Coding C, class S>
void Walk(const BYTE* p, LONG width, LONG height, S& sink) {
    if constexpr (C == Coding::Byte8)
        Walk8(p, width, height, sink);
    else if constexpr (C == Coding::Nibble4)
        Walk4(p, width, height, sink);
    else
        Walk16(p, width, height, sink);
}

// Wholly outside: nothing; wholly inside: no tests per pixel; otherwise every run is cut to
// the clip rectangle. minOff and maxOff bound the rows' column offsets.
template <Coding C, class Pixel, bool Mirror, class Op, class Place>
void DrawFrame(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const Op& op, Place place,
               LONG minOff, LONG maxOff) {
    if (!data || width <= 0 || height <= 0)
        return;
    Area a;
    if (!CurrentArea(&a))
        return;
    const LONGLONG left = LONGLONG(x) + minOff;
    const LONGLONG right = LONGLONG(x) + width + maxOff;
    const LONGLONG top = y;
    const LONGLONG bottom = LONGLONG(y) + height;
    if (right <= a.left || left >= a.right || bottom <= a.top || top >= a.bottom)
        return;
    if (left >= a.left && right <= a.right && top >= a.top && bottom <= a.bottom) {
        Sink<Pixel, Op, Place, Mirror, false> sink{op, place, a, x, width, y, a.base + a.pitch * y};
        Walk<C>(data, width, height, sink);
    } else {
        Sink<Pixel, Op, Place, Mirror, true> sink{op, place, a, x, width, y, nullptr};
        Walk<C>(data, width, height, sink);
    }
}

template <Coding C, bool Mirror, class Op>
void DrawUpright(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const Op& op) {
    DrawFrame<C, WORD, Mirror>(x, y, width, height, data, op, Upright{}, 0, 0);
}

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
    if (table)
        DrawUpright<Coding::Byte8, false>(x, y, width, height, data, Opaque8{table});
}

void DrawRleSpriteMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                           const WORD* table) {
    if (table)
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
