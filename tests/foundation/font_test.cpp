/*
 * Checks text measuring, wrapping and drawing by inspecting pixels in a headless 640 by 480 back
 * buffer. The test fonts hold solid blocks whose widths follow from the glyph number, so expected
 * columns can be calculated and compared with the ones found in the buffer. Text passes from code
 * page mapping to glyph numbers, then to widths and drawing, and wrapped lines go from WrapText to
 * DrawLinesInRect. The fixture opens the display and locks the buffer before a test draws, then
 * frees the shared tables and fonts and resets the code page. The width file tests need no
 * display.
 */
#include "foundation/text/font.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "platform/endian.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "tools/spritec/spritewriter.h"

namespace {

using spritec::Frame;
using spritec::SetKind;

// Thrown by the fatal hook in the font file tests, so that a fatal error becomes an exception a
// test can catch and the process goes on.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr LONG kLineHeight = 10;
constexpr LONG kSpacing = 2;

// Glyph i of the test fonts: a solid block of 3 + i % 5 columns (its advance entry too).
LONG TestWidth(LONG glyph) {
    // Widths run from 3 to 7 and repeat: glyph 65 ('a') gets 3, glyph 66 gets 4, glyph 70 gets 3
    // again. Neighbouring letters therefore differ, and a mixed-up glyph shows as a wrong width.
    return 3 + glyph % 5;
}

// Builds a sprite set file in memory. The grey palette, where index i is the colour (i, i, i), is
// passed for A16 sets only; other kinds get a null palette.
std::vector<BYTE> SetBytes(SetKind kind, const std::vector<Frame>& frames) {
    std::vector<BYTE> bytes;
    std::string error;
    spritec::Palette palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {BYTE(i), BYTE(i), BYTE(i)};
    EXPECT_TRUE(spritec::BuildSpriteSet(kind, frames, kind == SetKind::A16 ? &palette : nullptr,
                                        &bytes, &error))
        << error;
    return bytes;
}

std::vector<Frame> BlockGlyphs(int count, BYTE index, BYTE opacity = spritec::Solid) {
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) {
        Frame f(int(TestWidth(i)), int(kLineHeight));
        for (int y = 0; y < kLineHeight; ++y)
            for (int x = 0; x < f.width; ++x)
                f.Set(x, y, index, opacity);
        frames.push_back(f);
    }
    return frames;
}

std::vector<LONG> TestWidths(int count) {
    std::vector<LONG> widths;
    for (int i = 0; i < count; ++i)
        widths.push_back(TestWidth(i));
    return widths;
}

// The two counts can differ so that a test gets glyphs without widths or widths without glyphs.
// The blocks use index 15, so drawn pixels take the last entry of a 16-entry colour ramp.
std::unique_ptr<CGameFont16> MakeFont16(int glyphs = 224, int widths = 224) {
    auto set = std::make_unique<CSprite16>();
    CMemFile file(SetBytes(SetKind::Sprite16, BlockGlyphs(glyphs, 15)));
    std::string error;
    EXPECT_TRUE(set->Read(file, &error)) << error;
    return std::make_unique<CGameFont16>(std::move(set), TestWidths(widths), kSpacing);
}

std::unique_ptr<CGameFont16a> MakeFont16a() {
    auto set = std::make_unique<CA16>();
    CMemFile file(SetBytes(SetKind::A16, BlockGlyphs(224, 255)));
    std::string error;
    EXPECT_TRUE(set->Read(file, &error)) << error;
    return std::make_unique<CGameFont16a>(std::move(set), TestWidths(224), kSpacing);
}

LONG Glyph(char c) {
    // Glyph 0 is the space, code 32. The cast to BYTE keeps codes above 127 positive where char is
    // signed.
    return LONG(BYTE(c)) - 32;
}

// The advance of a plain character of the test fonts.
LONG Adv(char c) {
    // A space also gets half the line height: 3 + 2 + 5 = 10 pixels, where 'a' gets 3 + 2 = 5.
    return TestWidth(Glyph(c)) + kSpacing + (c == ' ' ? kLineHeight / 2 : 0);
}

// Gives each test a cleared, locked back buffer that is read directly after drawing. Open and
// Close are separate from SetUp and TearDown, so a test can reopen the display in the other pixel
// format.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override { Open(false); }
    void TearDown() override { Close(); }

    // The order matters: the headless backend is chosen before InitDisplay, and the buffer is
    // locked before Clear, which writes through SurfaceDesc.
    void Open(bool format555) {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        ASSERT_EQ(InitDisplay(), TRUE);
        ASSERT_EQ(LockBackBuffer(), TRUE);
        SetClipRectLTRB(0, 0, 640, 480);
        Clear();
    }
    void Close() {
        UnlockBackBuffer();
        ShutdownDisplay();
        FreeBlendTable();
        FreeFonts();
        platform::SetVideoBackendFactory(nullptr);
        CodePageSetting = 0;
    }

    static WORD& At(int x, int y) {
        return reinterpret_cast<WORD*>(static_cast<BYTE*>(SurfaceDesc.lpSurface) +
                                       y * SurfaceDesc.lPitch)[x];
    }
    static void Clear() {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                At(x, y) = 0;
    }
    // Columns with a pixel of the colour in rows y .. y + h - 1.
    static std::set<int> Columns(int y, int h, WORD colour) {
        std::set<int> cols;
        for (int row = y; row < y + h; ++row)
            for (int x = 0; x < 640; ++x)
                if (At(x, row) == colour)
                    cols.insert(x);
        return cols;
    }
    static std::set<int> Span(int from, int to) {
        std::set<int> s;
        for (int x = from; x < to; ++x)
            s.insert(x);
        return s;
    }
};

} // namespace

// A single tilde is an escape with no width, two in a row make one visible tilde, and a lone tilde
// at the end counts for nothing. In ~~~a the first two form the visible one and the third belongs
// to the a.
TEST_F(FontTest, WidthsCountSpacingTheSpaceAndTheTildeRules) {
    BuildColourRamps();
    auto font = MakeFont16();
    struct Case {
        const char* text;
        LONG width;
    } cases[] = {
        {"", 0},
        {"a", Adv('a')},
        {"ab", Adv('a') + Adv('b')},
        {" ", Adv(' ')},
        {"~~", Adv('~')},
        {"a~~b", Adv('a') + Adv('~') + Adv('b')},
        {"~a", Adv('a')},
        {"w~ord", Adv('w') + Adv('o') + Adv('r') + Adv('d')},
        {"~", 0},
        {"ab~", Adv('a') + Adv('b')},
        {"~~~a", Adv('~') + Adv('a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->GetTextWidth(c.text), c.width) << '"' << c.text << '"';
    EXPECT_EQ(font->GetTextWidth("~~"), font->GetTextWidth("~~~"));
    EXPECT_EQ(font->GetTextWidth("w~ord"), font->GetTextWidth("word"));
    EXPECT_EQ(font->LineHeight(), kLineHeight);
}

TEST_F(FontTest, CharactersBeyondTheWidthsOrTheGlyphsAreEmpty) {
    BuildColourRamps();
    // Widths for 40 characters (32..71) but glyphs for all; and the other way round.
    auto shortWidths = MakeFont16(224, 40);
    // 'z' is glyph 90, beyond a count of 40, while 'A' and 'B' are 33 and 34 and stay inside it. A
    // glyph without a width and a width without a glyph are treated alike.
    auto shortGlyphs = MakeFont16(40, 224);
    for (CGameFont16* font : {shortWidths.get(), shortGlyphs.get()}) {
        EXPECT_EQ(font->GetTextWidth("z"), 0);
        EXPECT_EQ(font->GetTextWidth("AzB"), Adv('A') + Adv('B'));
        // Control bytes lie beyond the 224 glyphs of codes 32 to 255.
        EXPECT_EQ(font->GetTextWidth("\x01\x1F"), 0);
        EXPECT_FALSE(font->HasGlyph(Glyph('z')));
        EXPECT_EQ(font->GlyphWidth(Glyph('z')), 0);
        Clear();
        font->DrawText(10, 10, "z\x01z", 0, TextRampWhite);
        EXPECT_TRUE(Columns(0, 480, TextRampWhite[15]).empty());
        font->DrawText(10, 10, "AzB", 0, TextRampWhite);
        // The missing z takes no room: A covers columns 10 to 15 and advances 8, so B starts at
        // 18.
        const std::set<int> expected = [&] {
            std::set<int> s = Span(10, 10 + TestWidth(Glyph('A')));
            for (int x : Span(10 + Adv('A'), 10 + Adv('A') + TestWidth(Glyph('B'))))
                s.insert(x);
            return s;
        }();
        EXPECT_EQ(Columns(10, kLineHeight, TextRampWhite[15]), expected);
    }
}

TEST_F(FontTest, AlignmentEndsRightAlignedTextExactlyAtX) {
    BuildColourRamps();
    auto font = MakeFont16();
    const WORD white = TextRampWhite[15];
    // The advances are 8 + 6 + 7 + 10 + 8 = 39, so right alignment at x = 100 starts at 61 and
    // centring starts at 100 - 19 = 81.
    const LONG width = font->GetTextWidth("Abc d");
    struct Case {
        DWORD flags;
        LONG left;
        LONG top;
    } cases[] = {
        {0, 100, 50},
        {TextRight, 100 - width, 50},
        {TextCentre, 100 - width / 2, 50},
        {TextBottom, 100, 50 - kLineHeight},
        {TextVCentre, 100, 50 - kLineHeight / 2},
        {TextRight | TextBottom, 100 - width, 50 - kLineHeight},
    };
    for (const Case& c : cases) {
        Clear();
        font->DrawText(100, 50, "Abc d", c.flags, TextRampWhite);
        const std::set<int> cols = Columns(0, 480, white);
        ASSERT_FALSE(cols.empty()) << c.flags;
        EXPECT_EQ(*cols.begin(), c.left) << c.flags;
        // The last glyph's ink, then the spacing, then x.
        EXPECT_EQ(*cols.rbegin() + 1 + kSpacing, c.left + width) << c.flags;
        // Three probes fix the vertical place: ink in the first row, none in the row above and
        // none in the row after the line's ten.
        EXPECT_EQ(At(c.left, c.top), white) << c.flags;
        EXPECT_EQ(At(c.left, c.top - 1), 0) << c.flags;
        EXPECT_EQ(At(c.left, c.top + kLineHeight), 0) << c.flags;
    }
    Clear();
    font->DrawText(100, 50, "Abc d", TextRight, TextRampWhite);
    EXPECT_EQ(*Columns(0, 480, white).rbegin(), 100 - kSpacing - 1);
}

TEST_F(FontTest, TildeUnderlinesTheNextCharacterAndTwoTildesDrawOne) {
    BuildColourRamps();
    auto font = MakeFont16();
    const WORD white = TextRampWhite[15];
    font->DrawText(20, 30, "a~bc", 0, TextRampWhite);
    // Here bx is 25 and cx is 31: the advances of a and b are 5 and 6, and the tilde between them
    // adds nothing.
    const LONG bx = 20 + Adv('a');
    const LONG cx = bx + Adv('b');
    // The glyphs, unmoved by the escape.
    std::set<int> glyphs = Span(20, 20 + TestWidth(Glyph('a')));
    for (int x : Span(bx, bx + TestWidth(Glyph('b'))))
        glyphs.insert(x);
    for (int x : Span(cx, cx + TestWidth(Glyph('c'))))
        glyphs.insert(x);
    EXPECT_EQ(Columns(30, kLineHeight, white), glyphs);
    // The underline: one row below the line, from b's left over b's width (both ends).
    EXPECT_EQ(Columns(30 + kLineHeight, 1, white), Span(bx, bx + TestWidth(Glyph('b')) + 1));
    EXPECT_TRUE(Columns(31 + kLineHeight, 20, white).empty());

    Clear();
    font->DrawText(20, 30, "a~~b", 0, TextRampWhite);
    std::set<int> tilde = Span(20, 20 + TestWidth(Glyph('a')));
    for (int x : Span(20 + Adv('a'), 20 + Adv('a') + TestWidth(Glyph('~'))))
        tilde.insert(x);
    const LONG b2 = 20 + Adv('a') + Adv('~');
    for (int x : Span(b2, b2 + TestWidth(Glyph('b'))))
        tilde.insert(x);
    EXPECT_EQ(Columns(30, kLineHeight, white), tilde);
    EXPECT_TRUE(Columns(30 + kLineHeight, 1, white).empty());
}

// With setting 1, bytes 0x80 to 0xAF move up by 0x30 and 0xE0 to 0xEF by 0x10, while the other
// tested bytes stay. The cases include the ends of those ranges. The mapping is not one to one:
// 0x80 and 0xB0 both give 0xB0.
TEST_F(FontTest, CodePage866MovesBytesToTheFontsGlyphOrder) {
    struct Case {
        BYTE byte;
        BYTE setting0;
        BYTE setting1;
    } cases[] = {
        {0x41, 0x41, 0x41}, {0x7F, 0x7F, 0x7F}, {0x80, 0x80, 0xB0}, {0xAF, 0xAF, 0xDF},
        {0xB0, 0xB0, 0xB0}, {0xDF, 0xDF, 0xDF}, {0xE0, 0xE0, 0xF0}, {0xEF, 0xEF, 0xFF},
        {0xF0, 0xF0, 0xF0}, {0xFF, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        CodePageSetting = 0;
        EXPECT_EQ(MapChar(c.byte), c.setting0) << int(c.byte);
        CodePageSetting = 1;
        EXPECT_EQ(MapChar(c.byte), c.setting1) << int(c.byte);
    }
    CodePageSetting = 1;
    // The glyph number is the mapped byte less 32, here 0xB0 - 0x20 = 0x90.
    EXPECT_EQ(GlyphIndex(0x80), 0x90);
    CodePageSetting = 0;
    EXPECT_EQ(GlyphIndex(0x80), 0x60);
    // Codes below 32 wrap around as a byte: 0x1F - 0x20 gives 0xFF, which lies past the last of
    // the 224 glyphs.
    EXPECT_EQ(GlyphIndex(0x1F), 0xFF);

    // The text is measured and drawn with the mapped glyph.
    BuildColourRamps();
    auto font = MakeFont16();
    for (int setting : {0, 1}) {
        CodePageSetting = setting;
        // Glyph 0x90 is 7 pixels wide and glyph 0x60 is 4, so measuring or drawing without the
        // mapping gives a different result.
        const LONG glyph = setting ? 0x90 : 0x60;
        EXPECT_EQ(font->GetTextWidth("\x80"), TestWidth(glyph) + kSpacing);
        Clear();
        font->DrawText(0, 0, "\x80", 0, TextRampWhite);
        EXPECT_EQ(Columns(0, kLineHeight, TextRampWhite[15]), Span(0, TestWidth(glyph)));
    }
}

// The pair ends a piece and is dropped, so a pair at the very end adds no empty piece, while two
// in a row leave one between. A lone CR, or LF before CR, stays in the text.
TEST_F(FontTest, SplitLinesCutsOnlyAtCrLfPairs) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\r\n", {"one"}},
        {"a\rb", {"a\rb"}},
        {"a\n\rb", {"a\n\rb"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.pieces) << '"' << c.text << '"';
}

TEST_F(FontTest, WrapMakesParagraphsOfWholeWords) {
    BuildColourRamps();
    auto font = MakeFont16();
    const LONG abc = font->GetTextWidth("abc ");
    // A '\r' at the end of a line marks the last line of a paragraph, which is then drawn ragged.
    // Spaces at a break and at the edges of the text are dropped. The width test is strict: abc
    // def measures 50 and stays together at 51 but breaks at 50.
    struct Case {
        const char* text;
        LONG width;
        std::vector<std::string> lines;
    } cases[] = {
        // Room for the first word and its space only.
        {"abc def", abc + 1, {"abc", "def\r"}},
        // The whole text fits (the width must be above it).
        {"abc def", font->GetTextWidth("abc def") + 1, {"abc def\r"}},
        {"abc def", font->GetTextWidth("abc def"), {"abc", "def\r"}},
        // A word wider than the width goes whole.
        {"abcdefgh ij", 10, {"abcdefgh", "ij\r"}},
        {"ab abcdefghij ", 20, {"ab", "abcdefghij\r"}},
        {"  abc   def  ", abc + 1, {"abc", "def\r"}},
        {"abc def\r\nghi", 1000, {"abc def\r", "ghi\r"}},
        {"abc\r\n\r\ndef", 1000, {"abc\r", "\r", "def\r"}},
        {"a\rb", 1000, {"a\rb\r"}},
        {"", 1000, {}},
    };
    for (const Case& c : cases) {
        // The left edge is 40, so wrapping has to use right minus left; using right alone would
        // let longer lines through.
        const RECT rect = {40, 0, 40 + c.width, 100};
        EXPECT_EQ(font->WrapText(rect, c.text), c.lines) << '"' << c.text << "\" " << c.width;
    }
    // Every line of a long text fits unless it is a single word.
    const std::string text = "the quick brown fox jumps over the lazy dog and runs far away "
                             "into the dark wood where nobody finds it again";
    const RECT narrow = {0, 0, 90, 100};
    const std::vector<std::string> lines = font->WrapText(narrow, text);
    ASSERT_GT(lines.size(), 3u);
    std::string joined;
    for (const std::string& line : lines) {
        std::string plain = line;
        if (!plain.empty() && plain.back() == '\r')
            plain.pop_back();
        EXPECT_LT(font->GetTextWidth(plain), 90) << line;
        joined += (joined.empty() ? "" : " ") + plain;
    }
    // Joined with single spaces the lines give the text again, so no word was lost, repeated or
    // cut.
    EXPECT_EQ(joined, text);
    EXPECT_EQ(lines.back().back(), '\r');
}

TEST_F(FontTest, ParagraphsAreIndentedJustifiedAndEndRagged) {
    BuildColourRamps();
    auto font = MakeFont16();
    const WORD white = TextRampWhite[15];
    const RECT rect = {50, 20, 50 + 120, 200};
    const std::vector<std::string> lines =
        font->WrapText(rect, "aa bb cc dd ee ff gg hh ii jj kk ll mm nn\r\noo pp");
    ASSERT_GE(lines.size(), 4u);
    font->DrawLinesInRect(rect, 0, 100, lines, TextRampWhite, 0);
    // The first line of a paragraph is indented by the width of the '@' glyph, 5 pixels here,
    // without the spacing.
    const LONG indent = TestWidth(Glyph('@'));
    for (size_t a = 0; a < lines.size(); ++a) {
        const int y = 20 + int(a) * kLineHeight;
        const std::set<int> cols = Columns(y, kLineHeight, white);
        ASSERT_FALSE(cols.empty()) << a;
        const bool first = a == 0 || lines[a - 1].back() == '\r';
        const bool last = lines[a].back() == '\r';
        EXPECT_EQ(*cols.begin(), 50 + (first ? indent : 0)) << a;
        std::string plain = lines[a];
        if (last)
            plain.pop_back();
        // Ragged lines are measured exactly. Justified ones may be off by one pixel, because the
        // share of each gap need not be a whole number.
        if (last) {
            // Ragged: the words one after the other.
            EXPECT_EQ(*cols.rbegin() + 1 + kSpacing,
                      50 + (first ? indent : 0) + font->GetTextWidth(plain))
                << a;
        } else {
            // Justified: the last word's advance ends at the rectangle's right edge.
            EXPECT_NEAR(*cols.rbegin() + 1 + kSpacing, rect.right, 1) << a;
        }
    }
    // A range of lines starts at the rectangle's top.
    Clear();
    // The range is half open: 1 to 2 draws just the second line, in the first row of the
    // rectangle.
    font->DrawLinesInRect(rect, 1, 2, lines, TextRampWhite, 15);
    EXPECT_FALSE(Columns(20, kLineHeight, white).empty());
    EXPECT_TRUE(Columns(20 + kLineHeight, 100, white).empty());
}

TEST_F(FontTest, JustifiedWordsShareTheGapsEqually) {
    BuildColourRamps();
    auto font = MakeFont16();
    const WORD white = TextRampWhite[15];
    font->DrawJustifiedLine(10, 10, 200, "  aa   bb cc ", TextRampWhite);
    const LONG wa = font->GetTextWidth("aa"), wb = font->GetTextWidth("bb"),
               wc = font->GetTextWidth("cc");
    // The words measure 10, 12 and 14, which leaves 200 - 36 = 164 and two gaps of 82. The words
    // start at 10, 102 and 196, and the last advance ends at 210. The extra spaces in the text
    // don't count.
    const double gap = double(200 - wa - wb - wc) / 2;
    const std::set<int> cols = Columns(10, kLineHeight, white);
    EXPECT_TRUE(cols.count(10));
    const LONG bx = LONG(10 + wa + gap), cx = LONG(10 + wa + wb + 2 * gap);
    EXPECT_TRUE(cols.count(bx) && !cols.count(bx - 1)) << bx;
    EXPECT_TRUE(cols.count(cx) && !cols.count(cx - 1)) << cx;
    Clear();
    // A single word has no gap to take up the rest, so it stays at the left edge.
    font->DrawJustifiedLine(10, 10, 200, "alone", TextRampWhite);
    EXPECT_EQ(*Columns(10, kLineHeight, white).begin(), 10);
}

TEST_F(FontTest, ShadowIsDrawnFirstAtTheOffset) {
    BuildColourRamps();
    auto font = MakeFont16();
    // The glyph covers columns 10 to 12 and rows 10 to 19; its shadow, moved by 1 both ways,
    // covers columns 11 to 13 and rows 11 to 20. Drawing the shadow last would overwrite much of
    // the glyph.
    font->DrawTextShadow(10, 10, "a", 0, TextRampGold, 1);
    const LONG w = TestWidth(Glyph('a'));
    EXPECT_EQ(At(10, 10), TextRampGold[15]);
    EXPECT_EQ(At(10 + w - 1, 10 + kLineHeight - 1), TextRampGold[15]);
    // Only the shadow shows right of and below the glyph.
    EXPECT_EQ(At(10 + w, 11), ShadowRamp[0]);
    EXPECT_EQ(At(11, 10 + kLineHeight), ShadowRamp[0]);
    EXPECT_EQ(At(10 + w, 10), 0);
}

TEST_F(FontTest, SixteenBitFontBlendsThroughAPaletteTable) {
    BuildColourRamps();
    auto font = MakeFont16a();
    EXPECT_EQ(font->GetTextWidth("ab"), Adv('a') + Adv('b'));
    // Glyph pixels are colour 255 at full opacity: the palette's colour itself.
    font->DrawText(10, 10, "a", 0, FontPaletteGold->Table());
    EXPECT_EQ(At(10, 10), PixelFormat.MakePixel(185, 159, 73));
    // Null takes the glyph set's own palette (grey 255 here).
    font->DrawText(10, 30, "a", 0, nullptr);
    EXPECT_EQ(At(10, 30), PixelFormat.MakePixel(255, 255, 255));
    font->DrawTextShadow(100, 10, "a", 0, FontPaletteYellow->Table(), 1);
    EXPECT_EQ(At(100 + TestWidth(Glyph('a')), 11), 0);
    // A black shadow on a cleared buffer reads as 0 like the background, so the table in use is
    // compared directly.
    EXPECT_EQ(font->ShadowColours(), FontPaletteBlack->Table());
    font->DrawText(200, 50, "ab", TextRight, FontPaletteGold->Table());
    EXPECT_EQ(At(200 - Adv('a') - Adv('b'), 50), PixelFormat.MakePixel(185, 159, 73));
    EXPECT_EQ(At(200 - Adv('a') - Adv('b') - 1, 50), 0);
}

// Entries 0 and 15 are the ends of a ramp. Most ramps go from black to their colour, but the
// fading ramp ends in black, two run between colours and the shadow ramp has the same grey at both
// ends.
TEST_F(FontTest, RampEndPointsInBothPixelFormats) {
    struct Ramp {
        const WORD* ramp;
        int first[3];
        int last[3];
    };
    const Ramp ramps[] = {
        {TextRampWhite, {0, 0, 0}, {255, 255, 255}},
        {TextRampLightGrey, {0, 0, 0}, {210, 210, 210}},
        {TextRampGold, {0, 0, 0}, {185, 159, 73}},
        {TextRampSeaGreen, {0, 0, 0}, {107, 154, 120}},
        {TextRampYellow, {0, 0, 0}, {255, 255, 64}},
        {TextRampRed, {0, 0, 0}, {255, 64, 64}},
        {TextRampGreen, {0, 0, 0}, {64, 255, 64}},
        {TextRampTan, {0, 0, 0}, {160, 120, 50}},
        {TextRampBrown, {0, 0, 0}, {139, 65, 32}},
        {TextRampOrange, {0, 0, 0}, {150, 90, 0}},
        {TextRampRedToGreenDark, {141, 0, 0}, {80, 126, 49}},
        {TextRampRedToGreen, {255, 0, 0}, {80, 252, 98}},
        {TextRampFading, {160, 148, 88}, {0, 0, 0}},
        {ShadowRamp, {8, 8, 8}, {8, 8, 8}},
    };
    // Exact 16-bit values of a few: white, the shadow grey and gold's end.
    struct Format {
        bool is555;
        // In the 5-6-5 layout gold packs 23, 39 and 9 into 0xBCE9; in 5-5-5 green loses one more
        // bit and gives 19, so the value is 0x5E69.
        WORD white, shadow, gold;
    } formats[] = {
        {false, 0xFFFF, 0x0841, WORD((185 >> 3) << 11 | (159 >> 2) << 5 | 73 >> 3)},
        {true, 0x7FFF, 0x0421, WORD((185 >> 3) << 10 | (159 >> 3) << 5 | 73 >> 3)},
    };
    for (const Format& f : formats) {
        // SetUp has already opened a display, so it is closed before the next is opened; TearDown
        // closes the last one.
        Close();
        Open(f.is555);
        // The display rebuilds the ramps whenever it reads the pixel format.
        EXPECT_EQ(TextRampWhite[15], f.white);
        EXPECT_EQ(ShadowRamp[7], f.shadow);
        EXPECT_EQ(TextRampGold[15], f.gold);
        for (const Ramp& r : ramps) {
            EXPECT_EQ(r.ramp[0], PixelFormat.MakePixel(r.first[0], r.first[1], r.first[2]));
            EXPECT_EQ(r.ramp[15], PixelFormat.MakePixel(r.last[0], r.last[1], r.last[2]));
        }
        // Font palettes: level 15 of colour 255 is the colour, colour 0 is black.
        const struct {
            CGamePalette* palette;
            int c[3];
        } palettes[] = {{FontPaletteGold, {185, 159, 73}},
                        {FontPaletteYellow, {255, 255, 116}},
                        {FontPaletteBlack, {0, 0, 0}},
                        {FontPaletteBrown, {65, 47, 20}},
                        {FontPalettePurple, {101, 39, 61}}};
        for (const auto& p : palettes) {
            ASSERT_NE(p.palette, nullptr);
            ASSERT_GE(p.palette->Levels(), 16);
            EXPECT_EQ(p.palette->Row(15)[255], PixelFormat.MakePixel(p.c[0], p.c[1], p.c[2]));
            EXPECT_EQ(p.palette->Row(15)[0], 0);
            // Level 7 is half of level 15: gold gives 92, 79 and 36 before packing.
            EXPECT_EQ(p.palette->Row(7)[255],
                      PixelFormat.MakePixel(p.c[0] / 2, p.c[1] / 2, p.c[2] / 2));
        }
    }
}

// The file is a plain row of 32-bit little-endian widths, one for each character from code 32 on,
// with 0 and MaxGlyphWidth both allowed.
TEST(FontWidths, ReaderChecksTheFile) {
    std::vector<LONG> widths;
    std::string error;
    BYTE good[12];
    PutLE32(good, 4);
    PutLE32(good + 4, 0);
    PutLE32(good + 8, DWORD(MaxGlyphWidth));
    ASSERT_TRUE(CGameFont::ParseWidths(good, sizeof good, &widths, &error)) << error;
    EXPECT_EQ(widths, (std::vector<LONG>{4, 0, MaxGlyphWidth}));
    // An empty file is valid and clears the widths left by the call before.
    EXPECT_TRUE(CGameFont::ParseWidths(good, 0, &widths, &error));
    EXPECT_TRUE(widths.empty());

    EXPECT_FALSE(CGameFont::ParseWidths(good, 11, &widths, &error));
    EXPECT_NE(error.find("32-bit"), std::string::npos) << error;
    // The last two are negative as signed numbers, so the check has to refuse both ends of the
    // range.
    for (DWORD bad : {DWORD(MaxGlyphWidth + 1), 0xFFFFFFFFu, 0x80000000u}) {
        BYTE file[8];
        PutLE32(file, 5);
        PutLE32(file + 4, bad);
        error.clear();
        EXPECT_FALSE(CGameFont::ParseWidths(file, 8, &widths, &error)) << bad;
        EXPECT_NE(error.find("character 33"), std::string::npos) << error;
    }
}

TEST(FontFiles, AMissingWidthsFileIsAFileErrorAndABadOneIsFatal) {
    testing_support::TempDir dir;
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    auto savedFatal = platform::SetFatalHook([](const char* text) { throw Fatal(text); });
    dir.Write("graphics/font9/font9.16", SetBytes(SetKind::Sprite16, BlockGlyphs(3, 15)));
    EXPECT_THROW(CGameFont16("graphics\\font9\\font9", 2), CFileException);
    dir.Write("graphics/font9/font9.dat", std::string("\x01\x00\x00", 3));
    try {
        CGameFont16 font("graphics\\font9\\font9", 2);
        ADD_FAILURE() << "a bad widths file loaded";
    } catch (const Fatal& e) {
        EXPECT_NE(std::string(e.what()).find("font9.dat"), std::string::npos) << e.what();
    }
    // Two widths, 5 and 6, stand for the space and '!'. The quote is glyph 2, which has a picture
    // but no width, so it measures 0.
    dir.Write("graphics/font9/font9.dat", std::string("\x05\x00\x00\x00\x06\x00\x00\x00", 8));
    CGameFont16 font("graphics\\font9\\font9", 2);
    EXPECT_EQ(font.GetTextWidth("!"), 6 + 2);
    EXPECT_EQ(font.GetTextWidth("\""), 0);
    // The glyph file is fatal when missing.
    EXPECT_THROW(CGameFont16a("graphics\\font9\\font9", 2), Fatal);
    platform::SetFatalHook(savedFatal);
    ReplaceFileSystem(std::move(saved));
}

TEST_F(FontTest, SampleFontsLoadFromTheBuiltGameFolder) {
    auto saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("graphics.res");
    LoadFonts();
    // The old file system goes back before the checks, so a failed ASSERT can't leave the game
    // folder installed for later tests.
    ReplaceFileSystem(std::move(saved));
    ASSERT_TRUE(Font1 && Font2 && Font3 && Font4);
    // Line heights chosen for the screens: tooltip lines of Font2 lie 14 pixels apart.
    EXPECT_EQ(Font1->LineHeight(), 14);
    EXPECT_EQ(Font2->LineHeight(), 12);
    EXPECT_EQ(Font3->LineHeight(), 11);
    EXPECT_EQ(Font4->LineHeight(), 18);
    EXPECT_NE(dynamic_cast<const CSprite16*>(&Font1->Glyphs()), nullptr);
    EXPECT_NE(dynamic_cast<const CA16*>(&Font4->Glyphs()), nullptr);
    for (CGameFont* font : {Font1, Font2, Font3, Font4}) {
        EXPECT_EQ(font->Glyphs().FrameCount(), 224);
        for (LONG g = 0; g < 224; ++g) {
            ASSERT_TRUE(font->HasGlyph(g)) << g;
            EXPECT_EQ(font->Glyphs().GetHeight(g), font->LineHeight()) << g;
        }
        for (char c = '!'; c <= '~'; ++c)
            EXPECT_GT(font->GlyphWidth(Glyph(c)), 0) << c;
        EXPECT_GT(font->GetTextWidth("MMMM"), font->GetTextWidth("iiii"));
        // Letters with accents (Windows-1252) are real glyphs, as wide as their base letter
        // or close to it.
        EXPECT_NEAR(font->GetTextWidth("\xC4"), font->GetTextWidth("A"), 2);
    }
    Font2->DrawText(10, 10, "Tooltip", 0, TextRampTan);
    Font4->DrawText(10, 40, "Caption", 0, FontPaletteGold->Table());
    // Glyphs hold their coverage as ramp entries (16-colour fonts) or opacity (Font4).
    const std::set<WORD> tanRamp(TextRampTan + 1, TextRampTan + 16);
    int tan = 0, gold = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            tan += tanRamp.count(At(x, y)) ? 1 : 0;
            gold += At(x, y) == PixelFormat.MakePixel(185, 159, 73);
        }
    }
    EXPECT_GT(tan, 10);
    EXPECT_GT(gold, 10);
}
