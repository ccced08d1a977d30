/*
 * Checks that a wave header is read by walking its chunks, and that the result fits the bytes that
 * are really there. Test files are built in memory, some are then altered at fixed offsets, and
 * Parse hands them to the reader. Sizes and derived fields in the header are corrected where
 * possible, while an unusable format is refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/sound/wave.h"
#include "tests/support/wave.h"

using testing_support::FormatBody;
using testing_support::MakeWave;
using testing_support::Pcm16;
using testing_support::RiffWave;

namespace {

bool Parse(const std::vector<BYTE>& bytes, WaveInfo* info) {
    CMemFile file(bytes);
    return ReadWaveHeader(file, info);
}

TEST(WaveHeader, CanonicalFile) {
    WaveInfo info;
    ASSERT_TRUE(Parse(MakeWave(2, 22050, 16, std::vector<BYTE>(400)), &info));
    EXPECT_EQ(info.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(info.format.nChannels, 2);
    EXPECT_EQ(info.format.nSamplesPerSec, 22050u);
    // A frame is 2 channels of 2 bytes, so 22050 frames take 88200 bytes a second.
    EXPECT_EQ(info.format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(info.format.nBlockAlign, 4);
    EXPECT_EQ(info.format.wBitsPerSample, 16);
    // 12 bytes of file header, 8 + 16 for the format chunk and 8 for the data chunk's header make
    // 44.
    EXPECT_EQ(info.dataOffset, 44u);
    EXPECT_EQ(info.dataSize, 400u);
}

TEST(WaveHeader, ChunksAreWalkedInAnyOrderWithPadding) {
    struct Case {
        std::vector<testing_support::WaveChunk> chunks;
        DWORD offset, size;
    };
    const auto fmt = FormatBody(1, 1, 11025, 8);
    const std::vector<BYTE> data(9, 0x80);
    // An extra chunk moves the data by 8 bytes of header plus its body, rounded up to an even
    // size. LIST gives 44 + 18 = 62, the 5-byte chunk 44 + 14 = 58 and the 1-byte one 44 + 10 =
    // 54. With the data first, the offset is 12 + 8 = 20.
    const Case cases[] = {
        {{{"fmt ", fmt}, {"data", data}}, 44, 9},
        {{{"fmt ", fmt}, {"LIST", std::vector<BYTE>(10)}, {"data", data}}, 62, 9},
        {{{"fmt ", fmt}, {"odd ", std::vector<BYTE>(5)}, {"data", data}}, 58, 9},
        {{{"data", data}, {"fmt ", fmt}}, 20, 9},
        {{{"junk", std::vector<BYTE>(1)}, {"fmt ", fmt}, {"data", data}, {"LIST", {1, 2}}}, 54, 9},
    };
    for (const Case& c : cases) {
        WaveInfo info;
        ASSERT_TRUE(Parse(RiffWave(c.chunks), &info));
        EXPECT_EQ(info.dataOffset, c.offset);
        EXPECT_EQ(info.dataSize, c.size);
        EXPECT_EQ(info.format.nBlockAlign, 1);
    }
}

TEST(WaveHeader, DataIsCutToTheFileAndToWholeFrames) {
    std::vector<BYTE> wave = MakeWave(2, 22050, 16, std::vector<BYTE>(16));
    // Byte 40 holds the data chunk's size, which now claims far more than the 16 bytes present.
    PutLE32(&wave[40], 0x7FFFFFF0);
    WaveInfo info;
    ASSERT_TRUE(Parse(wave, &info));
    EXPECT_EQ(info.dataSize, 16u);
    wave.resize(wave.size() - 3); // 13 bytes left: three whole frames
    ASSERT_TRUE(Parse(wave, &info));
    EXPECT_EQ(info.dataSize, 12u);
    // The derived fields are recomputed from channels, bits and rate.
    std::vector<BYTE> odd = MakeWave(1, 8000, 16, std::vector<BYTE>(4));
    // Bytes 28 and 32 hold the byte rate and the frame size. The wrong values must give way to
    // 8000 * 2 = 16000 and 2.
    PutLE32(&odd[28], 12345);
    PutLE16(&odd[32], 7);
    ASSERT_TRUE(Parse(odd, &info));
    EXPECT_EQ(info.format.nBlockAlign, 2);
    EXPECT_EQ(info.format.nAvgBytesPerSec, 16000u);
}

TEST(WaveHeader, AnythingElseIsRefused) {
    const auto fmt = FormatBody(1, 1, 22050, 16);
    const auto data = Pcm16({1, 2});
    std::vector<BYTE> rifx = MakeWave(1, 22050, 16, data);
    rifx[3] = 'X';
    std::vector<BYTE> hugeChunk = RiffWave({{"fmt ", fmt}, {"data", data}});
    PutLE32(&hugeChunk[16], 0xFFFFFFF0); // the format chunk claims more than the file
    // In order: too short for a file header, a wrong signature, an oversized chunk, missing
    // chunks, and formats with a bad tag, channel count, sample width or rate.
    const std::vector<std::vector<BYTE>> bad = {
        {},
        std::vector<BYTE>(11, 'R'),
        rifx,
        hugeChunk,
        RiffWave({}),
        RiffWave({{"fmt ", fmt}}),
        RiffWave({{"data", data}}),
        RiffWave({{"fmt ", FormatBody(0xFFFE, 1, 22050, 16)}, {"data", data}}),
        RiffWave({{"fmt ", FormatBody(1, 0, 22050, 16)}, {"data", data}}),
        RiffWave({{"fmt ", FormatBody(1, 2, 22050, 12)}, {"data", data}}),
        RiffWave({{"fmt ", FormatBody(1, 1, 0, 16)}, {"data", data}}),
        RiffWave({{"fmt ", FormatBody(1, 1, 100001, 16)}, {"data", data}}),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        WaveInfo info;
        EXPECT_FALSE(Parse(bad[i], &info)) << i;
    }
}

} // namespace
