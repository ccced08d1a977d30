/*
 * Checks the foundation's global helpers, from number formatting and code pages to light by time
 * of day and pixel packing. Tables pair an input with its expected output and stream the input
 * into the failure message. A test that changes CodePageSetting, Lighting, PixelFormat or the
 * current file system resets it at its end, because later tests in the same process read the same
 * globals.
 */
#include "foundation/core/gameglobals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/lens.h"
#include "tests/support/tempdir.h"

// A leading sign is not a digit: "-123" must not become "-,123", while "-1234" gets its comma
// three digits from the right.
TEST(GameGlobals, ThousandsSeparators) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1234567", "1,234,567"},
        {"123", "123"},
        {"-1234", "-1,234"},
        {"-123", "-123"},
        {"+1234", "+1,234"},
        {"1234", "1,234"},
        {"", ""},
        {"-12345", "-12,345"},
        {"9999999", "9,999,999"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        InsertThousandsSeparators(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(GameGlobals, CodePageConversions) {
    CodePageSetting = 0;
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(ToCodePage866(static_cast<char>(c)), static_cast<char>(c)) << c;
    EXPECT_EQ(ToLowerCodePage('Q'), 'q');
    EXPECT_EQ(ToLowerCodePage('\x80'), '\x80');

    // With setting 1 the rows test both ends of each range. 0xC0 to 0xEF move down by 0x40 and
    // 0xF0 to 0xFF by 0x10. Lower-casing works on converted bytes: 0x80 to 0x8F gain 0x20, 0x90 to
    // 0x9F gain 0x50.
    CodePageSetting = 1;
    struct Case {
        unsigned char in, cp866, lower;
    } cases[] = {
        {0xC0, 0x80, 0xC0}, {0xEF, 0xAF, 0xEF}, {0xF0, 0xE0, 0xF0}, {0xFF, 0xEF, 0xFF},
        {0x80, 0x80, 0xA0}, {0x8F, 0x8F, 0xAF}, {0x90, 0x90, 0xE0}, {0x9F, 0x9F, 0xEF},
        {0xB5, 0xB5, 0xB5}, {'A', 'A', 'a'},    {'z', 'z', 'z'},
    };
    for (const Case& c : cases) {
        // Plain char may be signed, so the result is cast back: 0x80 could otherwise compare as
        // -128 against 128.
        EXPECT_EQ(static_cast<unsigned char>(ToCodePage866(static_cast<char>(c.in))), c.cp866)
            << int(c.in);
        EXPECT_EQ(static_cast<unsigned char>(ToLowerCodePage(static_cast<char>(c.in))), c.lower)
            << int(c.in);
    }
    CodePageSetting = 0;
}

TEST(GameGlobals, StartDirectoryIsCutToTheAskedLength) {
    SetStartDirectory("/opt/tarvel");
    char buf[32];
    // The count excludes the terminator, so a length of 4 writes five bytes; 31 is the largest
    // length that fits this buffer.
    EXPECT_EQ(GetStartDirectory(buf, 4), 4);
    EXPECT_STREQ(buf, "/opt");
    EXPECT_EQ(GetStartDirectory(buf, 31), 11);
    EXPECT_STREQ(buf, "/opt/tarvel");
}

// Minutes wrap at 1440: 60 counts as 180 minutes past 1320, and -30 as 1410, 90 minutes past it.
// The daytime angle climbs from -0.785 at 360 to about 0 at 720, and the night angle falls from
// 0.785.
TEST(GameGlobals, LightByTimeOfDay) {
    struct Case {
        int minutes;
        int red, green, blue, a, b, c, mode;
        double angle;
    } cases[] = {
        {360, 0, 0, 0, 14, 32, 4, 2, -0.78539815},
        {720, 0, 0, 0, 14, 32, 4, 2, -0.78539815 + 360 * 0.0021816615277777777},
        {1320, 0, 12, 48, 32, 8, 8, 4, 0.78539815},
        {150, 6, 12, 36, 31, 11, 6, 3, -0.78539815},
        {270, 18, 9, 0, 25, 23, 6, 3, -0.78539815},
        {1110, 6, 0, 2, 16, 29, 6, 3, 0.78539815},
        {1230, 18, 3, 18, 26, 17, 6, 3, 0.78539815},
        {60, 0, 12, 48, 32, 8, 8, 4, 0.78539815 - 180 * 0.006544984583333333},
        {-30, 0, 12, 48, 32, 8, 8, 4, 0.78539815 - 90 * 0.006544984583333333},
    };
    for (const Case& c : cases) {
        SetLightByTime(c.minutes);
        EXPECT_EQ(LightTint.red, c.red) << c.minutes;
        EXPECT_EQ(LightTint.green, c.green) << c.minutes;
        EXPECT_EQ(LightTint.blue, c.blue) << c.minutes;
        EXPECT_EQ(LightLevelA, c.a) << c.minutes;
        EXPECT_EQ(LightLevelB, c.b) << c.minutes;
        EXPECT_EQ(LightLevelC, c.c) << c.minutes;
        EXPECT_EQ(LightMode, c.mode) << c.minutes;
        EXPECT_NEAR(SunAngle, c.angle, 1e-9) << c.minutes;
    }
    // With the lighting cycle off the time does not matter.
    Lighting = 0;
    SetLightByTime(1320);
    EXPECT_EQ(LightTint.blue, 0);
    EXPECT_EQ(LightMode, 2);
    EXPECT_NEAR(SunAngle, 0.78539815, 1e-9);
    // DefaultsBuiltAtStart adds this switch into its sum of 3.
    Lighting = 1;
}

TEST(GameGlobals, LoadMaterialsFromTheBuiltGameFolder) {
    // The replaced file system is kept here until the end, when it is installed again.
    auto saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("graphics.res");
    MountArchive("main.res");
    LoadMaterials();
    EXPECT_EQ(CodePageSetting, 0);
    ASSERT_EQ(MaterialPaths.size(), 16u);
    EXPECT_EQ(MaterialPaths[0], "heroes");
    EXPECT_EQ(SquaredDistance(3, -4), 25);
    EXPECT_EQ(SquaredDistance(-20, 20), 800);
    ASSERT_TRUE(LensTable);
    EXPECT_EQ(LensTable->Size(), 19);
    FreeLensTable();
    EXPECT_FALSE(LensTable);
    ReplaceFileSystem(std::move(saved));
}

TEST(GameGlobals, DefaultsBuiltAtStart) {
    EXPECT_STREQ(DefaultName, "No Name");
    EXPECT_EQ(DefaultNameFlag, 1u);
    EXPECT_EQ(SoundSettings.SoundMusPos, -700);
    EXPECT_EQ(SoundSettings.SoundSfxPos, -700);
    EXPECT_EQ(SoundSettings.SoundSpeechPos, -700);
    EXPECT_EQ(SoundSettings.MusicAvailable, 1);
    EXPECT_EQ(SoundSettings.MusicEnabled, 1);
    EXPECT_EQ(Shadows + Lighting + Animation, 3);
}

// A 5-bit channel has steps of 8 and a 6-bit one steps of 4, so 4 and 2 round up to 1 while 3 and
// 1 drop to 0. 255 must stop at the channel's maximum instead of carrying into the next field.
TEST(GameGlobals, RgbToPixelRoundsEachChannelToItsWidth) {
    const CPixelFormat saved = PixelFormat;
    struct Case {
        int shift[3], width[3];
        int r, g, b;
        WORD pixel;
    } cases[] = {
        {{11, 5, 0}, {5, 6, 5}, 255, 255, 255, 0xFFFF}, {{11, 5, 0}, {5, 6, 5}, 3, 1, 3, 0x0000},
        {{11, 5, 0}, {5, 6, 5}, 4, 2, 4, 0x0821},       {{10, 5, 0}, {5, 5, 5}, 4, 4, 4, 0x0421},
        {{10, 5, 0}, {5, 5, 5}, 255, 0, 0, 0x7C00},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            PixelFormat.shift[i] = c.shift[i];
            PixelFormat.width[i] = c.width[i];
            PixelFormat.mask[i] = static_cast<WORD>(((1 << c.width[i]) - 1) << c.shift[i]);
        }
        EXPECT_EQ(RgbToPixel(c.r, c.g, c.b), c.pixel) << c.r << "," << c.g << "," << c.b;
    }
    PixelFormat = saved;
}
