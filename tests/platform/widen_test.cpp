#include "platform/widen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Channel c of w bits as 8 bits: its bits, then its top bits again below them.
DWORD Channel(DWORD c, int w) {
    return (c << (8 - w)) | (c >> (2 * w - 8));
}

TEST(WidenPixels, EveryPixelOfBothLayoutsAtEveryWidthAndNothingBeyondTheRows) {
    for (const bool is555 : {false, true}) {
        for (const LONG width : {1, 7, 8, 9, 37, 256}) {
            SCOPED_TRACE(testing::Message() << (is555 ? "5-5-5" : "5-6-5") << " width " << width);
            // Every 16-bit value once, in rows of the width with padding in both pitches.
            const LONG height = LONG(65536 / width + 1);
            const LONG srcPitch = 2 * width + 6, dstPitch = 4 * width + 12;
            std::vector<BYTE> src(size_t(srcPitch) * size_t(height));
            for (LONG y = 0; y < height; ++y)
                for (LONG x = 0; x < width; ++x)
                    reinterpret_cast<WORD*>(&src[size_t(y * srcPitch)])[x] = WORD(y * width + x);
            std::vector<BYTE> dst(size_t(dstPitch) * size_t(height), 0xAB);
            platform::WidenPixels(src.data(), srcPitch, dst.data(), dstPitch, width, height,
                                  is555);
            for (LONG y = 0; y < height; ++y) {
                const BYTE* row = &dst[size_t(y * dstPitch)];
                for (LONG x = 0; x < width; ++x) {
                    const DWORD p = WORD(y * width + x);
                    const DWORD r = is555 ? (p >> 10) & 31 : p >> 11;
                    const DWORD g = is555 ? (p >> 5) & 31 : (p >> 5) & 63;
                    const DWORD want = 0xFF000000u | Channel(r, 5) << 16 |
                                       Channel(g, is555 ? 5 : 6) << 8 | Channel(p & 31, 5);
                    ASSERT_EQ(reinterpret_cast<const DWORD*>(row)[x], want) << x << "," << y;
                }
                for (LONG i = 4 * width; i < dstPitch; ++i)
                    ASSERT_EQ(row[i], 0xAB) << "padding of row " << y;
            }
        }
    }
    // The ends of the scale stay the ends.
    EXPECT_EQ(Channel(31, 5), 255u);
    EXPECT_EQ(Channel(63, 6), 255u);
    EXPECT_EQ(Channel(0, 5), 0u);
}

} // namespace
