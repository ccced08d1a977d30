/*
 * Checks the sprite compiler stage by stage, then as a whole. Images are built in memory or parsed
 * from literal bytes, turned into indexed frames plus a palette, and encoded into frame data,
 * sprite sets and bitmaps. Small cases compare exact bytes, while random frames go through the
 * game's own frame check. The last test runs the built program through a shell and loads its
 * output with the game's classes, so writer and reader must agree on the layout. The stage
 * functions return false and fill an error string, and the tests match only a fragment of that
 * text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/spriteframe.h"
#include "platform/endian.h"
#include "tests/support/tempdir.h"
#include "tools/spritec/imageframes.h"
#include "tools/spritec/netpbm.h"
#include "tools/spritec/spritewriter.h"

// The built sprite compiler (spritecpath.cpp).
const char* SpritecProgram();

namespace {

using namespace spritec;
using testing_support::TempDir;

std::vector<BYTE> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

Image Parse(const std::vector<BYTE>& bytes) {
    // EXPECT is used here because the fatal ASSERT macros need a function returning void. After a
    // failed parse the caller still gets an image and its own checks run.
    Image image;
    std::string error;
    EXPECT_TRUE(ParseImage(bytes, &image, &error)) << error;
    return image;
}

// Images

TEST(Netpbm, ReadsGreyColourAndAlphaImages) {
    // Comments may stand between header fields. Samples stay as stored: with maxval 15, the bytes
    // 3 and 15 are not stretched to 0..255, which matters for grey images whose samples are
    // palette indices.
    const Image pgm =
        Parse(Bytes(std::string("P5 # comment\n2 1\n# more\n15\n") + '\x03' + '\x0F'));
    EXPECT_EQ(pgm.channels, 1);
    EXPECT_EQ(pgm.maxval, 15);
    EXPECT_EQ(pgm.samples, (std::vector<BYTE>{3, 15}));

    const Image ppm = Parse(Bytes(std::string("P6\n1 2\n255\n") + "abcdef"));
    EXPECT_EQ(ppm.channels, 3);
    // Column 0, row 1, channel 2 is sample (1 * 1 + 0) * 3 + 2 = 5, the sixth byte, 'f'.
    EXPECT_EQ(ppm.At(0, 1)[2], 'f');

    Image rgba;
    rgba.width = 2;
    rgba.height = 2;
    rgba.channels = 4;
    rgba.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Image back = Parse(FormatImage(rgba));
    EXPECT_EQ(back.channels, 4);
    EXPECT_EQ(back.samples, rgba.samples);
    // Two channels are grey plus alpha, so the 2 x 2 image needs 2 * 2 * 2 = 8 samples. The resize
    // keeps the sample count in step with the header.
    rgba.channels = 2;
    rgba.samples.resize(8);
    EXPECT_EQ(Parse(FormatImage(rgba)).channels, 2);
}

TEST(Netpbm, RefusesWhatItCantRead) {
    // Each input is meant to trip one check, and reason is a fragment of the message expected from
    // it. For example, the short P6 image needs 2 * 2 * 3 = 12 sample bytes and has 3. The PAM
    // depth case has bytes enough, but RGB_ALPHA needs four channels, not 3.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text PPM", "P3\n1 1\n255\n0 0 0\n", "only binary"},
        {"not an image", "GIF89a", "not a PGM"},
        {"16-bit samples", "P5\n1 1\n65535\n\x01\x02", "8-bit samples"},
        {"short", "P6\n2 2\n255\nabc", "ends before"},
        {"sample above maxval", "P5\n1 1\n7\n\x09", "above maxval"},
        {"PAM depth",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nabcd", "DEPTH"},
        {"PAM type",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\na",
         "TUPLTYPE"},
    };
    for (const auto& c : cases) {
        Image image;
        std::string error;
        EXPECT_FALSE(ParseImage(Bytes(c.bytes), &image, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// Frames from images

Image Rgb(int w, int h, std::vector<BYTE> samples, int channels = 3) {
    // This function hides the type spritec::Rgb inside the unnamed namespace, so the tests must
    // write the type's name in full. The caller must pass w * h * channels samples, since nothing
    // here checks it.
    Image i;
    i.width = w;
    i.height = h;
    i.channels = channels;
    i.samples = std::move(samples);
    return i;
}

TEST(ImageFrames, ColoursBecomeAPaletteInTheOrderTheyAppear) {
    // Magenta is the key; the second image repeats a colour and adds one.
    const Image a = Rgb(3, 1, {10, 20, 30, 255, 0, 255, 40, 50, 60});
    const Image b = Rgb(2, 1, {40, 50, 60, 70, 80, 90});
    FrameOptions options;
    options.useKeyColour = true;
    options.keyColour = {255, 0, 255};
    std::vector<Frame> frames;
    Palette palette;
    int colours = 0;
    std::string error;
    ASSERT_TRUE(
        FramesFromImages({a, b}, SetKind::Sprite256, options, &frames, &palette, &colours, &error))
        << error;
    // The key colour takes no entry. The first image gives entries 0 and 1, and the second reuses
    // 1 and adds 2, so the palette is shared by the whole set and holds 3 colours.
    EXPECT_EQ(colours, 3);
    EXPECT_EQ(palette[0], (spritec::Rgb{10, 20, 30}));
    EXPECT_EQ(palette[2], (spritec::Rgb{70, 80, 90}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].OpacityAt(1, 0), Clear);
    EXPECT_EQ(frames[0].IndexAt(2, 0), 1);
    EXPECT_EQ(frames[1].IndexAt(0, 0), 1);
    EXPECT_EQ(frames[1].OpacityAt(1, 0), Solid);

    // With a palette given, each colour takes the nearest entry.
    Palette given{};
    // The other entries are filled with dark red because a zeroed palette is black throughout, and
    // entry 7 would then tie with them. (5, 5, 5) is closest to entry 7, and (240, 255, 255) to
    // entry 9.
    given[7] = {0, 0, 0};
    given[9] = {250, 250, 250};
    for (int i = 0; i < 256; ++i)
        if (i != 7 && i != 9)
            given[size_t(i)] = {128, 0, 0};
    options.palette = &given;
    ASSERT_TRUE(FramesFromImages({Rgb(2, 1, {5, 5, 5, 240, 255, 255})}, SetKind::Sprite256, options,
                                 &frames, &palette, &colours, &error));
    EXPECT_EQ(frames[0].IndexAt(0, 0), 7);
    EXPECT_EQ(frames[0].IndexAt(1, 0), 9);
    // A given palette counts as all 256 entries, not just the two that were matched.
    EXPECT_EQ(colours, 256);
}

TEST(ImageFrames, AlphaGivesTheOpacityOfWordFrames) {
    // The alphas are 255, 128, 1, 0 and 8. On a scale of 16 levels, 128 becomes 8, while 1 would
    // come to almost nothing and is lifted to 1, so that only alpha 0 is clear.
    const Image a = Rgb(5, 1, {1, 1, 1, 255, 1, 1, 1, 128, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 8}, 4);
    std::vector<Frame> frames;
    Palette palette;
    int colours = 0;
    std::string error;
    ASSERT_TRUE(FramesFromImages({a}, SetKind::A16, {}, &frames, &palette, &colours, &error));
    // This reference points into frames, so it must not be used after the next call, which refills
    // the vector.
    const Frame& f = frames[0];
    EXPECT_EQ(f.OpacityAt(0, 0), 16);
    EXPECT_EQ(f.OpacityAt(1, 0), 8);
    EXPECT_EQ(f.OpacityAt(2, 0), 1) << "any alpha is at least the faintest level";
    EXPECT_EQ(f.OpacityAt(3, 0), Clear);
    EXPECT_EQ(f.OpacityAt(4, 0), 1);
    // In 8-bit sets any alpha is solid.
    ASSERT_TRUE(FramesFromImages({a}, SetKind::Sprite256, {}, &frames, &palette, &colours, &error));
    EXPECT_EQ(frames[0].OpacityAt(1, 0), Solid);
}

TEST(ImageFrames, GreyImagesHoldIndicesAndSixteenColourSetsNeedThem) {
    Image g = Rgb(3, 1, {0, 5, 15}, 1);
    g.maxval = 15;
    FrameOptions options;
    // For grey images the key is an index, not a colour: the middle pixel, sample 5, becomes
    // clear, while index 0 stays solid.
    options.keyIndex = 5;
    std::vector<Frame> frames;
    Palette palette;
    int colours = 0;
    std::string error;
    ASSERT_TRUE(
        FramesFromImages({g}, SetKind::Sprite16, options, &frames, &palette, &colours, &error));
    EXPECT_EQ(frames[0].IndexAt(2, 0), 15);
    EXPECT_EQ(frames[0].OpacityAt(0, 0), Solid);
    EXPECT_EQ(frames[0].OpacityAt(1, 0), Clear);
    // Grey input carries indices without colours, so no palette entries are counted.
    EXPECT_EQ(colours, 0);

    Image big = Rgb(1, 1, {16}, 1);
    EXPECT_FALSE(
        FramesFromImages({big}, SetKind::Sprite16, {}, &frames, &palette, &colours, &error));
    EXPECT_NE(error.find("index 16"), std::string::npos) << error;
    EXPECT_FALSE(FramesFromImages({Rgb(1, 1, {1, 2, 3})}, SetKind::Sprite16, {}, &frames, &palette,
                                  &colours, &error));
    EXPECT_NE(error.find("grey"), std::string::npos) << error;

    // The low and high bytes of i go into red and green, so all 257 colours differ: 256 becomes
    // (0, 1, 0), not a repeat of (0, 0, 0). That is one more than a palette can hold.
    std::vector<BYTE> many;
    for (int i = 0; i < 257; ++i)
        many.insert(many.end(), {BYTE(i), BYTE(i >> 8), 0});
    EXPECT_FALSE(FramesFromImages({Rgb(257, 1, many)}, SetKind::Sprite256, {}, &frames, &palette,
                                  &colours, &error));
    EXPECT_NE(error.find("more than 256"), std::string::npos) << error;
}

TEST(ImageFrames, PaletteFilesAreRawEntriesOrImages) {
    TempDir dir;
    // A raw palette is 256 entries of 4 bytes, blue first and red third, hence 1024 bytes. Entry 2
    // starts at byte 8.
    std::vector<BYTE> raw(1024);
    raw[4 * 2 + 0] = 1; // blue of entry 2
    raw[4 * 2 + 2] = 3; // red
    Palette p;
    int colours = 0;
    std::string error;
    ASSERT_TRUE(ReadPalette(dir.Write("a.pal", raw), &p, &colours, &error)) << error;
    EXPECT_EQ(colours, 256);
    EXPECT_EQ(p[2], (spritec::Rgb{3, 0, 1}));
    ASSERT_TRUE(ReadPalette(dir.Write("b.ppm", FormatImage(Rgb(3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}))),
                            &p, &colours, &error))
        << error;
    EXPECT_EQ(colours, 3);
    EXPECT_EQ(p[1], (spritec::Rgb{4, 5, 6}));
    // All 300 pixels are black, yet the file is refused: a palette image gives one entry per
    // pixel, not one per distinct colour.
    EXPECT_FALSE(ReadPalette(dir.Write("c.ppm", FormatImage(Rgb(300, 1, std::vector<BYTE>(900)))),
                             &p, &colours, &error));
}

// Encoders

TEST(SpriteWriter, SmallFramesEncodeAsExpected) {
    // Row 0 empty, row 1: clear, two pixels, clear; row 2 empty.
    Frame f(4, 3);
    f.Set(1, 1, 7);
    // Index 0 is a drawn pixel here. Opacity decides what is clear, not the index.
    f.Set(2, 1, 0, 5);
    std::vector<BYTE> out;
    std::string error;
    ASSERT_TRUE(EncodeFrame(SetKind::Sprite256, f, &out, &error)) << error;
    // 0x41 skips one empty row, 0x81 one clear pixel, and 0x02 starts a run of two indices. The
    // clear pixel at the end of the row is written out too.
    EXPECT_EQ(out, (std::vector<BYTE>{0x41, 0x81, 0x02, 7, 0, 0x81, 0x41}));
    ASSERT_TRUE(EncodeFrame(SetKind::A16, f, &out, &error)) << error;
    // The same codes as little-endian words, with the flags in the top bits. A pixel word is
    // (opacity - 1) << 9 | index << 1: index 7 at opacity 16 gives 0x1E0E, and index 0 at opacity
    // 5 gives 0x0800.
    EXPECT_EQ(out, (std::vector<BYTE>{0x01, 0x40, 0x01, 0x80, 0x02, 0x00, 0x0E, 0x1E, 0x00, 0x08,
                                      0x01, 0x80, 0x01, 0x40}));
    // A 0 can be a low nibble inside a run, but never a high one: there the run ends and the
    // next begins with it.
    Frame g(5, 1);
    for (int x = 0; x < 5; ++x)
        g.Set(x, 0, BYTE(x == 2 ? 0 : x + 1));
    ASSERT_TRUE(EncodeFrame(SetKind::Sprite16, g, &out, &error)) << error;
    // The control code counts bytes, not pixels: three bytes hold 1, 2, 0, 4, 5, low nibble first.
    // The zero high nibble of 0x05 marks that no further pixel follows.
    EXPECT_EQ(out, (std::vector<BYTE>{0x03, 0x21, 0x40, 0x05}));
    Frame h(3, 1);
    h.Set(0, 0, 1);
    h.Set(1, 0, 0);
    h.Set(2, 0, 3);
    ASSERT_TRUE(EncodeFrame(SetKind::Sprite16, h, &out, &error)) << error;
    // The 0 would fall in the high nibble of the first byte, where it reads as the end of the run.
    // So 1 stands alone, and a second run packs 0 and 3 as 0x30.
    EXPECT_EQ(out, (std::vector<BYTE>{0x01, 0x01, 0x01, 0x30}));
    // Nor can a .16 frame hold index 16.
    g.Set(0, 0, 16);
    EXPECT_FALSE(EncodeFrame(SetKind::Sprite16, g, &out, &error));
}

TEST(SpriteWriter, RandomAndWideFramesPassTheGamesCheck) {
    // The fixed seed makes a failure repeatable. The index i in the message tells which frame
    // failed.
    std::mt19937 rng(21);
    const SetKind kinds[] = {SetKind::Sprite256, SetKind::Sprite16, SetKind::A16};
    for (int i = 0; i < 300; ++i) {
        const SetKind kind = kinds[i % 3];
        // Some frames wide enough for runs longer than one control code holds.
        const int w = i % 10 == 0 ? 20000 : 1 + int(rng() % 200);
        Frame f(w, 1 + int(rng() % 6));
        // Density 0 leaves the frame empty, 1 and 2 draw about a quarter and a half of the pixels,
        // and 3 draws them all, which gives runs as long as the row.
        const int density = int(rng() % 4);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if (density == 3 || int(rng() % 4) < density)
                    f.Set(x, y, BYTE(rng() % (kind == SetKind::Sprite16 ? 16 : 256)),
                          BYTE(1 + rng() % 16));
        std::vector<BYTE> out;
        std::string error;
        ASSERT_TRUE(EncodeFrame(kind, f, &out, &error)) << error;
        const SpriteCoding coding = kind == SetKind::A16        ? SpriteCoding::Word16
                                    : kind == SetKind::Sprite16 ? SpriteCoding::Nibble4
                                                                : SpriteCoding::Byte8;
        ASSERT_TRUE(CheckSpriteFrame(coding, out.data(), out.size(), DWORD(f.width),
                                     DWORD(f.height), &error))
            << i << ": " << error;
    }
}

TEST(SpriteWriter, SetsAndBitmapsHaveTheGamesLayout) {
    Palette pal{};
    pal[1] = {9, 8, 7};
    std::vector<BYTE> set;
    std::string error;
    Frame f(2, 1);
    f.Set(0, 0, 1);
    ASSERT_TRUE(BuildSpriteSet(SetKind::A16, {f, f}, &pal, &set, &error)) << error;
    // Palette entries are 4 bytes with blue first, so entry 1 has its blue at byte 4 and its red
    // at byte 6.
    EXPECT_EQ(set[4], 7);
    EXPECT_EQ(set[6], 9);
    // Width and height follow the 1024 palette bytes. The last word of the set is the frame count,
    // here 2, with the top bit set in this set that carries a palette. Without one, the set below
    // starts with the width at byte 0 and ends in a plain 1.
    EXPECT_EQ(GetLE32(&set[1024]), 2u);
    EXPECT_EQ(GetLE32(&set[1028]), 1u);
    EXPECT_EQ(GetLE32(&set[set.size() - 4]), 0x80000002u);
    // .16 sets never carry a palette.
    ASSERT_TRUE(BuildSpriteSet(SetKind::Sprite16, {f}, &pal, &set, &error));
    EXPECT_EQ(GetLE32(&set[0]), 2u);
    EXPECT_EQ(GetLE32(&set[set.size() - 4]), 1u);

    std::vector<BYTE> bmp;
    ASSERT_TRUE(BuildBmp8(3, 2, {1, 2, 3, 4, 5, 6}, pal, 2, &bmp, &error)) << error;
    // Pixels start after 54 header bytes and two 4-byte colours. Each row of 3 pixels is padded to
    // 4 bytes, so two rows take 8.
    EXPECT_EQ(GetLE32(&bmp[10]), 54u + 8);
    EXPECT_EQ(GetLE32(&bmp[46]), 2u);
    EXPECT_EQ(bmp.size(), 54u + 8 + 2 * 4);
    EXPECT_EQ(bmp[62], 4) << "bottom row first";
    // Too few samples for 3 x 2 pixels, and a palette of no colours, are both refused.
    EXPECT_FALSE(BuildBmp8(3, 2, {1}, pal, 2, &bmp, &error));
    EXPECT_FALSE(BuildBmp8(3, 2, std::vector<BYTE>(6), pal, 0, &bmp, &error));
}

// The command

std::string RunSpritec(const std::string& args) {
    // The shell splits args into separate arguments, and 2>&1 puts error messages into the same
    // captured text.
    const std::string command = std::string(SpritecProgram()) + " " + args + " 2>&1";
    std::string output;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            output.append(buf, n);
        // pclose waits for the program and yields its status, which is added as a last line. A
        // result of exactly "\nexit 0" therefore also proves that nothing was printed. If popen
        // fails, the text is empty and the callers' checks fail.
        const int status = ::pclose(p);
        output += "\nexit " + std::to_string(WEXITSTATUS(status));
    }
    return output;
}

TEST(SpritecCommand, MakesSetsAndBitmapsTheGameLoads) {
    TempDir dir;
    const std::string a =
        dir.Write("a.ppm", FormatImage(Rgb(2, 2, {255, 0, 255, 1, 2, 3, 4, 5, 6, 255, 0, 255})));
    Image alpha = Rgb(2, 1, {9, 9, 9, 255, 9, 9, 9, 0}, 4);
    const std::string b = dir.Write("b.pam", FormatImage(alpha));

    // The / joins the directory and name before + builds the string. Passing the same image twice
    // gives two frames.
    EXPECT_EQ(RunSpritec("256 " + dir / "a.256" + " --key FF00FF " + a + " " + a), "\nexit 0");
    CMemFile set256(testing_support::ReadAll(dir / "a.256"));
    CSprite256 s;
    std::string error;
    ASSERT_TRUE(s.Read(set256, &error)) << error;
    EXPECT_EQ(s.FrameCount(), 2);
    ASSERT_NE(s.SourcePalette(), nullptr);
    // Magenta is the key, so entry 0 is (1, 2, 3). Its red is the third byte, as blue comes first.
    EXPECT_EQ(s.SourcePalette()[2], 1) << "red of the first colour";

    EXPECT_EQ(RunSpritec("16a " + dir / "b.16a" + " --no-palette " + b), "\nexit 0");
    CMemFile set16a(testing_support::ReadAll(dir / "b.16a"));
    CA16 w;
    ASSERT_TRUE(w.Read(set16a, &error)) << error;
    EXPECT_EQ(w.SourcePalette(), nullptr);
    // The second pixel is fully clear, but the frame keeps its width of 2.
    EXPECT_EQ(w.GetWidth(0), 2);

    EXPECT_EQ(RunSpritec("bmp24 " + dir / "c.bmp" + " " + a), "\nexit 0");
    CMemFile bmp(testing_support::ReadAll(dir / "c.bmp"));
    EXPECT_NE(CBmp64k::Read(bmp, &error), nullptr) << error;
    const std::string info = RunSpritec("info " + dir / "a.256");
    EXPECT_NE(info.find("Amount:2"), std::string::npos) << info;

    // Errors name the problem and fail.
    const std::string bad = RunSpritec("16 " + dir / "d.16" + " " + a);
    EXPECT_NE(bad.find("grey index images"), std::string::npos) << bad;
    EXPECT_NE(bad.find("exit 1"), std::string::npos) << bad;
    // A failed run must not leave an output file behind.
    EXPECT_FALSE(testing_support::Exists(dir / "d.16"));
    // The explicit length 4 is needed because the string would otherwise stop at the first zero
    // byte. Read as the closing count, these bytes promise five frames that the file does not
    // hold.
    const std::string damaged =
        RunSpritec("info " + dir.Write("e.256", std::string("\x05\0\0\0", 4)));
    EXPECT_NE(damaged.find("exit 1"), std::string::npos) << damaged;
}

} // namespace
