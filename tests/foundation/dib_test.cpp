/*
 * Checks how CDib writes and reads bitmap files, mostly in memory. Write puts out a 14-byte file
 * header, a 40-byte header, the colour table if there is one, and the rows; Read takes the same
 * layout apart. Failures return false and show a message box, which the fixture's hook collects in
 * a list instead of opening. EightBitFile makes the small valid file that the reading tests load
 * as it is or damage one field at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/graphics/dib.h"
#include "platform/endian.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"

namespace {

class Dib : public ::testing::Test {
protected:
    void SetUp() override {
        // Answering IDOK at once keeps a test from waiting on a real box. The lambda writes to
        // this fixture's list, so TearDown has to remove it.
        platform::SetMessageBoxHook([this](const char* text, const char*, UINT) {
            shown.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { platform::SetMessageBoxHook(nullptr); }
    std::vector<std::string> shown;
};

// A 3 x 2 8-bit bitmap file with a four-colour table.
std::vector<BYTE> EightBitFile() {
    CDib dib(3, 2, 8);
    EXPECT_EQ(dib.ColourCount(), 256u);
    // Rows are padded to 4 bytes: the last 0 of each group of four is padding, not a pixel. The
    // vector stays alive until Write is done with it.
    std::vector<BYTE> bits = {0, 1, 2, 0, 3, 2, 1, 0};
    dib.AttachBits(bits.data());
    CMemFile f;
    EXPECT_TRUE(dib.Write(f));
    std::vector<BYTE> data = f.Data();
    // Keep four colours: colours used 4, table 16 bytes.
    PutLE32(&data[14 + 32], 4);
    // Drops table entries 4 to 255, 1008 bytes, so the bits now start at 54 + 16 = 70 and the file
    // shrinks from 1086 to 78 bytes. The offset and the size in the header must follow, and the
    // size can be written only after the erase.
    data.erase(data.begin() + 54 + 16, data.begin() + 54 + 1024);
    PutLE32(&data[10], 54 + 16);
    PutLE32(&data[2], DWORD(data.size()));
    // Entries are stored as blue, green, red and a spare byte, so these four are black, red, green
    // and blue.
    const BYTE colours[16] = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    std::copy(colours, colours + 16, data.begin() + 54);
    return data;
}

TEST_F(Dib, SizesOfTwentyFourBitImages) {
    const CDib screen(640, 480, 24);
    EXPECT_EQ(screen.ImageSize(), 921600u);
    EXPECT_EQ(screen.ColourCount(), 0u);
    // Each row is rounded up to a multiple of 4 bytes: one 24-bit pixel takes 3 and becomes 4,
    // three 8-bit pixels become 4 for each of 5 rows, and 33 single bits need 5 bytes and become
    // 8.
    EXPECT_EQ(CDib(1, 1, 24).ImageSize(), 4u);
    EXPECT_EQ(CDib(3, 5, 8).ImageSize(), 20u);
    EXPECT_EQ(CDib(33, 1, 1).ImageSize(), 8u);
}

TEST_F(Dib, WritesAFileHeaderTheHeaderAndTheBits) {
    CDib dib(640, 480, 24);
    std::vector<BYTE> bits(dib.ImageSize());
    // Varying bytes, so that shifted or swapped rows would show in the comparison; a constant fill
    // would hide them.
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = BYTE(i * 13);
    dib.AttachBits(bits.data());
    CMemFile f;
    ASSERT_TRUE(dib.Write(f));
    const std::vector<BYTE>& d = f.Data();
    // 54 bytes of headers and 640 * 3 * 480 = 921600 bytes of rows. A 24-bit image has no table,
    // so the rows start right at 54.
    ASSERT_EQ(d.size(), 921654u);
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(GetLE32(&d[2]), 921654u);
    EXPECT_EQ(GetLE32(&d[6]), 0u);
    EXPECT_EQ(GetLE32(&d[10]), 54u);
    EXPECT_EQ(GetLE32(&d[14]), 40u);
    EXPECT_EQ(GetLE32(&d[18]), 640u);
    EXPECT_EQ(GetLE32(&d[22]), 480u);
    EXPECT_EQ(GetLE16(&d[26]), 1);
    EXPECT_EQ(GetLE16(&d[28]), 24);
    // The remaining header fields, from the compression on, are written as 0. That includes the
    // image size at 34, which may be 0 in an uncompressed bitmap.
    for (size_t at : {size_t(30), size_t(34), size_t(38), size_t(42), size_t(46), size_t(50)})
        EXPECT_EQ(GetLE32(&d[at]), 0u) << at;
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), d.begin() + 54));
    EXPECT_TRUE(shown.empty());
}

TEST_F(Dib, AnEightBitImageCarriesItsColourTable) {
    CDib dib(2, 2, 8);
    std::vector<BYTE> bits(dib.ImageSize(), 7);
    dib.AttachBits(bits.data());
    CMemFile f;
    ASSERT_TRUE(dib.Write(f));
    // The table has 256 entries of 4 bytes = 1024, and the two rows of 2 pixels are padded to 4
    // bytes each.
    EXPECT_EQ(f.Data().size(), 54u + 1024 + 8);
    EXPECT_EQ(GetLE32(&f.Data()[10]), 54u + 1024);
}

TEST_F(Dib, ReadsBackWhatItWrote) {
    const std::vector<BYTE> file = EightBitFile();
    CMemFile f(file);
    CDib dib;
    ASSERT_TRUE(dib.Read(f));
    EXPECT_EQ(dib.Width(), 3);
    EXPECT_EQ(dib.Height(), 2);
    EXPECT_EQ(dib.BitCount(), 8);
    // The count comes from the file, not from the depth: four colours stay four and are not filled
    // up to 256. The rewritten file could not match the original otherwise.
    EXPECT_EQ(dib.ColourCount(), 4u);
    EXPECT_EQ(dib.ImageSize(), 8u);
    ASSERT_EQ(dib.Palette().size(), 4u);
    EXPECT_EQ(dib.Palette()[1].peRed, 255);
    EXPECT_EQ(dib.Palette()[1].peGreen, 0);
    EXPECT_EQ(dib.Palette()[2].peGreen, 255);
    EXPECT_EQ(dib.Palette()[3].peBlue, 255);
    // Byte 4 is the first pixel of the second stored row, after three pixels and one byte of
    // padding.
    EXPECT_EQ(dib.Bits()[4], 3);
    CMemFile again;
    ASSERT_TRUE(dib.Write(again));
    EXPECT_EQ(again.Data(), file);
}

TEST_F(Dib, BadFilesAreErrorsAndLeaveNoImage) {
    const std::vector<BYTE> good = EightBitFile();
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        const char* message;
    };
    // Each helper copies the good file and overwrites one field at a byte offset, so that a case
    // fails for that one reason. The offsets used are 0 signature, 10 start of the bits, 14 header
    // size, 18 width, 22 height, 28 depth, 30 compression, 34 image size and 46 colours used.
    auto with = [&good](size_t at, DWORD value) {
        std::vector<BYTE> d = good;
        PutLE32(&d[at], value);
        return d;
    };
    auto with16 = [&good](size_t at, WORD value) {
        std::vector<BYTE> d = good;
        PutLE16(&d[at], value);
        return d;
    };
    // Fields that contradict each other give "Invalid bitmap file", while sizes that are possible
    // but run past the data give "Read error 1". A height of 0x7FFFFFFF at 4 bytes a row no longer
    // fits 32 bits and is invalid; 0x1000000 rows make 64 MB, which fits but isn't in the file.
    // Five colours fail because the 16 bytes between 54 and 70 hold four. The comparison is exact,
    // so the small "r" for a short file header counts.
    const Case cases[] = {
        {"empty", {}, "read error 1"},
        {"short file header", std::vector<BYTE>(good.begin(), good.begin() + 13), "read error 1"},
        {"not BM", with16(0, 0x4D42 + 1), "Invalid bitmap file"},
        {"PNG",
         {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H'},
         "Invalid bitmap file"},
        {"bits offset inside the file header", with(10, 20), "Invalid bitmap file"},
        {"bits offset past the end", with(10, 5000), "Read error 1"},
        {"header size beyond the table", with(14, 200), "Invalid bitmap file"},
        {"zero width", with(18, 0), "Invalid bitmap file"},
        {"negative width", with(18, 0xFFFFFFFF), "Invalid bitmap file"},
        {"zero height", with(22, 0), "Invalid bitmap file"},
        {"odd depth", with16(28, 7), "Invalid bitmap file"},
        {"more colours than the table holds", with(46, 5), "Invalid bitmap file"},
        {"image size smaller than the rows", with(34, 4), "Invalid bitmap file"},
        {"image size past the end", with(34, 100000), "Read error 1"},
        {"rows beyond four gigabytes", with(22, 0x7FFFFFFF), "Invalid bitmap file"},
        {"rows past the end", with(22, 0x1000000), "Read error 1"},
        {"compressed without a size", with(30, 1), "Invalid bitmap file"},
        {"bits cut short", std::vector<BYTE>(good.begin(), good.end() - 1), "Read error 1"},
        {"table cut short", std::vector<BYTE>(good.begin(), good.begin() + 60), "Read error 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the size check below means exactly one box per bad file,
        // not a running total.
        shown.clear();
        CMemFile f(c.data);
        CDib dib;
        EXPECT_FALSE(dib.Read(f));
        EXPECT_TRUE(dib.IsEmpty());
        EXPECT_EQ(dib.Bits(), nullptr);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.message);
    }
}

TEST_F(Dib, TopDownRowsAndReadErrorsOfTheFile) {
    std::vector<BYTE> file = EightBitFile();
    // A negative height marks rows stored from the top down. Height keeps the sign, while the
    // image size is worked out from 2 rows and stays 8.
    PutLE32(&file[22], DWORD(-2));
    CMemFile f(file);
    CDib dib;
    ASSERT_TRUE(dib.Read(f));
    EXPECT_EQ(dib.Height(), -2);
    EXPECT_EQ(dib.ImageSize(), 8u);

    // A file whose reads fail.
    CFile closed;
    // The file was never opened, so even the first read fails, as an error of the file and not as
    // one that is merely too short. That gives the message with the capital "R".
    CDib other;
    EXPECT_FALSE(other.Read(closed));
    EXPECT_EQ(shown.back(), "Read error 1");
}

TEST_F(Dib, AWriteThatFailsSaysSo) {
    testing_support::TempDir dir;
    const std::string path = dir.Write("ro.bmp", std::string("x"));
    // Opened for reading only, so the image is complete and it is the file that refuses the write.
    CFile readOnly(path.c_str(), CFile::modeRead);
    CDib dib(1, 1, 24);
    std::vector<BYTE> bits(4);
    dib.AttachBits(bits.data());
    EXPECT_FALSE(dib.Write(readOnly));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "write error");

    // The reverse case: the memory file would take the data, but no bits were attached. Write must
    // report that like any other failure.
    CDib noBits(1, 1, 24);
    CMemFile f;
    EXPECT_FALSE(noBits.Write(f));
    EXPECT_EQ(shown.back(), "write error");
}

} // namespace
