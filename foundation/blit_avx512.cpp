// The sprite blitters with AVX-512 (F, BW, VL and VBMI, with BMI2): table look-ups of 32 pixels at
// a time with byte permutes, shadows 8 pixels at a time with gathers, masked loads and stores for
// the ends of the runs. Every function here is built for AVX-512 whatever the compiler's default;
// foundation/blit.cpp calls them only on processors that have it.
#include "foundation/blitwide.h"

#if TARVEL_WIDE_BLIT

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/display.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")
#endif

namespace {
namespace avx512 {
#include "foundation/blitcore.h"

// The lowest n lanes (all 32 from 32 on).
inline __mmask32 Mask(LONG n) {
    return _bzhi_u32(~0u, unsigned(n));
}

// Byte tables of the permutes: the even and the odd bytes of 128, and two ways of putting 32
// low bytes (0..31) and 32 high bytes (64..95) together into words: in order, and reversed.
template <int Kind>
__m512i Order() {
    alignas(64) BYTE b[64];
    for (int i = 0; i < 64; ++i) {
        const int k = Kind == 3 ? 31 - i / 2 : i / 2;
        b[i] = Kind == 0 ? BYTE(2 * i) : Kind == 1 ? BYTE(2 * i + 1) : BYTE(k + (i % 2) * 64);
    }
    return _mm512_load_si512(b);
}

// A 256-entry table as planes of low and high bytes, 128 entries to a pair of registers.
struct Table {
    __m512i lo[4], hi[4];
    explicit Table(const WORD* t) {
        const __m512i even = Order<0>(), odd = Order<1>();
        for (int q = 0; q < 4; ++q) {
            const __m512i a = _mm512_loadu_si512(t + 64 * q);
            const __m512i b = _mm512_loadu_si512(t + 64 * q + 32);
            lo[q] = _mm512_permutex2var_epi8(a, even, b);
            hi[q] = _mm512_permutex2var_epi8(a, odd, b);
        }
    }
    // Entries of 32 indices (bytes 0..31 of index) as 16-bit lanes, in the order of words
    // (Order<2> or Order<3>).
    __m512i At(__m512i index, __m512i words) const {
        // Bits 0-6 pick one of 128 entries of each half, bit 7 the half.
        const __mmask64 upper = _mm512_movepi8_mask(index);
        const __m512i l =
            _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(lo[0], index, lo[1]),
                                   _mm512_permutex2var_epi8(lo[2], index, lo[3]));
        const __m512i h =
            _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(hi[0], index, hi[1]),
                                   _mm512_permutex2var_epi8(hi[2], index, hi[3]));
        return _mm512_permutex2var_epi8(l, words, h);
    }
};

// Runs of literal pixels 32 at a time through a table; F gives the target pixels of the looked
// up entries. Masked-off lanes are neither read nor written. (GCC 12 warns of the undefined
// upper half inside some plain forms of these intrinsics; the masked forms used instead are
// the same instructions.)
template <class F>
struct Blocks {
    F f;

    template <bool Mirror>
    void Run(WORD* d, const BYTE* s, LONG n) const {
        const __m512i words = Order < Mirror ? 3 : 2 > ();
        for (LONG i = 0; i < n; i += 32) {
            const LONG c = std::min<LONG>(32, n - i);
            const __mmask32 m = Mask(c);
            const __m512i index = _mm512_maskz_loadu_epi8(m, s + i);
            WORD* at = d + i;
            __mmask32 lanes = m;
            if constexpr (Mirror) {
                // Lane j holds element i + 31 - j; only the top c lanes are used, so the
                // block's start, before the row for short blocks, is never touched.
                at =
                    reinterpret_cast<WORD*>(reinterpret_cast<uintptr_t>(d) - 2 * uintptr_t(i + 31));
                lanes = __mmask32(m << (32 - c));
            }
            const __m512i target = _mm512_maskz_loadu_epi16(lanes, at);
            _mm512_mask_storeu_epi16(at, lanes, f.Block(target, f.table.At(index, words)));
        }
    }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<false>(d, s + i0, i1 - i0); }
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<true>(d, s + i0, i1 - i0); }
};

struct Opaque {
    Table table;
    __m512i Block(__m512i, __m512i colour) const { return colour; }
};

struct Blend {
    Table table;
    __m512i half;
    __m512i Block(__m512i d, __m512i colour) const {
        const __m512i a = _mm512_and_si512(_mm512_srli_epi16(d, 1), half);
        const __m512i b = _mm512_and_si512(_mm512_srli_epi16(colour, 1), half);
        return _mm512_add_epi16(a, b);
    }
};

// The target through a shade row, 8 pixels to a gather of 32-bit values; each entry comes with
// its neighbour, after it or before it (Last) where the table ends. The source elements play
// no part, so a mirrored run is the same pixels.
template <bool Small, bool Last>
struct Shade {
    const WORD* row;
    void Fwd(WORD* d, const BYTE*, LONG i0, LONG i1) const { Run(d, i1 - i0); }
    void Rev(WORD* d, const BYTE*, LONG i0, LONG i1) const { Run(d - (i1 - i0 - 1), i1 - i0); }
    void Run(WORD* d, LONG n) const {
        const void* base = Last ? row - 1 : row;
        for (LONG i = 0; i < n; i += 8) {
            const __mmask8 m = __mmask8(Mask(std::min<LONG>(8, n - i)));
            __m128i index = _mm_maskz_loadu_epi16(m, d + i);
            if constexpr (Small)
                index = _mm_srli_epi16(index, 3);
            __m256i v = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), m,
                                                     _mm256_cvtepu16_epi32(index), base, 2);
            if constexpr (Last)
                v = _mm256_srli_epi32(v, 16);
            _mm256_mask_cvtepi32_storeu_epi16(d + i, m, v);
        }
    }
};

constexpr ShadowPlace kUpright{false, 0, 0, 0, 0};

void Sprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
            bool mirror) {
    Draw8(x, y, width, height, data, Blocks<Opaque>{{Table(table)}}, kUpright, mirror);
}

void Translucent(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                 WORD halfMask, bool mirror) {
    Draw8(x, y, width, height, data,
          Blocks<Blend>{{Table(table), _mm512_set1_epi16(short(halfMask))}}, kUpright, mirror);
}

void Shadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const ShadowRow& row,
            const ShadowPlace& place, bool mirror) {
    if (row.small && row.last)
        Draw8(x, y, width, height, data, (Shade<true, true>{row.row}), place, mirror);
    else if (row.small)
        Draw8(x, y, width, height, data, (Shade<true, false>{row.row}), place, mirror);
    else if (row.last)
        Draw8(x, y, width, height, data, (Shade<false, true>{row.row}), place, mirror);
    else
        Draw8(x, y, width, height, data, (Shade<false, false>{row.row}), place, mirror);
}

} // namespace avx512
} // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const WideBlitters Avx512Blitters = {avx512::Sprite, avx512::Translucent, avx512::Shadow};

#endif
