// The sprite blitters with AVX2: eight pixels at a time, table entries fetched with gathers.
// Every function here is built for AVX2 whatever the compiler's default; foundation/graphics/blit.cpp
// calls them only on processors that have it.
#include "foundation/graphics/blitwide.h"

#if TARVEL_WIDE_BLIT

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/graphics/display.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {
namespace avx2 {
#include "foundation/graphics/blitcore.h"

inline __m128i Load8(const WORD* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store8(WORD* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The low (or high) 16 bits of eight 32-bit lanes, in order.
template <bool High>
__m128i Words(__m256i v) {
    const __m256i pick =
        High ? _mm256_setr_epi8(2, 3, 6, 7, 10, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 6,
                                7, 10, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1)
             : _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4,
                                5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, pick), 0x08));
}

// The entries of a table of 16-bit values at eight 32-bit indices. A gather reads 32 bits, so
// each entry comes with its neighbour: after it, or before it (High) where the table ends.
template <bool High>
__m128i Gather(const WORD* table, __m256i index) {
    const WORD* base = High ? table - 1 : table;
    return Words<High>(_mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 2));
}

// A copy of a 256-entry table with one more entry, so that every entry can be gathered.
struct Table {
    alignas(32) WORD e[256 + 16];
    explicit Table(const WORD* t) {
        std::memcpy(e, t, 512);
        std::memset(e + 256, 0, sizeof e - 512);
    }
    __m128i At(__m256i index) const { return Gather<false>(e, index); }
};

// Runs of literal pixels eight at a time; F gives the eight target pixels of eight source
// elements (Eight) and one pixel (One). Runs shorter than eight are done one pixel at a time.
// The last block of a run is worked out from the target before any store, then stored over
// the block before it, so no pixel outside the run is touched and none is done twice.
template <class F>
struct Eights {
    F f;

    // Eight source elements as 32-bit lanes, in target order (reversed when mirrored).
    template <bool Mirror>
    static __m256i Indices(const BYTE* s) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        if constexpr (Mirror)
            v = _mm_shuffle_epi8(
                v, _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1));
        return _mm256_cvtepu8_epi32(v);
    }

    // Element i goes to d[i], or to d[-i] when mirrored.
    template <bool Mirror>
    void Run(WORD* d, const BYTE* s, LONG n) const {
        if (n < 8) {
            for (LONG i = 0; i < n; ++i) {
                WORD& p = Mirror ? *(d - i) : d[i];
                p = f.One(p, s[i]);
            }
            return;
        }
        // The eight target pixels of elements i..i+7. The blocks are stored from the left
        // (mirrored: from the run's last elements back), the one at the right end last.
        auto at = [d](LONG i) { return Mirror ? d - i - 7 : d + i; };
        if constexpr (Mirror) {
            const __m128i first = f.Eight(Load8(at(0)), Indices<true>(s));
            for (LONG i = n - 8; i > 0; i -= 8)
                Store8(at(i), f.Eight(Load8(at(i)), Indices<true>(s + i)));
            Store8(at(0), first);
        } else {
            const __m128i last = f.Eight(Load8(at(n - 8)), Indices<false>(s + n - 8));
            for (LONG i = 0; i + 8 < n; i += 8)
                Store8(at(i), f.Eight(Load8(at(i)), Indices<false>(s + i)));
            Store8(at(n - 8), last);
        }
    }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<false>(d, s + i0, i1 - i0); }
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<true>(d, s + i0, i1 - i0); }
};

struct Opaque {
    const WORD* t;
    Table table;
    explicit Opaque(const WORD* t) : t(t), table(t) {}
    WORD One(WORD, BYTE s) const { return t[s]; }
    __m128i Eight(__m128i, __m256i index) const { return table.At(index); }
};

struct Blend {
    const WORD* t;
    Table table;
    WORD half;
    Blend(const WORD* t, WORD half) : t(t), table(t), half(half) {}
    WORD One(WORD d, BYTE s) const { return WORD(((d >> 1) & half) + ((t[s] >> 1) & half)); }
    __m128i Eight(__m128i d, __m256i index) const {
        const __m128i h = _mm_set1_epi16(short(half));
        const __m128i a = _mm_and_si128(_mm_srli_epi16(d, 1), h);
        const __m128i b = _mm_and_si128(_mm_srli_epi16(table.At(index), 1), h);
        return _mm_add_epi16(a, b);
    }
};

// The target through a shade row; the source elements only say where.
template <bool Small, bool Last>
struct Shade {
    const WORD* row;
    WORD One(WORD d, BYTE) const { return row[Small ? d >> 3 : d]; }
    __m128i Eight(__m128i d, __m256i) const {
        const __m128i index = Small ? _mm_srli_epi16(d, 3) : d;
        return Gather<Last>(row, _mm256_cvtepu16_epi32(index));
    }
};

// The target through a shade row worked out from its masks (ShadowRow::Formula): each channel
// times the factor / 16 is the high half of its masked bits times factor << 12 (factor below
// 16; factor 16 keeps the masked bits). Runs are done 16, 8, 4 or 2 pixels at a time, the last
// block of a run worked out from the target before any store and stored over the one before it.
struct ShadeFormula {
    __m256i m0, m1, m2, f, all;
    bool whole; // factor 16: the channels as they are, other bits cleared
    explicit ShadeFormula(const ShadowRow& row)
        : m0(_mm256_set1_epi16(short(row.masks[0]))), m1(_mm256_set1_epi16(short(row.masks[1]))),
          m2(_mm256_set1_epi16(short(row.masks[2]))),
          f(_mm256_set1_epi16(short(WORD(row.factor << 12)))),
          all(_mm256_set1_epi16(short(row.masks[0] | row.masks[1] | row.masks[2]))),
          whole(row.factor >= 16) {}
    static __m256i Channel(__m256i d, __m256i m, __m256i f) {
        return _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(d, m), f), m);
    }
    __m256i Block(__m256i d) const {
        if (whole)
            return _mm256_and_si256(d, all);
        return _mm256_or_si256(_mm256_or_si256(Channel(d, m0, f), Channel(d, m1, f)),
                               Channel(d, m2, f));
    }
    __m128i Block(__m128i d) const {
        return _mm256_castsi256_si128(Block(_mm256_castsi128_si256(d)));
    }
    static __m128i Load4(const WORD* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    static void Store4(WORD* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static __m128i Load2(const WORD* p) {
        int v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
    static void Store2(WORD* p, __m128i v) {
        const int w = _mm_cvtsi128_si32(v);
        std::memcpy(p, &w, 4);
    }
    void Run(WORD* d, LONG n) const {
        if (n >= 16) {
            const auto at = [d](LONG i) { return reinterpret_cast<__m256i*>(d + i); };
            const __m256i last = Block(_mm256_loadu_si256(at(n - 16)));
            for (LONG i = 0; i + 16 < n; i += 16)
                _mm256_storeu_si256(at(i), Block(_mm256_loadu_si256(at(i))));
            _mm256_storeu_si256(at(n - 16), last);
        } else if (n >= 8) {
            const __m128i a = Block(Load8(d)), b = Block(Load8(d + n - 8));
            Store8(d, a);
            Store8(d + n - 8, b);
        } else if (n >= 4) {
            const __m128i a = Block(Load4(d)), b = Block(Load4(d + n - 4));
            Store4(d, a);
            Store4(d + n - 4, b);
        } else if (n >= 2) {
            const __m128i a = Block(Load2(d)), b = Block(Load2(d + n - 2));
            Store2(d, a);
            Store2(d + n - 2, b);
        } else if (n == 1) {
            *d = WORD(_mm_extract_epi16(Block(_mm_cvtsi32_si128(*d)), 0));
        }
    }
    void Span(WORD* d, LONG n) const { Run(d, n); }
    // The source elements play no part, so a mirrored run is the same pixels.
    void Fwd(WORD* d, const BYTE*, LONG i0, LONG i1) const { Run(d, i1 - i0); }
    void Rev(WORD* d, const BYTE*, LONG i0, LONG i1) const { Run(d - (i1 - i0 - 1), i1 - i0); }
};

// Copies of runs of looked-up pixels, 16 or 8 at a time; the last store of a run may overlap
// the one before it (writing the same pixels again).
struct Copy {
    static __m256i Load16(const WORD* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store16(WORD* p, __m256i v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static __m128i Load4(const WORD* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    static void Store4(WORD* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    // The pixels of each half (of each 64 bits) in the opposite order.
    static __m256i ReverseHalves() {
        return _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12,
                                13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    }
    static __m256i Reverse16(__m256i v) {
        return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, ReverseHalves()), 0x4E);
    }
    static __m128i Reverse8(__m128i v) {
        return _mm_shuffle_epi8(v, _mm256_castsi256_si128(ReverseHalves()));
    }
    static __m128i Reverse4(__m128i v) { return _mm_shufflelo_epi16(v, 0x1B); }

    static void Fwd(WORD* d, const WORD* s, LONG n) {
        if (n >= 16) {
            const __m256i last = Load16(s + n - 16);
            for (LONG i = 0; i + 16 < n; i += 16)
                Store16(d + i, Load16(s + i));
            Store16(d + n - 16, last);
        } else if (n >= 8) {
            const __m128i a = Load8(s), b = Load8(s + n - 8);
            Store8(d, a);
            Store8(d + n - 8, b);
        } else if (n >= 4) {
            const __m128i a = Load4(s), b = Load4(s + n - 4);
            Store4(d, a);
            Store4(d + n - 4, b);
        } else if (n >= 2) {
            DWORD a, b;
            std::memcpy(&a, s, 4);
            std::memcpy(&b, s + n - 2, 4);
            std::memcpy(d, &a, 4);
            std::memcpy(d + n - 2, &b, 4);
        } else {
            *d = *s;
        }
    }
    // Stored from the left, as the forward copies are.
    static void Rev(WORD* d, const WORD* s, LONG n) {
        if (n >= 16) {
            for (LONG i = 0; i + 16 < n; i += 16)
                Store16(d + i, Reverse16(Load16(s + n - 16 - i)));
            Store16(d + n - 16, Reverse16(Load16(s)));
        } else if (n >= 8) {
            Store8(d, Reverse8(Load8(s + n - 8)));
            Store8(d + n - 8, Reverse8(Load8(s)));
        } else if (n >= 4) {
            Store4(d, Reverse4(Load4(s + n - 4)));
            Store4(d + n - 4, Reverse4(Load4(s)));
        } else if (n >= 2) {
            const DWORD a = DWORD(s[n - 1]) | DWORD(s[n - 2]) << 16;
            const DWORD b = DWORD(s[1]) | DWORD(s[0]) << 16;
            std::memcpy(d, &a, 4);
            std::memcpy(d + n - 2, &b, 4);
        } else {
            *d = *s;
        }
    }
};

// Looked-up pixels blended half and half with the target, 16 or 8 at a time; shorter runs a
// pixel at a time. The last block of a run is worked out from the target before any store.
struct BlendCopy {
    WORD half;
    __m256i h16;
    explicit BlendCopy(WORD half) : half(half), h16(_mm256_set1_epi16(short(half))) {}
    __m256i Mix(__m256i d, __m256i s) const {
        return _mm256_add_epi16(_mm256_and_si256(_mm256_srli_epi16(d, 1), h16),
                                _mm256_and_si256(_mm256_srli_epi16(s, 1), h16));
    }
    __m128i Mix(__m128i d, __m128i s) const {
        const __m128i h = _mm256_castsi256_si128(h16);
        return _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(d, 1), h),
                             _mm_and_si128(_mm_srli_epi16(s, 1), h));
    }
    WORD Mix(WORD d, WORD s) const { return WORD(((d >> 1) & half) + ((s >> 1) & half)); }
    // Source pixel i goes to d[i], or to d[n - 1 - i] when mirrored.
    template <bool Mirror>
    void Run(WORD* d, const WORD* s, LONG n) const {
        if (n >= 16) {
            // Target block at i takes the source block at i (mirrored: at n - 16 - i, reversed).
            const auto mix = [&](LONG i) {
                const __m256i t = Copy::Load16(d + i);
                return Mirror ? Mix(t, Copy::Reverse16(Copy::Load16(s + n - 16 - i)))
                              : Mix(t, Copy::Load16(s + i));
            };
            const __m256i last = mix(n - 16);
            for (LONG i = 0; i + 16 < n; i += 16)
                Copy::Store16(d + i, mix(i));
            Copy::Store16(d + n - 16, last);
        } else if (n >= 8) {
            const auto mix = [&](LONG i) {
                const __m128i t = Load8(d + i);
                return Mirror ? Mix(t, Copy::Reverse8(Load8(s + n - 8 - i))) : Mix(t, Load8(s + i));
            };
            const __m128i a = mix(0), b = mix(n - 8);
            Store8(d, a);
            Store8(d + n - 8, b);
        } else {
            for (LONG i = 0; i < n; ++i)
                d[i] = Mix(d[i], Mirror ? s[n - 1 - i] : s[i]);
        }
    }
    void Fwd(WORD* d, const WORD* s, LONG n) const { Run<false>(d, s, n); }
    void Rev(WORD* d, const WORD* s, LONG n) const { Run<true>(d, s, n); }
};

// 16-bit data words u (colour (u >> 1) & 0xFF, opacity k = (u >> 9) & 15) with the shade
// table's rows worked out from its masks: the target times (15 - k) / 16 channel by channel,
// plus entry 256 k + colour of the table. Eight elements at a time, the table's entries
// fetched in aligned pairs (so no read passes its end) and the one wanted shifted down; runs
// shorter than eight a pixel at a time through the table. The last block of a run is worked
// out from the target before any store.
struct WordFormula {
    const WORD* t;
    const WORD* shade; // the full table's row 0
    __m128i m0, m1, m2;
    WordFormula(const WORD* t, const ShadowRow& row)
        : t(t), shade(row.row), m0(_mm_set1_epi16(short(row.masks[0]))),
          m1(_mm_set1_epi16(short(row.masks[1]))), m2(_mm_set1_epi16(short(row.masks[2]))) {}
    WORD One(WORD d, WORD u) const {
        const unsigned k = (u >> 9) & 15;
        return WORD(shade[(k + 1) * 65536 + d] + t[256 * k + ((u >> 1) & 0xFF)]);
    }
    // Eight elements (in target order) on eight target pixels.
    __m128i Eight(__m128i d, __m128i u) const {
        const __m128i k = _mm_and_si128(_mm_srli_epi16(u, 9), _mm_set1_epi16(15));
        const __m128i index = _mm_or_si128(
            _mm_slli_epi16(k, 8), _mm_and_si128(_mm_srli_epi16(u, 1), _mm_set1_epi16(0xFF)));
        const __m256i wide = _mm256_cvtepu16_epi32(index);
        const __m256i pairs =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(t), _mm256_srli_epi32(wide, 1), 4);
        const __m256i entries = _mm256_srlv_epi32(
            pairs, _mm256_slli_epi32(_mm256_and_si256(wide, _mm256_set1_epi32(1)), 4));
        const __m128i colour = Words<false>(entries);
        // (15 - k) << 12, below 16 << 12.
        const __m128i f = _mm_sub_epi16(_mm_set1_epi16(short(0xF000)), _mm_slli_epi16(k, 12));
        const auto channel = [&](__m128i m) {
            return _mm_and_si128(_mm_mulhi_epu16(_mm_and_si128(d, m), f), m);
        };
        const __m128i shaded = _mm_or_si128(_mm_or_si128(channel(m0), channel(m1)), channel(m2));
        return _mm_add_epi16(shaded, colour);
    }
    static __m128i Reverse(__m128i v) {
        return _mm_shuffle_epi8(
            v, _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
    }
    // Element i (at s + 2 i) goes to d[i], or to d[-i] when mirrored.
    template <bool Mirror>
    void Run(WORD* d, const BYTE* s, LONG n) const {
        if (n < 8) {
            for (LONG i = 0; i < n; ++i) {
                WORD& p = Mirror ? *(d - i) : d[i];
                p = One(p, Word(s + 2 * i));
            }
            return;
        }
        const auto at = [d](LONG i) { return Mirror ? d - i - 7 : d + i; };
        const auto block = [&](LONG i) {
            __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
            if constexpr (Mirror)
                u = Reverse(u);
            return Eight(Load8(at(i)), u);
        };
        const __m128i last = block(n - 8);
        for (LONG i = 0; i + 8 < n; i += 8)
            Store8(at(i), block(i));
        Store8(at(n - 8), last);
    }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<false>(d, s + 2 * i0, i1 - i0); }
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<true>(d, s + 2 * i0, i1 - i0); }
};

constexpr ShadowPlace kUpright{false, 0, 0, 0, 0};

void Sprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
            bool mirror) {
    Draw8(x, y, width, height, data, Eights<Opaque>{Opaque(table)}, kUpright, mirror);
}

void Translucent(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                 WORD halfMask, bool mirror) {
    Draw8(x, y, width, height, data, Eights<Blend>{Blend(table, halfMask)}, kUpright, mirror);
}

void Shadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const ShadowRow& row,
            const ShadowPlace& place, bool mirror) {
    if (row.Formula())
        Draw8(x, y, width, height, data, ShadeFormula(row), place, mirror);
    else if (row.small && row.last)
        Draw8(x, y, width, height, data, Eights<Shade<true, true>>{{row.row}}, place, mirror);
    else if (row.small)
        Draw8(x, y, width, height, data, Eights<Shade<true, false>>{{row.row}}, place, mirror);
    else if (row.last)
        Draw8(x, y, width, height, data, Eights<Shade<false, true>>{{row.row}}, place, mirror);
    else
        Draw8(x, y, width, height, data, Eights<Shade<false, false>>{{row.row}}, place, mirror);
}

void Coloured(LONG x, LONG y, const ColouredFrame& frame, bool mirror) {
    DrawColoured<Copy>(x, y, frame, mirror);
}

void ColouredTranslucent(LONG x, LONG y, const ColouredFrame& frame, WORD halfMask, bool mirror) {
    DrawColoured(x, y, frame, mirror, BlendCopy(halfMask));
}

void WordFrame(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
               const ShadowRow& row, bool mirror) {
    if (!row.Formula())
        PlainWordSprite(x, y, width, height, data, table, row, mirror);
    else if (mirror)
        DrawUpright<Coding::Word16, true>(x, y, width, height, data, WordFormula(table, row));
    else
        DrawUpright<Coding::Word16, false>(x, y, width, height, data, WordFormula(table, row));
}

void ShadowSpans(LONG x, LONG y, const FrameSpans& frame, const ShadowRow& row,
                 const ShadowPlace& place, bool mirror) {
    if (row.Formula())
        DrawSpans(x, y, frame, ShadeFormula(row), place, mirror);
    else
        PlainShadowSpans(x, y, frame, row, place, mirror);
}

} // namespace avx2
} // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const Blitters Avx2Blitters = {avx2::Sprite,     avx2::Translucent,         avx2::Shadow,
                               avx2::Coloured,   avx2::ColouredTranslucent, avx2::WordFrame,
                               avx2::ShadowSpans};

#endif
