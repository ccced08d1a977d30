/*
 * Tests loading PPM and BMP files into a pixel map and reading the pixels back. Small files are
 * written to a temporary directory with bytes chosen so that each expected colour can be traced to
 * its place in the file. Whatever the source format, pixels are numbered row by row from the top
 * left and packed with red in the lowest byte. Failed loads are checked by their exact message and
 * by the map being left empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/graphics/dib.h"
#include "foundation/graphics/dxerror.h"
#include "foundation/graphics/pixmap.h"
#include "platform/endian.h"
#include "tests/support/tempdir.h"

namespace {

// Returns the message of a failed load, or an empty string if the load succeeded. Exceptions of
// other types are not caught and fail the test.
std::string LoadError(CPixMap& map, const std::string& name) {
    try {
        map.Load(name.c_str());
    } catch (const CDirectXException& e) {
        return e.message;
    }
    return "";
}

TEST(PixMap, BinaryPpmWithCommentsReadsItsSizeFromTheThirdLine) {
    testing_support::TempDir dir;
    std::string bytes = "P6\n# made by hand\n# second comment\n3 2\n255\n";
    for (int i = 0; i < 18; ++i)
        bytes += char(i * 10);
    const std::string path = dir.Write("tile.ppm", bytes);
    CPixMap map(path.c_str());
    EXPECT_EQ(map.FileType(), CPixMap::typePPM);
    EXPECT_EQ(map.BitsPerPixel(), 24);
    EXPECT_EQ(map.Width(), 3);
    EXPECT_EQ(map.Height(), 2);
    BYTE r = 1, g = 1, b = 1, a = 1;
    // Byte i of the pixels is i * 10, so pixel 4, the middle of the second row, takes bytes 12 to
    // 14: 120, 130, 140.
    map.GetPixelRGBA(4, r, g, b, a);
    EXPECT_EQ(r, 120);
    EXPECT_EQ(g, 130);
    EXPECT_EQ(b, 140);
    EXPECT_EQ(a, 255) << "a 24-bit image is opaque";
    EXPECT_EQ(map.GetPixelRGB(1), 30u | 40u << 8 | 50u << 16);
    EXPECT_EQ(map.GetPixelRGBA(5), 150u | 160u << 8 | 170u << 16 | 255u << 24);
    // Past the end the outputs stay as they were.
    r = g = b = 9;
    map.GetPixelRGB(6, r, g, b);
    EXPECT_EQ(r, 9);
    // The largest 32-bit index: multiplied by three bytes a pixel in 32 bits it would wrap round,
    // so the index itself has to be held against the pixel count.
    map.GetPixelRGB(0xFFFFFFFF, r, g, b);
    EXPECT_EQ(b, 9);
}

TEST(PixMap, TextPpm) {
    testing_support::TempDir dir;
    const std::string path = dir.Write("a.ppm", std::string("P3\n2 1\n255\n1 2 3\n250 0 7\n"));
    CPixMap map;
    map.Load(path.c_str());
    EXPECT_EQ(map.Pixels(), (std::vector<BYTE>{1, 2, 3, 250, 0, 7}));
}

TEST(PixMap, NamesChooseTheReaderCaseSensitively) {
    testing_support::TempDir dir;
    // The contents are a valid image, so only the upper-case ending can be the reason for the
    // refusal. x.tga is not even written, yet the error is about the type: the name is judged
    // before the file is opened.
    const std::string good = dir.Write("x.PPM", std::string("P6\n1 1\n255\nabc"));
    CPixMap map;
    EXPECT_EQ(LoadError(map, good), "Unknown file type in CPixMap::Load.\n");
    EXPECT_EQ(LoadError(map, dir / "x.tga"), "Unknown file type in CPixMap::Load.\n");
    EXPECT_EQ(map.FileType(), CPixMap::typeNone);
    EXPECT_NE(LoadError(map, dir / "x.pcx"), "");
}

TEST(PixMap, MissingOrLyingFilesAreErrorsAndLeaveNoImage) {
    testing_support::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry breaks one thing. The huge size promises 16384 * 16384 * 3 bytes and supplies
    // three; the sixteen-bit entry has all six bytes its pixel would need, so its maximum of 65535
    // is what is refused.
    const Case cases[] = {
        {"empty", ""},
        {"other magic", "P5\n1 1\n255\n\x01"},
        {"no size line", "P6\n# only a comment\n"},
        {"no size", "P6\nabc\n255\n"},
        {"zero width", "P6\n0 1\n255\n"},
        {"negative height", "P6\n1 -1\n255\n"},
        {"huge size", "P6\n16384 16384\n255\nabc"},
        {"too big", "P6\n16385 1\n255\n"},
        {"no maximum", "P6\n1 1\n"},
        {"sixteen-bit samples", "P6\n1 1\n65535\nabcdef"},
        {"pixels cut short", "P6\n2 1\n255\nabcde"},
        {"text value too large", "P3\n1 1\n255\n1 2 256\n"},
        {"text values missing", "P3\n1 1\n255\n1 2\n"},
        {"text garbage", "P3\n1 1\n255\n1 x 3\n"},
    };
    const std::string okay = dir.Write("ok.ppm", std::string("P6\n1 1\n255\nabc"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write("bad.ppm", c.bytes);
        // The map holds a good image first, so the checks below show that a failed load discards
        // it.
        CPixMap map(okay.c_str());
        ASSERT_EQ(map.Width(), 1);
        EXPECT_EQ(LoadError(map, path), "Bad PPM file in CPixMap::Load.\n");
        EXPECT_EQ(map.Width(), 0);
        EXPECT_TRUE(map.Pixels().empty());
        EXPECT_EQ(map.FileType(), CPixMap::typeNone);
    }
    CPixMap map;
    EXPECT_EQ(LoadError(map, dir / "missing.ppm"),
              "Unable to open the image file in CPixMap::Load.\n");
    EXPECT_EQ(LoadError(map, dir / "missing.bmp"),
              "Unable to open the image file in CPixMap::Load.\n");
    dir.Write("bad.bmp", std::string("BM but not really"));
    EXPECT_EQ(LoadError(map, dir / "bad.bmp"),
              "Bad BMP file in CPixMap::Load: Invalid bitmap file.\n");
}

// Builds a bitmap file in memory. Rows are given bottom row first, padded to multiples of 4 bytes,
// and missing bytes at the end become zeros. The colour table is written over the bytes from
// offset 54, behind the 14-byte file header and the 40-byte info header.
std::vector<BYTE> BmpFile(LONG w, LONG h, WORD bits, const std::vector<BYTE>& rows,
                          const std::vector<BYTE>& table = {}) {
    CDib dib(w, h, bits);
    std::vector<BYTE> copy = rows;
    copy.resize(dib.ImageSize());
    dib.AttachBits(copy.data());
    CMemFile f;
    dib.Write(f);
    std::vector<BYTE> d = f.Data();
    std::copy(table.begin(), table.end(), d.begin() + 54);
    return d;
}

TEST(PixMap, BitmapsReadTopRowFirstWithRedFirst) {
    testing_support::TempDir dir;
    // 2 x 2, 24-bit: the bottom row comes first in the file, blue first in each pixel.
    const std::vector<BYTE> rows = {1, 2, 3, 4, 5, 6, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0};
    dir.Write("a.bmp", BmpFile(2, 2, 24, rows));
    CPixMap map((dir / "a.bmp").c_str());
    EXPECT_EQ(map.FileType(), CPixMap::typeBMP);
    // Pixel 0 is the first pixel of the file's second row, 10, 20, 30 as blue, green, red. Pixel 3
    // is the last of its first row, 4, 5, 6.
    EXPECT_EQ(map.GetPixelRGB(0), 30u | 20u << 8 | 10u << 16);
    EXPECT_EQ(map.GetPixelRGB(3), 6u | 5u << 8 | 4u << 16);

    // 8-bit through the colour table.
    std::vector<BYTE> table(1024, 0);
    // Table entries are four bytes in the order blue, green, red, reserved, so the red of entry 1
    // is at 4 + 2 = 6.
    table[4 * 1 + 2] = 200; // colour 1 red
    table[4 * 2 + 0] = 100; // colour 2 blue
    dir.Write("p.dib", BmpFile(2, 1, 8, {1, 2, 0, 0}, table));
    CPixMap indexed((dir / "p.dib").c_str());
    EXPECT_EQ(indexed.GetPixelRGB(0), 200u);
    EXPECT_EQ(indexed.GetPixelRGB(1), 100u << 16);

    // 16-bit: unscaled fields, low five bits first.
    const WORD v = WORD(0x1F << 11 | 0x2A << 5 | 3);
    dir.Write("s.bmp", BmpFile(1, 1, 16, {BYTE(v), BYTE(v >> 8)}));
    CPixMap wide((dir / "s.bmp").c_str());
    // The low field, 3, becomes red, the middle six bits green and the top five blue. 0x1F stays
    // 31 and is not stretched to 255.
    EXPECT_EQ(wide.GetPixelRGB(0), 3u | 0x2Au << 8 | 0x1Fu << 16);

    // 32-bit keeps alpha.
    dir.Write("t.bmp", BmpFile(1, 1, 32, {1, 2, 3, 77}));
    CPixMap alpha((dir / "t.bmp").c_str());
    EXPECT_EQ(alpha.GetPixelRGBA(0), 3u | 2u << 8 | 1u << 16 | 77u << 24);
}

} // namespace
