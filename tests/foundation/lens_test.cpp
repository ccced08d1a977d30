/*
 * Checks the magnifying table that CLensTable builds from a radius and a depth, its use on a
 * 16-bit pixel buffer, and its file form. Entry (i, j) holds the source offset for the pixel that
 * far from the centre, and Apply fills each pixel it changes from the position its entry names,
 * within the clip rectangle.
 */
#include "foundation/graphics/lens.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/tempdir.h"

TEST(Lens, TableOfRadiusTwentyDepthSixteen) {
    CLensTable lens(20, 16);
    ASSERT_EQ(lens.Size(), 19);
    EXPECT_EQ(lens.At(0, 0).sx, 0);
    EXPECT_EQ(lens.At(0, 0).sy, 0);
    // f(1) is about 0.206: the pixels next to the centre show the centre.
    EXPECT_EQ(lens.At(1, 0).sx, 0);
    EXPECT_EQ(lens.At(0, 1).sy, 0);
    // f(10) = 10 / (20 sin(atan(10 / 4))) = 0.539.
    EXPECT_EQ(lens.At(10, 0).sx, 5);
    // Outside the disc there is no displacement.
    EXPECT_EQ(lens.At(18, 18).sx, 18);
    // 18 * 18 + 18 * 18 = 648 exceeds 20 * 20 = 400, so this corner maps to itself.
    EXPECT_EQ(lens.At(18, 18).sy, 18);
    for (int i = 0; i < 19; ++i)
        for (int j = 0; j < 19; ++j) {
            ASSERT_LE(lens.At(i, j).sx, i);
            ASSERT_LE(lens.At(i, j).sy, j);
        }
}

TEST(Lens, ApplyStaysInsideTheClipRectangle) {
    const int w = 64, h = 64;
    std::vector<WORD> before(w * h);
    // Each of the 4096 values is unique, so a pixel tells which position it was copied from.
    for (int i = 0; i < w * h; ++i)
        before[i] = static_cast<WORD>(i);
    std::vector<WORD> pixels = before;
    const RECT clip{10, 10, 50, 50};
    const int cx = 14, cy = 30;
    CLensTable(20, 16).Apply(pixels.data(), w, clip, cx, cy);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) {
                ASSERT_EQ(pixels[y * w + x], before[y * w + x]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(pixels[cy * w + cx], before[cy * w + cx]);
    EXPECT_EQ(pixels[cy * w + cx + 1], before[cy * w + cx]);
    EXPECT_EQ(pixels[(cy + 1) * w + cx], before[cy * w + cx]);

    // Centre outside the clip: (13, 30) would come from (9, 30), outside, so it stays.
    std::vector<WORD> edge = before;
    CLensTable(20, 16).Apply(edge.data(), w, clip, 5, 30);
    EXPECT_EQ(edge[30 * w + 13], before[30 * w + 13]);
    // f(14) = 14 / (20 sin(atan(14 / 4))) = 0.728, so sx is 10 and the source (15, 30) lies inside
    // the clip.
    EXPECT_EQ(edge[30 * w + 19], before[30 * w + 5 + CLensTable(20, 16).At(14, 0).sx]);

    // Depth 0 gives an empty table, with which Apply changes nothing.
    CLensTable flat(20, 0);
    EXPECT_EQ(flat.Size(), 0);
    std::vector<WORD> copy = before;
    flat.Apply(copy.data(), w, clip, cx, cy);
    EXPECT_EQ(copy, before);
}

TEST(Lens, FileRoundTripAndBadFiles) {
    CLensTable lens(20, 16);
    CMemFile f;
    lens.Save(f);
    // Twelve header bytes and four per entry: 12 + 361 * 4 = 1456.
    EXPECT_EQ(f.GetLength(), 12u + 19 * 19 * 4);
    CLensTable back(5, 1);
    // Save leaves the position at the end, so Load needs the rewind.
    f.SeekToBegin();
    back.Load(f);
    ASSERT_EQ(back.Size(), 19);
    EXPECT_EQ(back.Radius(), 20);
    EXPECT_EQ(back.Depth(), 16);
    for (int i = 0; i < 19; ++i) {
        for (int j = 0; j < 19; ++j) {
            ASSERT_EQ(back.At(i, j).sx, lens.At(i, j).sx);
        }
    }

    std::vector<BYTE> bytes = f.Data();
    bytes.resize(bytes.size() - 1);
    CMemFile shortFile(bytes);
    EXPECT_THROW(back.Load(shortFile), CFileException);
    EXPECT_EQ(back.Size(), 19); // unchanged
    // A fresh copy restores the full length, so only the altered header bytes can cause the
    // refusal.
    bytes = f.Data();
    bytes[4] = 0xFF;
    bytes[5] = 0xFF;
    CMemFile huge(bytes);
    EXPECT_THROW(back.Load(huge), CFileException);

    testing_support::TempDir dir;
    const std::string name = dir / "lens.dat";
    lens.Save(name.c_str());
    CLensTable fromDisk(1, 1);
    fromDisk.Load(name.c_str());
    EXPECT_EQ(fromDisk.Size(), 19);
    EXPECT_THROW(fromDisk.Load((dir / "none").c_str()), CFileException);
}
