#include "platform/widen.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

template <bool Is555>
DWORD Widen(WORD p) {
    const DWORD r = Is555 ? (p >> 10) & 31 : p >> 11;
    const DWORD g = Is555 ? (p >> 5) & 31 : (p >> 5) & 63;
    const DWORD b = p & 31;
    const DWORD g8 = Is555 ? (g << 3 | g >> 2) : (g << 2 | g >> 4);
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | g8 << 8 | (b << 3 | b >> 2);
}

template <bool Is555>
void Row(const WORD* s, DWORD* d, LONG n) {
    LONG i = 0;
#if defined(__SSE2__)
    // Each channel's 8-bit value is the high half of the channel in place times a constant:
    // c << 3 | c >> 2 of five bits is c * 33 / 4, c << 2 | c >> 4 of six bits c * 65 / 16.
    const __m128i redMask = _mm_set1_epi16(short(Is555 ? 0x7C00 : 0xF800));
    const __m128i greenMask = _mm_set1_epi16(short(Is555 ? 0x03E0 : 0x07E0));
    const __m128i red = _mm_set1_epi16(short(Is555 ? 528 : 264));
    const __m128i green = _mm_set1_epi16(short(Is555 ? 16896 : 8320));
    const __m128i blue = _mm_set1_epi16(264);
    const __m128i alpha = _mm_set1_epi16(short(0xFF00));
    for (; i + 8 <= n; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i r8 = _mm_mulhi_epu16(_mm_and_si128(p, redMask), red);
        const __m128i g8 = _mm_mulhi_epu16(_mm_and_si128(p, greenMask), green);
        const __m128i b8 = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), blue);
        // Low halves green and blue, high halves alpha and red.
        const __m128i low = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
        const __m128i high = _mm_or_si128(alpha, r8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), _mm_unpackhi_epi16(low, high));
    }
#endif
    for (; i < n; ++i)
        d[i] = Widen<Is555>(s[i]);
}

} // namespace

void WidenPixels(const void* src, LONG srcPitch, void* dst, LONG dstPitch, LONG width, LONG height,
                 bool format555) {
    const auto* s = static_cast<const BYTE*>(src);
    auto* d = static_cast<BYTE*>(dst);
    for (LONG y = 0; y < height; ++y, s += srcPitch, d += dstPitch) {
        if (format555)
            Row<true>(reinterpret_cast<const WORD*>(s), reinterpret_cast<DWORD*>(d), width);
        else
            Row<false>(reinterpret_cast<const WORD*>(s), reinterpret_cast<DWORD*>(d), width);
    }
}

} // namespace platform
