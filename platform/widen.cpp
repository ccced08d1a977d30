/*
 * Turns rectangles of 16-bit 565 or 555 pixels into opaque 32-bit ones and can store the source
 * pixels in a second place in the same pass. WidenPixels turns its format and copy arguments into
 * template parameters; Widen then runs the widest code that the processor has and the limit
 * allows. The plain and vector codes give the same values, so the choice changes only speed. The
 * SSE2 and AVX2 codes work in whole blocks and leave the end of each row to the scalar loop.
 */
#include "platform/widen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// SSE2 is part of every x86-64 processor, so RectSse2 needs neither a target attribute nor a
// check.
#define TARVEL_WIDE_WIDEN 1
#else
#define TARVEL_WIDE_WIDEN 0
#endif

namespace platform {
namespace {

// The top bits of a channel are repeated below it, so that 0 stays 0 and the largest value becomes
// 255: five bits of 16 give 128 | 4 = 132, and the 565 pixel 0xF800 gives 0xFFFF0000. The top bit
// of a 555 pixel is ignored.
template <bool Is555>
DWORD Widen(WORD p) {
    const DWORD r = Is555 ? (p >> 10) & 31 : p >> 11;
    const DWORD g = Is555 ? (p >> 5) & 31 : (p >> 5) & 63;
    const DWORD b = p & 31;
    const DWORD g8 = Is555 ? (g << 3 | g >> 2) : (g << 2 | g >> 4);
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | g8 << 8 | (b << 3 | b >> 2);
}

// Pixels i.. n - 1 of a row.
template <bool Is555, bool Copy>
void Tail(const WORD* s, DWORD* d, WORD* c, LONG i, LONG n) {
    // i comes in as the first pixel not yet done: 16 for a row of 21 after blocks of eight, 0 from
    // RectPlain.
    for (; i < n; ++i) {
        d[i] = Widen<Is555>(s[i]);
        if constexpr (Copy)
            c[i] = s[i];
    }
}

// Where the rows are: source, 32-bit target and copy (null without one), pitches in bytes.
struct Rect {
    const BYTE* s;
    LONG srcPitch;
    BYTE* d;
    LONG dstPitch;
    BYTE* c;
    LONG copyPitch;
    LONG width, height;

    const WORD* Src(LONG y) const {
        // The pitch counts bytes, so it is applied before the cast to pixels.
        return reinterpret_cast<const WORD*>(s + ptrdiff_t(y) * srcPitch);
    }
    DWORD* Dst(LONG y) const { return reinterpret_cast<DWORD*>(d + ptrdiff_t(y) * dstPitch); }
    WORD* Copy(LONG y) const {
        return c ? reinterpret_cast<WORD*>(c + ptrdiff_t(y) * copyPitch) : nullptr;
    }
};

template <bool Is555, bool Copy>
void RectPlain(const Rect& r) {
    for (LONG y = 0; y < r.height; ++y)
        Tail<Is555, Copy>(r.Src(y), r.Dst(y), r.Copy(y), 0, r.width);
}

#if TARVEL_WIDE_WIDEN
// The vector codes: each channel's 8-bit value is the high half of the channel in place times a
// constant (c << 3 | c >> 2 of five bits is c * 33 / 4, c << 2 | c >> 4 of six bits
// c * 65 / 16); green and blue go to the low halves of the 32-bit pixels, alpha and red to the
// high halves.
constexpr short kRedMask[] = {short(0xF800), 0x7C00};
// In these pairs index 0 is for 565 and index 1 for 555, picked by Is555.
constexpr short kGreenMask[] = {0x07E0, 0x03E0};
// Red in 555 lies one bit lower, so its factor is doubled. Full red in 565: 0xF800 * 264 >> 16 =
// 255.
constexpr short kRed[] = {264, 528};
constexpr short kGreen[] = {8320, 16896};
// One factor serves both formats: the shift by 11 brings blue to the top five bits and pushes the
// other channels out, so no mask is needed.
constexpr short kBlue = 264;
constexpr short kAlpha = short(0xFF00);

// Interleaving low (green, blue) with high (alpha, red) builds 0xAARRGGBB, as the low half comes
// first in memory. The 565 pixel 0x07E0 gives low 0xFF00 and high 0xFF00, so 0xFF00FF00.
template <bool Is555, bool Copy>
void RectSse2(const Rect& r) {
    const __m128i redMask = _mm_set1_epi16(kRedMask[Is555]);
    const __m128i greenMask = _mm_set1_epi16(kGreenMask[Is555]);
    const __m128i red = _mm_set1_epi16(kRed[Is555]);
    const __m128i green = _mm_set1_epi16(kGreen[Is555]);
    const __m128i blue = _mm_set1_epi16(kBlue);
    const __m128i alpha = _mm_set1_epi16(kAlpha);
    const LONG n = r.width;
    for (LONG y = 0; y < r.height; ++y) {
        const WORD* s = r.Src(y);
        DWORD* d = r.Dst(y);
        WORD* c = r.Copy(y);
        LONG i = 0;
        for (; i + 8 <= n; i += 8) {
            // Unaligned access, since a rectangle can begin at any pixel of a row.
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if constexpr (Copy)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), p);
            // The multiplication must be unsigned: red in 565 reaches the top bit, which a signed
            // one would take for a minus.
            const __m128i r8 = _mm_mulhi_epu16(_mm_and_si128(p, redMask), red);
            const __m128i g8 = _mm_mulhi_epu16(_mm_and_si128(p, greenMask), green);
            const __m128i b8 = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), blue);
            const __m128i low = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
            const __m128i high = _mm_or_si128(alpha, r8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi16(low, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), _mm_unpackhi_epi16(low, high));
        }
        Tail<Is555, Copy>(s, d, c, i, n);
    }
}

// The attribute lets the compiler use AVX2 here alone, so this may run only after the processor
// was asked.
template <bool Is555, bool Copy>
__attribute__((target("avx2"))) void RectAvx2(const Rect& r) {
    const __m256i redMask = _mm256_set1_epi16(kRedMask[Is555]);
    const __m256i greenMask = _mm256_set1_epi16(kGreenMask[Is555]);
    const __m256i red = _mm256_set1_epi16(kRed[Is555]);
    const __m256i green = _mm256_set1_epi16(kGreen[Is555]);
    const __m256i blue = _mm256_set1_epi16(kBlue);
    const __m256i alpha = _mm256_set1_epi16(kAlpha);
    const LONG n = r.width;
    for (LONG y = 0; y < r.height; ++y) {
        const WORD* s = r.Src(y);
        DWORD* d = r.Dst(y);
        WORD* c = r.Copy(y);
        LONG i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            if constexpr (Copy)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i), p);
            const __m256i r8 = _mm256_mulhi_epu16(_mm256_and_si256(p, redMask), red);
            const __m256i g8 = _mm256_mulhi_epu16(_mm256_and_si256(p, greenMask), green);
            const __m256i b8 = _mm256_mulhi_epu16(_mm256_slli_epi16(p, 11), blue);
            const __m256i low = _mm256_or_si256(_mm256_slli_epi16(g8, 8), b8);
            const __m256i high = _mm256_or_si256(alpha, r8);
            // Pixels 0-3 and 8-11, then 4-7 and 12-15.
            const __m256i a = _mm256_unpacklo_epi16(low, high);
            const __m256i b = _mm256_unpackhi_epi16(low, high);
            // The unpacks work inside each 128-bit lane, so the lanes are put back in pixel order:
            // 0x20 joins the low lanes of a and b, 0x31 the high ones.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                                _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 8),
                                _mm256_permute2x128_si256(a, b, 0x31));
        }
        Tail<Is555, Copy>(s, d, c, i, n);
    }
}

// 32 pixels a pass; masked loads and stores take the end of the row.
template <bool Is555, bool Copy>
__attribute__((target("avx512f,avx512bw"))) void RectAvx512(const Rect& r) {
    const __m512i redMask = _mm512_set1_epi16(kRedMask[Is555]);
    const __m512i greenMask = _mm512_set1_epi16(kGreenMask[Is555]);
    const __m512i red = _mm512_set1_epi16(kRed[Is555]);
    const __m512i green = _mm512_set1_epi16(kGreen[Is555]);
    const __m512i blue = _mm512_set1_epi16(kBlue);
    const __m512i alpha = _mm512_set1_epi16(kAlpha);
    // Of the 128-bit lanes of pixels 0-3, 8-11, 16-19, 24-27 and 4-7, 12-15, 20-23, 28-31: the
    // first 16 pixels in order, then the others.
    const __m512i first = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    // Indexes 0 to 7 name the 64-bit parts of a, 8 to 15 those of b: 4, 5 are pixels 16-19 and 12,
    // 13 are pixels 20-23.
    const __m512i second = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const LONG n = r.width;
    for (LONG y = 0; y < r.height; ++y) {
        const WORD* s = r.Src(y);
        DWORD* d = r.Dst(y);
        WORD* c = r.Copy(y);
        for (LONG i = 0; i < n; i += 32) {
            const LONG left = n - i;
            // One bit for each pixel left: 5 give 0x1F. A full block is a case of its own, as
            // shifting a 32-bit 1 by 32 is undefined.
            const __mmask32 m = left >= 32 ? ~__mmask32{0} : __mmask32((1u << left) - 1);
            // Pixels outside the mask are not read, so the load can't fault past the end of the
            // row.
            const __m512i p = _mm512_maskz_loadu_epi16(m, s + i);
            if constexpr (Copy)
                _mm512_mask_storeu_epi16(c + i, m, p);
            const __m512i r8 = _mm512_mulhi_epu16(_mm512_and_si512(p, redMask), red);
            const __m512i g8 = _mm512_mulhi_epu16(_mm512_and_si512(p, greenMask), green);
            const __m512i b8 = _mm512_mulhi_epu16(_mm512_slli_epi16(p, 11), blue);
            const __m512i low = _mm512_or_si512(_mm512_slli_epi16(g8, 8), b8);
            const __m512i high = _mm512_or_si512(alpha, r8);
            const __m512i a = _mm512_unpacklo_epi16(low, high);
            const __m512i b = _mm512_unpackhi_epi16(low, high);
            _mm512_mask_storeu_epi32(d + i, __mmask16(m), _mm512_permutex2var_epi64(a, first, b));
            // The upper half of the mask governs pixels 16 to 31: with 20 left, m is 0xFFFFF and
            // this store writes four.
            _mm512_mask_storeu_epi32(d + i + 16, __mmask16(m >> 16),
                                     _mm512_permutex2var_epi64(a, second, b));
        }
    }
}
#endif

WidenCode DetectWidenCode() {
#if TARVEL_WIDE_WIDEN
    // Both are asked for because RectAvx512 is compiled for both.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return WidenCode::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return WidenCode::Avx2;
#endif
    // Also the answer off x86-64, where Widen runs RectPlain whatever is said here.
    return WidenCode::Sse2;
}

WidenCode g_limit = WidenCode::Avx512;

template <bool Is555, bool Copy>
void Widen(const Rect& r) {
#if TARVEL_WIDE_WIDEN
    // Asked anew for each rectangle, so a changed limit counts from the next one.
    switch (CurrentWidenCode()) {
    case WidenCode::Avx512:
        return RectAvx512<Is555, Copy>(r);
    case WidenCode::Avx2:
        return RectAvx2<Is555, Copy>(r);
    case WidenCode::Sse2:
        return RectSse2<Is555, Copy>(r);
    }
#endif
    RectPlain<Is555, Copy>(r);
}

} // namespace

WidenCode CurrentWidenCode() {
    static const WidenCode widest = DetectWidenCode();
    // The minimum relies on WidenCode running from narrowest to widest. A limit above what the
    // processor has changes nothing.
    return std::min(widest, g_limit);
}

// Leaves the limit out of account, unlike CurrentWidenCode.
bool ProcessorHasWidenCode(WidenCode code) {
    static const WidenCode widest = DetectWidenCode();
    return code <= widest;
}

// Returns the former limit, so that a caller can put it back.
WidenCode LimitWidenCode(WidenCode widest) {
    const WidenCode before = g_limit;
    g_limit = widest;
    return before;
}

void WidenPixels(const void* src, LONG srcPitch, void* dst, LONG dstPitch, LONG width, LONG height,
                 bool format555, void* copy, LONG copyPitch) {
    if (width <= 0 || height <= 0)
        return;
    const Rect r{static_cast<const BYTE*>(src),
                 srcPitch,
                 static_cast<BYTE*>(dst),
                 dstPitch,
                 static_cast<BYTE*>(copy),
                 copyPitch,
                 width,
                 height};
    // Choosing format and copy once here keeps both tests out of the pixel loops.
    if (copy && format555)
        Widen<true, true>(r);
    else if (copy)
        Widen<false, true>(r);
    else if (format555)
        Widen<true, false>(r);
    else
        Widen<false, false>(r);
}

} // namespace platform
