#include "foundation/graphics/gamebitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/blit.h"
#include "foundation/graphics/display.h"
#include "platform/endian.h"
#include "platform/memstatus.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "tools/spritec/spritewriter.h"

namespace {

using spritec::Frame;
using spritec::Palette;
using spritec::SetKind;
using testing_support::TempDir;

struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class GameBitmap : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        m_savedFs = ReplaceFileSystem(std::make_unique<CFileSystem>(m_dir.Path().c_str()));
        m_savedFatal = platform::SetFatalHook([](const char* text) { throw Fatal(text); });
        LightTint = {0, 0, 0};
    }
    void TearDown() override {
        platform::SetFatalHook(m_savedFatal);
        ReplaceFileSystem(std::move(m_savedFs));
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        platform::SetTotalPhysicalMemory(0);
        LightTint = {0, 0, 0};
    }

    // Draws into a fresh 64 x 64 target of 0x1234 and returns it.
    template <class F>
    std::vector<WORD> Drawn(F draw) {
        std::vector<WORD> px(64 * 64, WORD{0x1234});
        SurfaceDesc.lpSurface = px.data();
        SurfaceDesc.lPitch = 128;
        SurfaceDesc.dwWidth = 64;
        SurfaceDesc.dwHeight = 64;
        SetClipRectLTRB(0, 0, 64, 64);
        draw();
        return px;
    }

    std::string Write(const std::string& name, const std::vector<BYTE>& bytes) {
        return m_dir.Write(name, bytes);
    }

    template <class T>
    std::string FatalText(const char* name) {
        try {
            T t(name);
        } catch (const Fatal& e) {
            return e.what();
        }
        return "";
    }

    TempDir m_dir;
    std::unique_ptr<CFileSystem> m_savedFs;
    FatalHook m_savedFatal;
};

Palette TestPalette() {
    Palette p;
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = {BYTE(i), BYTE(255 - i), BYTE(i * 3)};
    p[1] = {200, 100, 50};
    return p;
}

Frame Checker(int w, int h, int seed, bool fourBit = false) {
    Frame f(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x + y + seed) % 3)
                f.Set(x, y, BYTE(fourBit ? (x + seed) % 16 : x * 7 + y + seed));
    return f;
}

std::vector<BYTE> SetFile(SetKind kind, const std::vector<Frame>& frames, const Palette* palette) {
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(spritec::BuildSpriteSet(kind, frames, palette, &bytes, &error)) << error;
    return bytes;
}

// Sprite-set loading

TEST_F(GameBitmap, APaletteSetLoadsItsFramesAndItsSourcePalette) {
    const Palette pal = TestPalette();
    const std::vector<Frame> frames = {Checker(5, 4, 0), Checker(9, 2, 1), Checker(1, 1, 2)};
    const std::vector<BYTE> file = SetFile(SetKind::Sprite256, frames, &pal);
    ASSERT_EQ(GetLE32(&file[file.size() - 4]), 0x80000003u);
    Write("graphics/units/x.256", file);

    CSprite256 set("graphics\\units\\X.256");
    EXPECT_EQ(set.FrameCount(), 3);
    EXPECT_EQ(set.DataSize(), LONG(file.size() - 1024));
    ASSERT_NE(set.SourcePalette(), nullptr);
    EXPECT_EQ(std::memcmp(set.SourcePalette(), file.data(), 1024), 0);
    EXPECT_EQ(set.GetWidth(1), 9);
    EXPECT_EQ(set.GetHeight(1), 2);
    EXPECT_EQ(set.GetWidth(3), 0);
    EXPECT_EQ(set.GetHeight(-1), 0);
    EXPECT_EQ(set.DumpText(),
              "Spirtes(256 colors) Amount:3 Size:" + std::to_string(file.size() - 1024));

    // Without the flag the same frames load with no source palette.
    const std::vector<BYTE> plain = SetFile(SetKind::Sprite256, frames, nullptr);
    Write("graphics/y.256", plain);
    CSprite256 bare("graphics\\y.256");
    EXPECT_EQ(bare.FrameCount(), 3);
    EXPECT_EQ(bare.DataSize(), LONG(plain.size()));
    EXPECT_EQ(bare.SourcePalette(), nullptr);
}

TEST_F(GameBitmap, ASixteenColourSetReadsTheWholeCountWord) {
    Write("fonts/empty.16", SetFile(SetKind::Sprite16, {}, nullptr));
    CSprite16 empty("fonts\\empty.16");
    EXPECT_EQ(empty.FrameCount(), 0);
    EXPECT_EQ(empty.DataSize(), 4);
    EXPECT_EQ(empty.DumpText(), "Spirtes(16 colors) Amount:0 Size:4");

    const std::vector<BYTE> file = SetFile(SetKind::Sprite16, {Checker(6, 3, 0, true)}, nullptr);
    Write("fonts/one.16", file);
    CSprite16 one("fonts\\one.16");
    EXPECT_EQ(one.FrameCount(), 1);
    EXPECT_EQ(one.SourcePalette(), nullptr);

    std::vector<WORD> colours(16);
    for (int i = 0; i < 16; ++i)
        colours[size_t(i)] = WORD(0x700 + i);
    const std::vector<WORD> px = Drawn([&] { one.DrawColoured(2, 3, 0, colours.data()); });
    const Frame f = Checker(6, 3, 0, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(px[size_t(3 + y) * 64 + size_t(2 + x)],
                      f.OpacityAt(x, y) ? colours[f.IndexAt(x, y)] : 0x1234)
                << x << "," << y;
}

TEST_F(GameBitmap, AMissingSetEndsTheProgramThroughTheFatalHook) {
    EXPECT_EQ(FatalText<CSprite256>("graphics\\none.256"),
              "FATAL ERROR: can't load graphics\\none.256");
    EXPECT_EQ(FatalText<CSprite16>("fonts\\none.16"), "FATAL ERROR: can't load fonts\\none.16");
    EXPECT_EQ(FatalText<CA16>("x\\none.16a"), "FATAL ERROR: can't load x\\none.16a");
    EXPECT_EQ(FatalText<CBmp64k>("x\\none.bmp"), "FATAL ERROR: can't load x\\none.bmp");
    EXPECT_EQ(FatalText<CBmp256>("x\\none.bmp"), "FATAL ERROR: can't load x\\none.bmp");
    CBmp64k picture(4, 4);
    try {
        picture.LoadBmp("x\\none.bmp", nullptr);
        FAIL();
    } catch (const Fatal& e) {
        EXPECT_STREQ(e.what(), "FATAL ERROR: can't load x\\none.bmp");
    }
}

// A good .256 file with two frames and a palette, and ways to spoil it.
struct Damage {
    const char* name;
    SpriteCoding coding;
    std::vector<BYTE> (*make)();
    const char* reason;
};

std::vector<BYTE> Frame256(DWORD w, DWORD h, const std::vector<BYTE>& code) {
    std::vector<BYTE> f(12 + code.size());
    PutLE32(&f[0], w);
    PutLE32(&f[4], h);
    PutLE32(&f[8], DWORD(code.size()));
    std::copy(code.begin(), code.end(), f.begin() + 12);
    return f;
}

std::vector<BYTE> WithCount(std::vector<BYTE> frames, DWORD count) {
    frames.resize(frames.size() + 4);
    PutLE32(&frames[frames.size() - 4], count);
    return frames;
}

const Damage kDamage[] = {
    {"too short for a count", SpriteCoding::Byte8,
     [] {
         return std::vector<BYTE>{1, 0};
     },
     "no frame count"},
    {"palette flag without a palette", SpriteCoding::Byte8,
     [] { return WithCount({}, 0x80000000u); }, "too short for its palette"},
    {"count beyond the file", SpriteCoding::Byte8,
     [] {
         return WithCount(Frame256(1, 1, {0x01, 7}), 2);
     },
     "frames can't fit"},
    {"huge count", SpriteCoding::Byte8,
     [] {
         return WithCount(Frame256(1, 1, {0x01, 7}), 0x7FFFFFFF);
     },
     "frames can't fit"},
    {"frame size past the end", SpriteCoding::Byte8,
     [] {
         auto f = Frame256(1, 1, {0x01, 7});
         PutLE32(&f[8], 500);
         return WithCount(f, 1);
     },
     "passes the end of the frames"},
    {"bytes after the last frame", SpriteCoding::Byte8,
     [] {
         auto f = Frame256(1, 1, {0x01, 7});
         f.push_back(0);
         return WithCount(f, 1);
     },
     "between the last frame and the count"},
    {"literal run across a row end", SpriteCoding::Byte8,
     [] {
         return WithCount(Frame256(2, 2, {0x03, 1, 2, 3, 0x01, 4}), 1);
     },
     "crosses the end of its row"},
    {"pixel skip across a row end", SpriteCoding::Byte8,
     [] {
         return WithCount(Frame256(2, 1, {0x01, 1, 0x82}), 1);
     },
     "pixel skip crosses the end of its row"},
    {"literal past the frame's bytes", SpriteCoding::Byte8,
     [] {
         return WithCount(Frame256(8, 1, {0x05, 1, 2}), 1);
     },
     "passes the end of the data"},
    {"data ends before the last row", SpriteCoding::Byte8,
     [] {
         return WithCount(Frame256(2, 3, {0x02, 1, 2}), 1);
     },
     "ends before the last row"},
    {"frame too large", SpriteCoding::Byte8,
     [] { return WithCount(Frame256(40000, 1, {0x40 | 1}), 1); }, "too large"},
    {"4-bit zero high nibble inside a run", SpriteCoding::Nibble4,
     [] {
         return WithCount(Frame256(4, 1, {0x02, 0x01, 0x21}), 1);
     },
     "zero high nibble"},
    {"4-bit run across a row end", SpriteCoding::Nibble4,
     [] {
         return WithCount(Frame256(3, 1, {0x02, 0x21, 0x43}), 1);
     },
     "crosses the end of its row"},
    {"word data with bit 0", SpriteCoding::Word16,
     [] {
         return WithCount(Frame256(1, 1, {0x01, 0x00, 0x07, 0x00}), 1);
     },
     "data word"},
    {"word data beyond 16 levels", SpriteCoding::Word16,
     [] {
         return WithCount(Frame256(1, 1, {0x01, 0x00, 0x06, 0x20}), 1);
     },
     "data word"},
    {"half a word", SpriteCoding::Word16, [] { return WithCount(Frame256(1, 1, {0x01}), 1); },
     "ends before the last row"},
    {"word run across a row end", SpriteCoding::Word16,
     [] {
         return WithCount(Frame256(1, 1, {0x02, 0x00, 0x06, 0x00, 0x06, 0x00}), 1);
     },
     "crosses the end of its row"},
};

TEST_F(GameBitmap, DamagedSetsAreRefusedWithAReasonAndLeaveTheSetAlone) {
    const std::vector<BYTE> good = SetFile(SetKind::Sprite256, {Checker(3, 3, 1)}, nullptr);
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.name);
        const std::vector<BYTE> bad = d.make();
        CMemFile goodFile(good);
        CMemFile badFile(bad);
        std::string error;
        if (d.coding == SpriteCoding::Byte8) {
            CSprite256 set;
            ASSERT_TRUE(set.Read(goodFile, &error)) << error;
            EXPECT_FALSE(set.Read(badFile, &error));
            EXPECT_NE(error.find(d.reason), std::string::npos) << error;
            EXPECT_EQ(set.FrameCount(), 1);
            EXPECT_EQ(set.GetWidth(0), 3);
            // Through a file name the program ends with the reason.
            Write("bad/set.256", bad);
            const std::string text = FatalText<CSprite256>("bad\\set.256");
            EXPECT_EQ(text.rfind("FATAL ERROR: can't load bad\\set.256: ", 0), 0u) << text;
            EXPECT_NE(text.find(d.reason), std::string::npos) << text;
        } else if (d.coding == SpriteCoding::Nibble4) {
            CSprite16 set;
            EXPECT_FALSE(set.Read(badFile, &error));
            EXPECT_NE(error.find(d.reason), std::string::npos) << error;
        } else {
            CA16 set;
            EXPECT_FALSE(set.Read(badFile, &error));
            EXPECT_NE(error.find(d.reason), std::string::npos) << error;
        }
    }
}

// Palettes

struct PaletteCase {
    const char* name;
    LONG levels, mode;
    bool tint, lowMemory;
    LONG row;
    int entry;
    int r, g, b; // channel values before the pixel is made
};

TEST_F(GameBitmap, PaletteModesFillTheirRows) {
    // Entry 1 is red 200, green 100, blue 50; the tint adds 10, 20, 30.
    const PaletteCase cases[] = {
        {"mask: entry 0 black", 1, 0, false, false, 0, 0, 0, 0, 0},
        {"plain", 1, 1, false, false, 0, 1, 200, 100, 50},
        {"plain tinted", 1, 1, true, false, 0, 1, 210, 120, 80},
        {"bright row 0 doubles", 16, 2, false, false, 0, 1, 255, 200, 100},
        {"bright middle row unchanged", 16, 2, true, false, 8, 1, 210, 120, 80},
        {"bright last row", 16, 2, false, false, 15, 1, 25, 12, 6},
        {"dark row 0 triples", 96, 3, false, false, 0, 1, 255, 255, 150},
        {"dark row 64 unchanged", 96, 3, true, false, 64, 1, 210, 120, 80},
        {"dark last row", 96, 3, false, false, 95, 1, 6, 3, 1},
        {"opacity full row", 16, 4, true, false, 15, 1, 200, 100, 50},
        {"opacity first row", 16, 4, false, false, 0, 1, 12, 6, 3},
        {"opacity low memory keeps 16/18", 16, 4, false, true, 15, 1, 177, 88, 44},
        {"grey row 0", 16, 5, true, false, 0, 1, 233, 233, 233},
        {"grey row 8", 16, 5, false, false, 8, 1, 116, 116, 116},
    };
    const Palette pal = TestPalette();
    std::vector<BYTE> source;
    for (const auto& c : pal)
        source.insert(source.end(), {c.b, c.g, c.r, 0});
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        LightTint = {10, 20, 30};
        LowMemoryMode = c.lowMemory;
        CGamePalette p;
        p.Build(source.data(), c.levels, c.mode, c.tint);
        LowMemoryMode = FALSE;
        EXPECT_EQ(p.Levels(), c.levels);
        ASSERT_NE(p.Row(c.row), nullptr);
        EXPECT_EQ(p.Row(c.row)[c.entry], PixelFormat.MakePixel(c.r, c.g, c.b));
        EXPECT_EQ(p.Row(c.levels), nullptr);
    }

    CGamePalette mask;
    mask.Build(source.data(), 4, CGamePalette::Mask, FALSE);
    EXPECT_EQ(mask.Row(0)[0], 0);
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(mask.Row(0)[i], 0xFFFF) << i;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(mask.Row(1)[i], 0) << "rows the mode doesn't write stay black";

    // The opacity mode always has the 16 rows the word sprites read.
    CGamePalette few;
    few.Build(source.data(), 4, CGamePalette::Opacity, FALSE);
    EXPECT_EQ(few.Levels(), 16);
    EXPECT_EQ(few.Row(15)[1], PixelFormat.MakePixel(200, 100, 50));
    EXPECT_EQ(few.DumpText(), "CGamePalette");
}

TEST_F(GameBitmap, ASetWithoutSourcePaletteBuildsFromBlack) {
    Write("s/bare.256", SetFile(SetKind::Sprite256, {Checker(4, 4, 0)}, nullptr));
    CSprite256 set("s\\bare.256");
    LightTint = {8, 16, 24};
    set.BuildPalette(1, CGamePalette::Plain, TRUE);
    EXPECT_EQ(set.Palette().Row(0)[77], PixelFormat.MakePixel(8, 16, 24));
    set.BuildPalette(1, CGamePalette::Mask, FALSE);
    EXPECT_EQ(set.Palette().Row(0)[77], 0xFFFF);
}

// Drawing through the classes

TEST_F(GameBitmap, SpriteSlotsPickTheirBlitters) {
    const Palette pal = TestPalette();
    const Frame f = Checker(7, 5, 0);
    Write("s/a.256", SetFile(SetKind::Sprite256, {f}, &pal));
    CSprite256 set("s\\a.256");
    set.BuildPalette(16, CGamePalette::Bright, FALSE);
    const WORD* row3 = set.Palette().Row(3);

    auto expectFrame = [&](const std::vector<WORD>& px, bool mirror, auto pixel) {
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const int tx = 10 + (mirror ? 6 - x : x);
                const WORD bg = 0x1234;
                const WORD want = f.OpacityAt(x, y) ? pixel(f.IndexAt(x, y), bg) : bg;
                ASSERT_EQ(px[size_t(20 + y) * 64 + size_t(tx)], want) << x << "," << y;
            }
    };
    auto opaque = [&](BYTE i, WORD) { return row3[i]; };
    auto blend = [&](BYTE i, WORD bg) {
        return WORD(((bg >> 1) & HalfMask) + ((row3[i] >> 1) & HalfMask));
    };
    auto shade = [&](BYTE, WORD bg) { return ShadeTable[7 * 65536 + bg]; };
    expectFrame(Drawn([&] { set.DrawOwn(10, 20, 0, 3, FALSE); }), false, opaque);
    expectFrame(Drawn([&] { set.DrawOwn(10, 20, 0, 3, TRUE); }), true, opaque);
    expectFrame(Drawn([&] { set.Draw(10, 20, 0, 3, &set.Palette(), TRUE); }), true, opaque);
    expectFrame(Drawn([&] { set.DrawOwnTranslucent(10, 20, 0, 3, FALSE); }), false, blend);
    expectFrame(Drawn([&] { set.DrawTranslucent(10, 20, 0, 3, &set.Palette(), TRUE); }), true,
                blend);
    expectFrame(Drawn([&] { set.DrawShadow(10, 20, 0, 7, TRUE); }), true, shade);
    expectFrame(Drawn([&] { set.DrawShadowSkewed(10, 20, 0, 7, 0, FALSE); }), false, shade);

    // Frames, levels and palettes that don't exist draw nothing.
    const std::vector<WORD> untouched(64 * 64, WORD{0x1234});
    EXPECT_EQ(Drawn([&] { set.DrawOwn(10, 20, 1, 3, FALSE); }), untouched);
    EXPECT_EQ(Drawn([&] { set.DrawOwn(10, 20, 0, 16, FALSE); }), untouched);
    EXPECT_EQ(Drawn([&] { set.Draw(10, 20, 0, 0, nullptr, FALSE); }), untouched);

    // The mask writes bytes into an 8-bit picture selected as the target.
    CBmp256 mask(16, 8);
    mask.SelectAsTarget();
    SetClipRectLTRB(0, 0, 640, 480);
    set.DrawMask(12, 4, 0, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const int fx = x - 12, fy = y - 4;
            const bool in = fx >= 0 && fy >= 0 && fx < 7 && fy < 5 && f.OpacityAt(fx, fy);
            ASSERT_EQ(mask.Pixels()[y * 16 + x], in ? 3 : 0) << x << "," << y;
        }
}

TEST_F(GameBitmap, LowMemoryShadowsIndexTheSmallTable) {
    ShutdownDisplay();
    FreeBlendTable();
    platform::SetTotalPhysicalMemory(16 * 1024 * 1024);
    ASSERT_EQ(InitDisplay(), TRUE);
    ASSERT_TRUE(LowMemoryMode);
    Write("s/a.256", SetFile(SetKind::Sprite256, {Checker(7, 5, 0)}, nullptr));
    CSprite256 set("s\\a.256");
    const std::vector<WORD> px = Drawn([&] { set.DrawShadow(0, 0, 0, 4, FALSE); });
    EXPECT_EQ(px[1], ShadeTable[4 * 8192 + (0x1234 >> 3)]);
    const std::vector<WORD> sk = Drawn([&] { set.DrawShadowSkewed(0, 0, 0, 4, 0, TRUE); });
    EXPECT_EQ(sk[6 - 1], ShadeTable[4 * 8192 + (0x1234 >> 3)]);
}

TEST_F(GameBitmap, ACopiedSetDrawsTheSameAndSharesItsSourcePalette) {
    const Palette pal = TestPalette();
    Write("s/a.256", SetFile(SetKind::Sprite256, {Checker(7, 5, 0), Checker(3, 9, 1)}, &pal));
    auto original = std::make_unique<CSprite256>("s\\a.256");
    original->BuildPalette(1, CGamePalette::Plain, FALSE);
    CSprite256 copy(*original);
    EXPECT_EQ(copy.SourcePalette(), original->SourcePalette());
    EXPECT_EQ(copy.FrameCount(), 2);
    for (LONG frame : {0, 1})
        EXPECT_EQ(Drawn([&] { copy.DrawOwn(3, 4, frame, 0, FALSE); }),
                  Drawn([&] { original->DrawOwn(3, 4, frame, 0, FALSE); }));
    const std::vector<WORD> before = Drawn([&] { copy.DrawOwn(3, 4, 1, 0, FALSE); });

    // The copy outlives its original and still rebuilds from the shared colours.
    original.reset();
    copy.BuildPalette(16, CGamePalette::Bright, FALSE);
    copy.BuildPalette(1, CGamePalette::Plain, FALSE);
    EXPECT_EQ(Drawn([&] { copy.DrawOwn(3, 4, 1, 0, FALSE); }), before);
    EXPECT_EQ(copy.Palette().Row(0)[1], PixelFormat.MakePixel(200, 100, 50));
}

// A set keeps its frames' colours looked up, but every draw shows the table as it is then.
TEST_F(GameBitmap, ASpriteSetDrawsThroughItsTableAsItIsAtEachDraw) {
    Palette pal = TestPalette();
    std::vector<Frame> frames = {Checker(40, 30, 0), Checker(33, 20, 1)};
    Write("s/a.256", SetFile(SetKind::Sprite256, frames, &pal));
    CSprite256 set("s\\a.256");
    set.BuildPalette(16, CGamePalette::Bright, FALSE);
    std::vector<BYTE> otherColours(1024);
    for (size_t i = 0; i < otherColours.size(); ++i)
        otherColours[i] = BYTE(i * 7);
    CGamePalette other;
    other.Build(otherColours.data(), 1, CGamePalette::Plain, FALSE);

    struct Step {
        const char* what;
        LONG frame, level, x, y;
        bool own, mirror;
        int change; // 1: the own palette rebuilt tinted, 2: the set read again
    };
    const Step steps[] = {
        {"first draw", 0, 8, 10, 20, true, false, 0},
        {"again", 0, 8, 10, 20, true, false, 0},
        {"mirrored", 0, 8, 3, 5, true, true, 0},
        {"across the left and bottom edges", 1, 8, -7, 50, true, true, 0},
        {"across the right edge", 1, 8, 40, 2, true, false, 0},
        {"another level", 0, 3, 10, 20, true, false, 0},
        {"another palette", 0, 0, 10, 20, false, false, 0},
        {"levels beyond those kept", 0, 9, 1, 1, true, false, 0},
        {"", 0, 10, 1, 1, true, true, 0},
        {"", 0, 11, 1, 1, true, false, 0},
        {"the palette rebuilt in place", 0, 8, 10, 20, true, false, 1},
        {"mirrored after the rebuild", 1, 8, 10, 20, true, true, 0},
        {"the set read again", 0, 8, 10, 20, true, false, 2},
        {"mirrored after reading", 1, 8, -3, -4, true, true, 0},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.what);
        if (k.change == 1) {
            LightTint = {40, 20, 0};
            set.BuildPalette(16, CGamePalette::Bright, TRUE);
        } else if (k.change == 2) {
            for (auto& c : pal)
                c = {c.b, c.r, c.g};
            frames = {Checker(20, 40, 2), Checker(9, 9, 0)};
            CMemFile file(SetFile(SetKind::Sprite256, frames, &pal));
            std::string error;
            ASSERT_TRUE(set.Read(file, &error)) << error;
            set.BuildPalette(16, CGamePalette::Bright, FALSE);
        }
        const CGamePalette& palette = k.own ? set.Palette() : other;
        const std::vector<WORD> got =
            Drawn([&] { set.Draw(k.x, k.y, k.frame, k.level, &palette, k.mirror); });
        // The frame drawn straight from its encoding through the table as it is now.
        const Frame& frame = frames[size_t(k.frame)];
        std::vector<BYTE> data;
        std::string error;
        ASSERT_TRUE(spritec::EncodeFrame(SetKind::Sprite256, frame, &data, &error)) << error;
        const auto blit = k.mirror ? DrawRleSpriteMirrored : DrawRleSprite;
        const std::vector<WORD> want = Drawn(
            [&] { blit(k.x, k.y, frame.width, frame.height, data.data(), palette.Row(k.level)); });
        EXPECT_EQ(got, want);
        EXPECT_NE(got, Drawn([] {}));
    }
}

TEST_F(GameBitmap, WordSetsDrawThroughTheirOwnOrAGivenTable) {
    const Palette pal = TestPalette();
    Frame f(4, 2);
    for (int x = 0; x < 4; ++x) {
        f.Set(x, 0, 1, BYTE(16));
        f.Set(x, 1, 1, BYTE(4 * x + 1));
    }
    Write("c/sprites.16a", SetFile(SetKind::A16, {f}, &pal));
    CA16 set("c\\sprites.16a");
    ASSERT_EQ(set.FrameCount(), 1);
    // Without a palette of 16 levels nothing is drawn.
    const std::vector<WORD> untouched(64 * 64, WORD{0x1234});
    EXPECT_EQ(Drawn([&] { set.DrawOwn(0, 0, 0, 0, FALSE); }), untouched);
    set.BuildPalette(16, CGamePalette::Opacity, FALSE);
    const std::vector<WORD> own = Drawn([&] { set.DrawOwn(0, 0, 0, 0, FALSE); });
    EXPECT_EQ(own[0], PixelFormat.MakePixel(200, 100, 50)) << "opacity 16 is the colour";
    for (int x = 0; x < 4; ++x) {
        const int k = 4 * x;
        EXPECT_EQ(own[64 + size_t(x)],
                  WORD(ShadeTable[(k + 1) * 65536 + 0x1234] + set.Palette().Row(k)[1]))
            << x;
    }
    const std::vector<WORD> mirrored = Drawn([&] { set.DrawOwn(0, 0, 0, 0, TRUE); });
    EXPECT_EQ(mirrored[64 + 3], own[64 + 0]);

    std::vector<WORD> table(4096, 0);
    table[15 * 256 + 1] = 0x0F0F;
    const std::vector<WORD> given = Drawn([&] { set.DrawOwnTable(0, 0, 0, table.data(), FALSE); });
    EXPECT_EQ(given[0], 0x0F0F);

    // The 8-bit slots don't read these frames.
    EXPECT_EQ(Drawn([&] { set.DrawShadow(0, 0, 0, 8, FALSE); }), untouched);
    EXPECT_EQ(Drawn([&] { set.Draw(0, 0, 0, 0, &set.Palette(), FALSE); }), untouched);
    EXPECT_EQ(Drawn([&] { set.DrawOwnTranslucent(0, 0, 0, 0, FALSE); }), untouched);
    EXPECT_EQ(Drawn([&] { set.DrawShadowSkewed(0, 0, 0, 8, 1000, FALSE); }), untouched);
}

// BMP files

std::vector<spritec::Rgb> Picture(int w, int h) {
    std::vector<spritec::Rgb> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back({BYTE(x * 20), BYTE(y * 30), BYTE(x * y)});
    return px;
}

std::vector<BYTE> Bmp24(int w, int h, const std::vector<BYTE>* plane = nullptr) {
    std::vector<BYTE> bytes;
    std::string error;
    EXPECT_TRUE(spritec::BuildBmp24(w, h, Picture(w, h), plane, &bytes, &error)) << error;
    return bytes;
}

TEST_F(GameBitmap, TwentyFourBitFilesKeepTheirBottomRowFirst) {
    for (int w : {4, 5, 6, 7}) {
        SCOPED_TRACE(w);
        Write("p/a.bmp", Bmp24(w, 3));
        CBmp64k bmp("p\\a.bmp");
        ASSERT_EQ(bmp.GetWidth(0), w);
        ASSERT_EQ(bmp.GetHeight(0), 3);
        EXPECT_EQ(bmp.DumpText(), "Bitmap(64k colors)");
        EXPECT_EQ(bmp.FrameCount(), 1);
        const std::vector<spritec::Rgb> pic = Picture(w, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) {
                const spritec::Rgb& c = pic[size_t(y * w + x)];
                ASSERT_EQ(bmp.Pixels()[(2 - y) * w + x], PixelFormat.MakePixel(c.r, c.g, c.b))
                    << x << "," << y;
            }
        // Drawn upright.
        const std::vector<WORD> px = Drawn([&] { bmp.DrawOwn(1, 2, 0, 0, FALSE); });
        EXPECT_EQ(px[2 * 64 + 1], PixelFormat.MakePixel(pic[0].r, pic[0].g, pic[0].b));
        const spritec::Rgb& last = pic[size_t(2 * w + w - 1)];
        EXPECT_EQ(px[4 * 64 + size_t(w)], PixelFormat.MakePixel(last.r, last.g, last.b));
    }
}

// The conversion of 24-bit rows gives every colour MakePixel's value, in either layout, also
// after the layout changed between two conversions, by the wide code and by the plain one
// ("-safevideo"), for rows of every length up to 40 and their last pixels.
TEST_F(GameBitmap, TwentyFourBitPixelsConvertAsMakePixelInBothLayouts) {
    const CPixelFormat saved = PixelFormat;
    const BOOL savedSafe = SafeVideo;
    const CPixelFormat layouts[2] = {
        {{0xF800, 0x07E0, 0x001F}, {11, 5, 0}, {5, 6, 5}},
        {{0x7C00, 0x03E0, 0x001F}, {10, 5, 0}, {5, 5, 5}},
    };
    std::vector<BYTE> row(256 * 256 * 3);
    std::vector<WORD> out(256 * 256);
    for (const CPixelFormat& layout : layouts) {
        for (BOOL safe : {FALSE, TRUE}) {
            SCOPED_TRACE(safe ? "plain" : "wide");
            SafeVideo = safe;
            PixelFormat = layout;
            for (size_t length = 0; length <= 40; ++length) {
                std::vector<BYTE> exact(row.begin() + 3 * 1000, row.begin() + 3 * (1000 + length));
                std::vector<WORD> got(length + 1, 0xABCD);
                for (size_t i = 0; i < exact.size(); ++i)
                    exact[i] = BYTE(i * 37 + length);
                ConvertPixels24To16(exact.data(), got.data(), length);
                for (size_t i = 0; i < length; ++i)
                    ASSERT_EQ(got[i],
                              layout.MakePixel(exact[3 * i + 2], exact[3 * i + 1], exact[3 * i]))
                        << length << " " << i;
                EXPECT_EQ(got[length], 0xABCD) << length;
            }
            for (int r = 0; r < 256; ++r) {
                for (int g = 0; g < 256; ++g)
                    for (int b = 0; b < 256; ++b) {
                        BYTE* p = &row[size_t(g * 256 + b) * 3];
                        p[0] = BYTE(b);
                        p[1] = BYTE(g);
                        p[2] = BYTE(r);
                    }
                ConvertPixels24To16(row.data(), out.data(), out.size());
                for (int g = 0; g < 256; ++g)
                    for (int b = 0; b < 256; ++b)
                        ASSERT_EQ(out[size_t(g * 256 + b)], layout.MakePixel(r, g, b))
                            << r << "," << g << "," << b << " in " << layout.width[1];
            }
        }
    }
    PixelFormat = saved;
    SafeVideo = savedSafe;
}

TEST_F(GameBitmap, PixelsStartAtTheHeadersOffsetAndTopDownFilesAreTurned) {
    std::vector<BYTE> file = Bmp24(5, 2);
    // Twelve spare bytes between the headers and the pixels.
    file.insert(file.begin() + 54, 12, BYTE{0xEE});
    PutLE32(&file[10], 54 + 12);
    Write("p/gap.bmp", file);
    CBmp64k gap("p\\gap.bmp");
    const std::vector<spritec::Rgb> pic = Picture(5, 2);
    EXPECT_EQ(gap.Pixels()[0], PixelFormat.MakePixel(pic[5].r, pic[5].g, pic[5].b));
    EXPECT_EQ(gap.Pixels()[9], PixelFormat.MakePixel(pic[4].r, pic[4].g, pic[4].b));

    // Negative height: rows stored top row first.
    std::vector<BYTE> down = Bmp24(5, 2);
    PutLE32(&down[22], DWORD(-2));
    std::vector<BYTE> rows(down.begin() + 54, down.end());
    std::copy(rows.begin() + 16, rows.end(), down.begin() + 54);
    std::copy(rows.begin(), rows.begin() + 16, down.begin() + 54 + 16);
    Write("p/down.bmp", down);
    CBmp64k turned("p\\down.bmp");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(turned.Pixels()[i], gap.Pixels()[i]) << i;
}

TEST_F(GameBitmap, SaveAndLoadGiveBackThePixelsAndThePlane) {
    std::mt19937 rng(3);
    for (int w : {6, 7}) {
        SCOPED_TRACE(w);
        CBmp64k picture(w, 5);
        for (int i = 0; i < w * 5; ++i)
            picture.Pixels()[i] = WORD(rng());
        CBmp256 plane(w, 5);
        for (int i = 0; i < w * 5; ++i)
            plane.Pixels()[i] = BYTE(rng());
        const std::string path = m_dir / "saved.bmp";
        ASSERT_TRUE(picture.SaveBmp(path.c_str(), &plane));

        CBmp64k back(w, 5);
        CBmp256 backPlane(w, 5);
        std::string error;
        ASSERT_TRUE(back.LoadBmp("saved.bmp", &backPlane, &error)) << error;
        // Every 5-6-5 pixel survives the trip through 24 bits.
        for (int i = 0; i < w * 5; ++i) {
            ASSERT_EQ(back.Pixels()[i], picture.Pixels()[i]) << i;
            ASSERT_EQ(backPlane.Pixels()[i], plane.Pixels()[i]) << i;
        }
        // The file is an ordinary BMP with padded rows.
        const std::vector<BYTE> file = testing_support::ReadAll(path);
        const size_t rowBytes = (size_t(w) * 3 + 3) / 4 * 4;
        EXPECT_EQ(file.size(), 54 + rowBytes * 5 + size_t(w) * 5);
        EXPECT_EQ(GetLE32(&file[10]), 54u);
        EXPECT_EQ(GetLE16(&file[28]), 24u);
        EXPECT_EQ(GetLE32(&file[34]), rowBytes * 5);
    }

    // Another size, or a plane of another size, changes nothing.
    CBmp64k small(3, 3);
    std::string error;
    EXPECT_FALSE(small.LoadBmp("saved.bmp", nullptr, &error));
    EXPECT_NE(error.find("7 x 5"), std::string::npos) << error;
    EXPECT_EQ(small.Pixels()[0], 0);
    CBmp64k right(7, 5);
    CBmp256 wrongPlane(2, 2);
    EXPECT_FALSE(right.LoadBmp("saved.bmp", &wrongPlane, &error));
    EXPECT_FALSE(right.SaveBmp((m_dir / "x.bmp").c_str(), &wrongPlane));
    EXPECT_FALSE(testing_support::Exists(m_dir / "x.bmp"));
}

TEST_F(GameBitmap, EightBitFilesKeepTheirColoursAndTurnTopRowFirst) {
    Palette pal{};
    for (int i = 0; i < 16; ++i)
        pal[size_t(i)] = {BYTE(16 * i), BYTE(8 * i), BYTE(4 * i)};
    std::vector<BYTE> indices;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            indices.push_back(BYTE((x + 5 * y) % 16));
    std::vector<BYTE> file;
    std::string error;
    ASSERT_TRUE(spritec::BuildBmp8(5, 3, indices, pal, 16, &file, &error)) << error;
    Write("p/i.bmp", file);
    CBmp256 bmp("p\\i.bmp");
    EXPECT_EQ(bmp.DumpText(), "Bitmap(256 colors) ");
    EXPECT_EQ(bmp.BytesPerPixel(), 1);
    ASSERT_EQ(bmp.GetWidth(0), 5);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(bmp.Pixels()[i], indices[size_t(i)]) << i;
    ASSERT_NE(bmp.SourcePalette(), nullptr);
    EXPECT_EQ(bmp.SourcePalette()[4 * 3 + 0], 12); // blue of entry 3
    EXPECT_EQ(bmp.SourcePalette()[4 * 3 + 2], 48); // red
    EXPECT_EQ(bmp.SourcePalette()[4 * 16], 0) << "entries past the colours used are zero";

    bmp.BuildPalette(1, CGamePalette::Plain, FALSE);
    const std::vector<WORD> px = Drawn([&] { bmp.DrawOwn(2, 2, 0, 0, FALSE); });
    EXPECT_EQ(px[2 * 64 + 3], PixelFormat.MakePixel(16, 8, 4));
    EXPECT_EQ(px[4 * 64 + 6], PixelFormat.MakePixel(16 * 14, 8 * 14, 4 * 14));
    const std::vector<WORD> part = Drawn([&] { bmp.DrawRect(0, 0, 1, 1, 3, 3, 0); });
    EXPECT_EQ(part[0], PixelFormat.MakePixel(16 * 6, 8 * 6, 4 * 6));
    EXPECT_EQ(part[2], 0x1234);
    // The additive blit reads the rows bottom row first.
    const std::vector<WORD> added = Drawn([&] { bmp.DrawRectAdditive(0, 0, 0, 0, 1, 1, 0); });
    EXPECT_EQ(added[0], WORD(0x1234 + PixelFormat.MakePixel(16 * 10, 8 * 10, 4 * 10)));

    // More than 256 colours used is not a bitmap.
    PutLE32(&file[46], 300);
    CMemFile f(file);
    EXPECT_EQ(CBmp256::Read(f, &error), nullptr);
    EXPECT_NE(error.find("300 colours"), std::string::npos) << error;
}

TEST_F(GameBitmap, DamagedBitmapsAreRefused) {
    struct Case {
        const char* name;
        size_t offset; // 0: truncate the file to size instead
        DWORD value;
        int width; // of the field: 2 or 4 bytes
        const char* reason;
    };
    const Case cases[] = {
        {"not BM", 0, 1, 0, "not a BMP file"},
        {"eight bits", 28, 8, 2, "8 bits a pixel"},
        {"compressed", 30, 1, 4, "compressed"},
        {"info header size", 14, 12, 4, "information header size"},
        {"huge width", 18, 100000, 4, "bad size"},
        {"pixels inside the headers", 10, 20, 4, "inside the headers"},
        {"pixels past the end", 10, 60, 4, "pass the end"},
        {"truncated", 0, 60, 0, "pass the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> file = Bmp24(4, 2);
        if (c.offset == 0 && c.width == 0 && c.value == 1)
            file[0] = 'X';
        else if (c.offset == 0)
            file.resize(c.value);
        else if (c.width == 2)
            PutLE16(&file[c.offset], WORD(c.value));
        else
            PutLE32(&file[c.offset], c.value);
        CMemFile f(file);
        std::string error;
        EXPECT_EQ(CBmp64k::Read(f, &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        Write("p/bad.bmp", file);
        const std::string text = FatalText<CBmp64k>("p\\bad.bmp");
        EXPECT_EQ(text.rfind("FATAL ERROR: can't load p\\bad.bmp: ", 0), 0u) << text;
    }
    // A plane that the file doesn't hold.
    Write("p/noplane.bmp", Bmp24(4, 2));
    CBmp64k bmp(4, 2);
    CBmp256 plane(4, 2);
    std::string error;
    EXPECT_FALSE(bmp.LoadBmp("p\\noplane.bmp", &plane, &error));
    EXPECT_NE(error.find("plane"), std::string::npos) << error;
}

TEST_F(GameBitmap, PicturesSelectedAsTargetAreDrawnTopRowFirstAndFlipped) {
    CBmp64k target(8, 4);
    target.SelectAsTarget();
    EXPECT_EQ(SurfaceDesc.lPitch, 16);
    EXPECT_EQ(SurfaceDesc.dwHeight, 4u);
    // A clip rectangle larger than the picture is cut to it.
    SetClipRectLTRB(0, 0, 640, 480);
    const Frame f = Checker(10, 10, 0);
    Write("s/a.256", SetFile(SetKind::Sprite256, {f}, nullptr));
    CSprite256 set("s\\a.256");
    set.BuildPalette(1, CGamePalette::Mask, FALSE);
    set.DrawOwn(0, 0, 0, 0, FALSE);
    auto want = [&](int x, int y) {
        return f.OpacityAt(x, y) ? (f.IndexAt(x, y) ? WORD{0xFFFF} : WORD{0}) : WORD{0};
    };
    EXPECT_EQ(target.Pixels()[1], want(1, 0));
    target.FlipVertical();
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(target.Pixels()[3 * 8 + x], want(x, 0)) << x;
        EXPECT_EQ(target.Pixels()[0 * 8 + x], want(x, 3)) << x;
    }
    // Sprite sets can't be drawn into.
    const void* before = SurfaceDesc.lpSurface;
    set.SelectAsTarget();
    EXPECT_EQ(SurfaceDesc.lpSurface, before);

    CBmp256 bytes(3, 3);
    for (int i = 0; i < 9; ++i)
        bytes.Pixels()[i] = BYTE(i);
    bytes.FlipVertical();
    EXPECT_EQ(bytes.Pixels()[0], 6);
    EXPECT_EQ(bytes.Pixels()[4], 4);
    EXPECT_EQ(bytes.Pixels()[8], 2);
}

TEST_F(GameBitmap, BitmapRectanglesAreCopiedTransparentlyOrAdded) {
    CBmp64k bmp(3, 2);
    // Stored bottom row first: picture row 0 is stored second.
    const WORD stored[] = {0x10, 0, 0x30, 0x40, 0x50, 0};
    std::copy(std::begin(stored), std::end(stored), bmp.Pixels());
    auto at = [](const std::vector<WORD>& px, int x, int y) {
        return px[size_t(y) * 64 + size_t(x)];
    };
    const std::vector<WORD> copy = Drawn([&] { bmp.DrawRect(5, 5, 1, 0, 3, 2); });
    EXPECT_EQ(at(copy, 5, 5), 0x50);
    EXPECT_EQ(at(copy, 6, 5), 0);
    EXPECT_EQ(at(copy, 5, 6), 0);
    EXPECT_EQ(at(copy, 7, 5), 0x1234);
    const std::vector<WORD> transparent = Drawn([&] { bmp.DrawRectTransparent(5, 5, 0, 0, 3, 2); });
    EXPECT_EQ(at(transparent, 5, 5), 0x40);
    EXPECT_EQ(at(transparent, 7, 5), 0x1234);
    EXPECT_EQ(at(transparent, 6, 6), 0x1234);
    const std::vector<WORD> added = Drawn([&] { bmp.DrawRectAdditive(5, 5, 0, 0, 3, 2); });
    EXPECT_EQ(at(added, 5, 6), 0x1244);
}

} // namespace
