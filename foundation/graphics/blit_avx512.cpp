// The sprite blitters with AVX-512 (F, BW, VL and VBMI, with BMI2): table look-ups of 32 pixels at
// a time with byte permutes, shadows 8 pixels at a time with gathers, masked loads and stores for
// the ends of the runs. Every function here is built for AVX-512 whatever the compiler's default;
// foundation/graphics/blit.cpp calls them only on processors that have it.
#include "foundation/graphics/blitwide.h"

#if TARVEL_WIDE_BLIT

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/graphics/display.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")
#endif

namespace {
namespace avx512 {
#include "foundation/graphics/blitcore.h"

// The lowest n lanes (all 32 from 32 on).
inline __mmask32 Mask(LONG n) {
    return _bzhi_u32(~0u, unsigned(n));
}

// Byte tables of the permutes: the even and the odd bytes of 128, two ways of putting 32 low
// bytes (0..31) and 32 high bytes (64..95) together into words (in order, and reversed), and
// the 32 words reversed.
// Made when compiling: GCC would otherwise build them again at every run.
template <int Kind>
struct OrderBytes {
    alignas(64) BYTE b[64];
    constexpr OrderBytes() : b() {
        for (int i = 0; i < 64; ++i) {
            const int k = Kind == 3 ? 31 - i / 2 : i / 2;
            b[i] = Kind == 0   ? BYTE(2 * i)
                   : Kind == 1 ? BYTE(2 * i + 1)
                   : Kind == 4 ? BYTE(i % 2 ? 0 : 31 - i / 2)
                               : BYTE(k + (i % 2) * 64);
        }
    }
};
template <int Kind>
constexpr OrderBytes<Kind> kOrder{};

template <int Kind>
__m512i Order() {
    return _mm512_load_si512(kOrder<Kind>.b);
}

// A 256-entry table as planes of low and high bytes, 128 entries to a pair of registers (named
// one by one: GCC keeps an array of them in memory and loads it again for every run).
struct Table {
    __m512i lo0, lo1, lo2, lo3, hi0, hi1, hi2, hi3;
    explicit Table(const WORD* t) {
        const __m512i even = Order<0>(), odd = Order<1>();
        const auto half = [t](int q, __m512i bytes) {
            return _mm512_permutex2var_epi8(_mm512_loadu_si512(t + 64 * q), bytes,
                                            _mm512_loadu_si512(t + 64 * q + 32));
        };
        lo0 = half(0, even), lo1 = half(1, even), lo2 = half(2, even), lo3 = half(3, even);
        hi0 = half(0, odd), hi1 = half(1, odd), hi2 = half(2, odd), hi3 = half(3, odd);
    }
    // Entries of 32 indices (bytes 0..31 of index) as 16-bit lanes, in the order of words
    // (Order<2> or Order<3>).
    __m512i At(__m512i index, __m512i words) const {
        // Bits 0-6 pick one of 128 entries of each half, bit 7 the half.
        const __mmask64 upper = _mm512_movepi8_mask(index);
        const __m512i l = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(lo0, index, lo1),
                                                 _mm512_permutex2var_epi8(lo2, index, lo3));
        const __m512i h = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(hi0, index, hi1),
                                                 _mm512_permutex2var_epi8(hi2, index, hi3));
        return _mm512_permutex2var_epi8(l, words, h);
    }
};

// The 256 entries and 16 more, so that a gather of 32-bit values reads inside it at every
// index.
struct Padded {
    alignas(64) WORD e[256 + 32];
    explicit Padded(const WORD* t) {
        std::memcpy(e, t, 512);
        std::memset(e + 256, 0, sizeof e - 512);
    }
};

// Runs of literal pixels through a table; F gives the target pixels of the looked up entries.
// Runs of up to 16 gather their entries (the load ports have room, the permutes' port has
// not), longer ones permute 32 at a time. Masked-off lanes are neither read nor written.
// (GCC 12 warns of the undefined upper half inside some plain forms of these intrinsics; the
// masked forms used instead are the same instructions.)
template <class F>
struct Blocks {
    F f;
    const Padded& padded;

    // A run of 8-bit frames holds at most 63 elements: one block or two.
    template <bool Mirror>
    void Run(WORD* d, const BYTE* s, LONG n) const {
        if (n <= 8)
            return Eight<Mirror>(d, s, unsigned(n));
        if (n <= 16)
            return Short<Mirror>(d, s, unsigned(n));
        Permuted<Mirror>(d, s, 0, unsigned(n));
        if (n > 32)
            Permuted<Mirror>(d, s, 32, unsigned(n));
    }
    // Elements i.. of the n, up to 32 (a mask of bzhi's stops at 32).
    template <bool Mirror>
    void Permuted(WORD* d, const BYTE* s, unsigned i, unsigned n) const {
        const unsigned left = n - i;
        const __mmask32 m = Mask(LONG(left));
        const __m512i index = _mm512_maskz_loadu_epi8(m, s + i);
        WORD* at = d + i;
        __mmask32 lanes = m;
        if constexpr (Mirror) {
            // Lane j holds element i + 31 - j; only the top lanes are used, so the block's
            // start, before the row for short blocks, is never touched. (Reading the elements
            // from before the run instead, to store from the block's left end as upright runs
            // do, measured slower; so did gathering a whole row's runs for one look-up.)
            at = reinterpret_cast<WORD*>(reinterpret_cast<uintptr_t>(d) - 2 * uintptr_t(i + 31));
            lanes = __mmask32(0xFFFFFFFF00000000ull >> std::min(left, 32u));
        }
        const __m512i target = _mm512_maskz_loadu_epi16(lanes, at);
        _mm512_mask_storeu_epi16(at, lanes,
                                 f.Block(target, f.table.At(index, Order < Mirror ? 3 : 2 > ())));
    }
    template <bool Mirror>
    void Short(WORD* d, const BYTE* s, unsigned n) const {
        const __mmask16 m = __mmask16(Mask(LONG(n)));
        const __m128i bytes = _mm_maskz_loadu_epi8(m, s);
        WORD* at = d;
        __mmask16 lanes = m;
        __m512i index;
        if constexpr (Mirror) {
            // Lane j holds element 15 - j (the byte permute zero-extends it too); as above,
            // only the top lanes are touched.
            index = _mm512_maskz_permutexvar_epi8(0x1111111111111111ull, Reversed(),
                                                  _mm512_castsi128_si512(bytes));
            at = reinterpret_cast<WORD*>(reinterpret_cast<uintptr_t>(d) - 2 * uintptr_t(15));
            lanes = __mmask16(0xFFFF0000u >> n);
        } else {
            index = _mm512_maskz_cvtepu8_epi32(0xFFFF, bytes);
        }
        const __m512i entries =
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, index, padded.e, 2);
        // 16 pixels, 32 bytes: a narrower store splits fewer cache lines.
        const __m256i colour = _mm512_maskz_cvtepi32_epi16(0xFFFF, entries);
        const __m256i target = _mm256_maskz_loadu_epi16(lanes, at);
        _mm256_mask_storeu_epi16(at, lanes, f.Block(target, colour));
    }
    template <bool Mirror>
    void Eight(WORD* d, const BYTE* s, unsigned n) const {
        const __mmask8 m = __mmask8(Mask(LONG(n)));
        __m128i bytes = _mm_maskz_loadu_epi8(m, s);
        WORD* at = d;
        __mmask8 lanes = m;
        if constexpr (Mirror) {
            bytes = _mm_shuffle_epi8(
                bytes, _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1));
            at = reinterpret_cast<WORD*>(reinterpret_cast<uintptr_t>(d) - 2 * uintptr_t(7));
            lanes = __mmask8(0xFF00u >> n);
        }
        const __m256i index = _mm256_maskz_cvtepu8_epi32(0xFF, bytes);
        const __m256i entries =
            _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), lanes, index, padded.e, 2);
        const __m128i colour = _mm256_maskz_cvtepi32_epi16(0xFF, entries);
        const __m128i target = _mm_maskz_loadu_epi16(lanes, at);
        _mm_mask_storeu_epi16(at, lanes, f.Block(target, colour));
    }
    // Byte 4j of lane j is 15 - j.
    static __m512i Reversed() {
        return _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<false>(d, s + i0, i1 - i0); }
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<true>(d, s + i0, i1 - i0); }
};

struct Opaque {
    Table table;
    __m512i Block(__m512i, __m512i colour) const { return colour; }
    __m256i Block(__m256i, __m256i colour) const { return colour; }
    __m128i Block(__m128i, __m128i colour) const { return colour; }
};

struct Blend {
    Table table;
    __m512i half;
    __m256i half256;
    __m512i Block(__m512i d, __m512i colour) const {
        const __m512i a = _mm512_and_si512(_mm512_srli_epi16(d, 1), half);
        const __m512i b = _mm512_and_si512(_mm512_srli_epi16(colour, 1), half);
        return _mm512_add_epi16(a, b);
    }
    __m256i Block(__m256i d, __m256i colour) const {
        const __m256i a = _mm256_and_si256(_mm256_srli_epi16(d, 1), half256);
        const __m256i b = _mm256_and_si256(_mm256_srli_epi16(colour, 1), half256);
        return _mm256_add_epi16(a, b);
    }
    __m128i Block(__m128i d, __m128i colour) const {
        const __m128i h = _mm256_castsi256_si128(half256);
        const __m128i a = _mm_and_si128(_mm_srli_epi16(d, 1), h);
        const __m128i b = _mm_and_si128(_mm_srli_epi16(colour, 1), h);
        return _mm_add_epi16(a, b);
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
    void Span(WORD* d, LONG n) const { Run(d, n); }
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

// The target through a shade row worked out from its masks (ShadowRow::Formula): each channel
// times the factor / 16 is the high half of its masked bits times factor << 12 (factor below
// 16; factor 16 keeps the masked bits). Up to 16 pixels at a time in 256-bit registers, 32 in
// 512-bit ones, with masked loads and stores.
struct Formula512 {
    __m512i m0, m1, m2, f, all;
};
struct Formula256 {
    __m256i m0, m1, m2, f, all;
};

struct ShadeFormula {
    Formula512 wide;
    Formula256 narrow;
    bool whole; // factor 16: the channels as they are, other bits cleared
    explicit ShadeFormula(const ShadowRow& row)
        : wide{_mm512_set1_epi16(short(row.masks[0])), _mm512_set1_epi16(short(row.masks[1])),
               _mm512_set1_epi16(short(row.masks[2])),
               _mm512_set1_epi16(short(WORD(row.factor << 12))),
               _mm512_set1_epi16(short(row.masks[0] | row.masks[1] | row.masks[2]))},
          narrow{_mm256_set1_epi16(short(row.masks[0])), _mm256_set1_epi16(short(row.masks[1])),
                 _mm256_set1_epi16(short(row.masks[2])),
                 _mm256_set1_epi16(short(WORD(row.factor << 12))),
                 _mm256_set1_epi16(short(row.masks[0] | row.masks[1] | row.masks[2]))},
          whole(row.factor >= 16) {}
    __m512i Block(__m512i d) const {
        if (whole)
            return _mm512_and_si512(d, wide.all);
        const auto channel = [&](__m512i m) {
            return _mm512_and_si512(_mm512_mulhi_epu16(_mm512_and_si512(d, m), wide.f), m);
        };
        return _mm512_or_si512(_mm512_or_si512(channel(wide.m0), channel(wide.m1)),
                               channel(wide.m2));
    }
    __m256i Block(__m256i d) const {
        if (whole)
            return _mm256_and_si256(d, narrow.all);
        const auto channel = [&](__m256i m) {
            return _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(d, m), narrow.f), m);
        };
        return _mm256_or_si256(_mm256_or_si256(channel(narrow.m0), channel(narrow.m1)),
                               channel(narrow.m2));
    }
    void Run(WORD* d, LONG n) const {
        if (n <= 16) {
            const __mmask16 m = __mmask16(Mask(n));
            _mm256_mask_storeu_epi16(d, m, Block(_mm256_maskz_loadu_epi16(m, d)));
            return;
        }
        for (LONG i = 0; i < n; i += 32) {
            const __mmask32 m = Mask(n - i);
            _mm512_mask_storeu_epi16(d + i, m, Block(_mm512_maskz_loadu_epi16(m, d + i)));
        }
    }
    void Span(WORD* d, LONG n) const { Run(d, n); }
    // The source elements play no part, so a mirrored run is the same pixels.
    void Fwd(WORD* d, const BYTE*, LONG i0, LONG i1) const { Run(d, i1 - i0); }
    void Rev(WORD* d, const BYTE*, LONG i0, LONG i1) const { Run(d - (i1 - i0 - 1), i1 - i0); }
};

// Copies of runs of looked-up pixels, 32 at a time with masked loads and stores.
struct Copy {
    static void Fwd(WORD* d, const WORD* s, LONG n) {
        for (LONG i = 0; i < n; i += 32) {
            const __mmask32 m = Mask(n - i);
            _mm512_mask_storeu_epi16(d + i, m, _mm512_maskz_loadu_epi16(m, s + i));
        }
    }
    // Stored from the left, as the forward copies are: the k pixels of d[j..] are the k
    // before s[n - j], lane i taking lane k - 1 - i.
    static void Rev(WORD* d, const WORD* s, LONG n) {
        const __m512i lanes = Order<4>();
        for (LONG j = 0; j < n; j += 32) {
            const LONG k = std::min<LONG>(32, n - j);
            const __mmask32 m = Mask(k);
            const __m512i v = _mm512_maskz_loadu_epi16(m, s + n - j - k);
            const __m512i index = _mm512_sub_epi16(lanes, _mm512_set1_epi16(short(32 - k)));
            _mm512_mask_storeu_epi16(d + j, m, _mm512_permutexvar_epi16(index, v));
        }
    }
};

// Looked-up pixels blended half and half with the target, 32 at a time with masked loads and
// stores; mirrored runs as Copy::Rev takes them.
struct BlendCopy {
    __m512i half;
    explicit BlendCopy(WORD h) : half(_mm512_set1_epi16(short(h))) {}
    __m512i Mix(__m512i d, __m512i s) const {
        return _mm512_add_epi16(_mm512_and_si512(_mm512_srli_epi16(d, 1), half),
                                _mm512_and_si512(_mm512_srli_epi16(s, 1), half));
    }
    void Fwd(WORD* d, const WORD* s, LONG n) const {
        for (LONG i = 0; i < n; i += 32) {
            const __mmask32 m = Mask(n - i);
            _mm512_mask_storeu_epi16(
                d + i, m,
                Mix(_mm512_maskz_loadu_epi16(m, d + i), _mm512_maskz_loadu_epi16(m, s + i)));
        }
    }
    void Rev(WORD* d, const WORD* s, LONG n) const {
        const __m512i lanes = Order<4>();
        for (LONG j = 0; j < n; j += 32) {
            const LONG k = std::min<LONG>(32, n - j);
            const __mmask32 m = Mask(k);
            const __m512i v = _mm512_maskz_loadu_epi16(m, s + n - j - k);
            const __m512i index = _mm512_sub_epi16(lanes, _mm512_set1_epi16(short(32 - k)));
            _mm512_mask_storeu_epi16(
                d + j, m,
                Mix(_mm512_maskz_loadu_epi16(m, d + j), _mm512_permutexvar_epi16(index, v)));
        }
    }
};

// 16-bit data words u (colour (u >> 1) & 0xFF, opacity k = (u >> 9) & 15) with the shade
// table's rows worked out from its masks: the target times (15 - k) / 16 channel by channel,
// plus entry 256 k + colour of the table, fetched in aligned pairs (so no read passes its end)
// and the one wanted shifted down. Sixteen elements at a time with masked loads and stores.
struct WordFormula {
    const WORD* t;
    __m256i m0, m1, m2;
    WordFormula(const WORD* t, const ShadowRow& row)
        : t(t), m0(_mm256_set1_epi16(short(row.masks[0]))),
          m1(_mm256_set1_epi16(short(row.masks[1]))), m2(_mm256_set1_epi16(short(row.masks[2]))) {}
    __m256i Block(__m256i d, __m256i u, __mmask16 lanes) const {
        const __m256i k = _mm256_and_si256(_mm256_srli_epi16(u, 9), _mm256_set1_epi16(15));
        const __m256i index =
            _mm256_or_si256(_mm256_slli_epi16(k, 8),
                            _mm256_and_si256(_mm256_srli_epi16(u, 1), _mm256_set1_epi16(0xFF)));
        const __m512i wide = _mm512_maskz_cvtepu16_epi32(0xFFFF, index);
        const __m512i pairs = _mm512_mask_i32gather_epi32(
            _mm512_setzero_si512(), lanes, _mm512_maskz_srli_epi32(0xFFFF, wide, 1), t, 4);
        const __m512i entries = _mm512_maskz_srlv_epi32(
            0xFFFF, pairs,
            _mm512_maskz_slli_epi32(0xFFFF, _mm512_and_si512(wide, _mm512_set1_epi32(1)), 4));
        const __m256i colour = _mm512_maskz_cvtepi32_epi16(0xFFFF, entries);
        // (15 - k) << 12, below 16 << 12.
        const __m256i f =
            _mm256_sub_epi16(_mm256_set1_epi16(short(0xF000)), _mm256_slli_epi16(k, 12));
        const auto channel = [&](__m256i m) {
            return _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(d, m), f), m);
        };
        const __m256i shaded =
            _mm256_or_si256(_mm256_or_si256(channel(m0), channel(m1)), channel(m2));
        return _mm256_add_epi16(shaded, colour);
    }
    // Element i (at s + 2 i) goes to d[i], or to d[-i] when mirrored: a block of k elements
    // from i on lands at d - i - (k - 1), lane j taking element i + k - 1 - j.
    template <bool Mirror>
    void Run(WORD* d, const BYTE* s, LONG n) const {
        const __m256i lanes =
            _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        for (LONG i = 0; i < n; i += 16) {
            const LONG k = std::min<LONG>(16, n - i);
            const __mmask16 m = __mmask16(Mask(k));
            __m256i u = _mm256_maskz_loadu_epi16(m, s + 2 * i);
            WORD* at = d + i;
            if constexpr (Mirror) {
                u = _mm256_maskz_permutexvar_epi16(
                    m, _mm256_sub_epi16(_mm256_set1_epi16(short(k - 1)), lanes), u);
                at = d - i - (k - 1);
            }
            const __m256i target = _mm256_maskz_loadu_epi16(m, at);
            _mm256_mask_storeu_epi16(at, m, Block(target, u, m));
        }
    }
    void Fwd(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<false>(d, s + 2 * i0, i1 - i0); }
    void Rev(WORD* d, const BYTE* s, LONG i0, LONG i1) const { Run<true>(d, s + 2 * i0, i1 - i0); }
};

constexpr ShadowPlace kUpright{false, 0, 0, 0, 0};

void Sprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
            bool mirror) {
    const Padded padded(table);
    Draw8(x, y, width, height, data, Blocks<Opaque>{{Table(table)}, padded}, kUpright, mirror);
}

void Translucent(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                 WORD halfMask, bool mirror) {
    const Padded padded(table);
    Draw8(x, y, width, height, data,
          Blocks<Blend>{{Table(table), _mm512_set1_epi16(short(halfMask)),
                         _mm256_set1_epi16(short(halfMask))},
                        padded},
          kUpright, mirror);
}

void Shadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const ShadowRow& row,
            const ShadowPlace& place, bool mirror) {
    if (row.Formula())
        Draw8(x, y, width, height, data, ShadeFormula(row), place, mirror);
    else if (row.small && row.last)
        Draw8(x, y, width, height, data, (Shade<true, true>{row.row}), place, mirror);
    else if (row.small)
        Draw8(x, y, width, height, data, (Shade<true, false>{row.row}), place, mirror);
    else if (row.last)
        Draw8(x, y, width, height, data, (Shade<false, true>{row.row}), place, mirror);
    else
        Draw8(x, y, width, height, data, (Shade<false, false>{row.row}), place, mirror);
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
    if (row.Formula()) {
        DrawSpans(x, y, frame, ShadeFormula(row), place, mirror);
    } else if (row.small && row.last) {
        DrawSpans(x, y, frame, Shade<true, true>{row.row}, place, mirror);
    } else if (row.small) {
        DrawSpans(x, y, frame, Shade<true, false>{row.row}, place, mirror);
    } else if (row.last) {
        DrawSpans(x, y, frame, Shade<false, true>{row.row}, place, mirror);
    } else {
        DrawSpans(x, y, frame, Shade<false, false>{row.row}, place, mirror);
    }
}

} // namespace avx512
} // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const Blitters Avx512Blitters = {avx512::Sprite,     avx512::Translucent,         avx512::Shadow,
                                 avx512::Coloured,   avx512::ColouredTranslucent, avx512::WordFrame,
                                 avx512::ShadowSpans};

#endif
