/*
 * Runs the pixel widening with each of three vector codes that the processor has and compares it,
 * pixel by pixel, with a plain formula. Each run covers all 16-bit values in both layouts, for
 * widths around the block sizes, with and without a copy of the source. Padding bytes with a known
 * pattern show any write outside the rows. The limit on the code is shared by the process, so the
 * test saves it first and puts it back at the end.
 */
#include "platform/widen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::WidenCode;

// Channel c of w bits as 8 bits: its bits, then its top bits again below them.
DWORD Channel(DWORD c, int w) {
    // For 5 bits, 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255. For 6 bits the shifts
    // are 2 and 4. Repeating the top bits makes full intensity reach 255, where a bare shift would
    // stop at 248.
    return (c << (8 - w)) | (c >> (2 * w - 8));
}

TEST(WidenPixels, EveryPixelOfBothLayoutsWithEveryCodeAndNothingBeyondTheRows) {
    // Setting a limit returns the one before it.
    const WidenCode before = platform::LimitWidenCode(WidenCode::Avx512);
    for (const WidenCode code : {WidenCode::Sse2, WidenCode::Avx2, WidenCode::Avx512}) {
        if (!platform::ProcessorHasWidenCode(code))
            continue;
        platform::LimitWidenCode(code);
        // Without this check a fallback to another code would pass unnoticed.
        ASSERT_EQ(platform::CurrentWidenCode(), code);
        for (const bool is555 : {false, true}) {
            // Widths below, at and past each code's block, with and without a copy.
            for (const LONG width : {1, 7, 8, 9, 16, 31, 37, 64, 256}) {
                for (const bool copying : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "code " << int(code) << (is555 ? " 5-5-5" : " 5-6-5")
                                 << " width " << width << (copying ? " with a copy" : ""));
                    // Every 16-bit value once, in rows of the width with padding in every
                    // pitch.
                    const LONG height = LONG(65536 / width + 1);
                    // The three pitches leave 6, 12 and 10 spare bytes per row, so using one in
                    // place of another shifts the rows and shows.
                    const LONG srcPitch = 2 * width + 6, dstPitch = 4 * width + 12;
                    const LONG copyPitch = 2 * width + 10;
                    std::vector<BYTE> src(size_t(srcPitch) * size_t(height));
                    for (LONG y = 0; y < height; ++y)
                        for (LONG x = 0; x < width; ++x) {
                            // The values run on from row to row and wrap after 65535. Width 7
                            // gives 9363 rows, or 65541 pixels, and the last five repeat the
                            // values 0 to 4.
                            const WORD p = WORD(y * width + x);
                            std::memcpy(&src[size_t(y * srcPitch + 2 * x)], &p, 2);
                        }
                    std::vector<BYTE> dst(size_t(dstPitch) * size_t(height), 0xAB);
                    std::vector<BYTE> copy(size_t(copyPitch) * size_t(height), 0xCD);
                    platform::WidenPixels(src.data(), srcPitch, dst.data(), dstPitch, width, height,
                                          is555, copying ? copy.data() : nullptr, copyPitch);
                    for (LONG y = 0; y < height; ++y) {
                        const BYTE* row = &dst[size_t(y * dstPitch)];
                        const BYTE* copied = &copy[size_t(y * copyPitch)];
                        for (LONG x = 0; x < width; ++x) {
                            const DWORD p = WORD(y * width + x);
                            const DWORD r = is555 ? (p >> 10) & 31 : p >> 11;
                            const DWORD g = is555 ? (p >> 5) & 31 : (p >> 5) & 63;
                            // Opaque alpha, then red, green and blue: 0xF800 in 5-6-5 gives
                            // 0xFFFF0000. In 5-5-5 the top bit is masked off and must not change
                            // the result.
                            const DWORD want = 0xFF000000u | Channel(r, 5) << 16 |
                                               Channel(g, is555 ? 5 : 6) << 8 | Channel(p & 31, 5);
                            DWORD got;
                            std::memcpy(&got, row + 4 * x, 4);
                            ASSERT_EQ(got, want) << x << "," << y;
                            WORD kept;
                            std::memcpy(&kept, copied + 2 * x, 2);
                            // Without a copy the buffer must keep its pattern, although its pitch
                            // is passed all the same.
                            ASSERT_EQ(kept, copying ? WORD(p) : WORD{0xCDCD}) << x << "," << y;
                        }
                        for (LONG i = 4 * width; i < dstPitch; ++i)
                            ASSERT_EQ(row[i], 0xAB) << "padding of row " << y;
                        for (LONG i = 2 * width; i < copyPitch; ++i)
                            ASSERT_EQ(copied[i], 0xCD) << "padding of the copy's row " << y;
                    }
                }
            }
        }
    }
    platform::LimitWidenCode(before);
    // The ends of the scale stay the ends.
    EXPECT_EQ(Channel(31, 5), 255u);
    EXPECT_EQ(Channel(63, 6), 255u);
    EXPECT_EQ(Channel(0, 5), 0u);
}

} // namespace
