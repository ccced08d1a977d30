/*
 * Checks the sizes of the integer and rectangle types, the edge rules of CRect and the byte order
 * of the little-endian helpers.
 */
#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include "platform/endian.h"

static_assert(sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(RECT) == 16);

TEST(Rect, IntersectAndUnion) {
    CRect r;
    EXPECT_TRUE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)));
    EXPECT_EQ(r, CRect(5, 5, 10, 10));
    // The two only touch at x = 10. Right edges are exclusive, so nothing is shared.
    EXPECT_FALSE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
    EXPECT_TRUE(r.IsRectNull());
    EXPECT_TRUE(r.UnionRect(CRect(0, 0, 0, 0), CRect(1, 2, 3, 4)));
    EXPECT_EQ(r, CRect(1, 2, 3, 4));
    EXPECT_TRUE(r.UnionRect(CRect(0, 0, 2, 2), CRect(5, 5, 6, 7)));
    EXPECT_EQ(r, CRect(0, 0, 6, 7));
    EXPECT_TRUE(r.PtInRect({0, 0}));
    EXPECT_FALSE(r.PtInRect({6, 0}));
}

TEST(Endian, LittleEndianFields) {
    BYTE b[8];
    PutLE32(b, 0x31415926);
    EXPECT_EQ(b[0], 0x26);
    EXPECT_EQ(b[3], 0x31);
    EXPECT_EQ(GetLE32(b), 0x31415926u);
    PutLE16(b, 0xBEEF);
    EXPECT_EQ(GetLE16(b), 0xBEEF);
    PutLEDouble(b, 1.5);
    // 1.5 is 0x3FF8000000000000, and its highest byte comes last.
    EXPECT_EQ(b[7], 0x3F);
    EXPECT_EQ(b[6], 0xF8);
    EXPECT_EQ(GetLEDouble(b), 1.5);
}
