/*
 * Measures, wraps and draws text with bitmap fonts, and builds the colour tables they are drawn
 * with. WrapText cuts a text into lines and marks paragraph ends with a CR; DrawLines reads those
 * marks to indent, justify or leave a line ragged, and passes the words to the virtual DrawText of
 * the font class. Measuring and drawing must agree on the advance of a character, or wrapped lines
 * would miss their width. The global fonts and palettes are owned here through raw pointers:
 * LoadFonts and BuildColourRamps fill them, FreeFonts deletes them.
 */
#include "foundation/text/font.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "platform/endian.h"
#include "platform/msgbox.h"

CGameFont* Font1 = nullptr;
CGameFont* Font2 = nullptr;
CGameFont* Font3 = nullptr;
CGameFont* Font4 = nullptr;

WORD TextRampWhite[16];
WORD TextRampLightGrey[16];
WORD TextRampGold[16];
WORD TextRampSeaGreen[16];
WORD TextRampYellow[16];
WORD TextRampRed[16];
WORD TextRampGreen[16];
WORD TextRampTan[16];
WORD TextRampBrown[16];
WORD TextRampOrange[16];
WORD TextRampRedToGreenDark[16];
WORD TextRampRedToGreen[16];
WORD TextRampFading[16];
WORD ShadowRamp[16];

CGamePalette* FontPaletteGold = nullptr;
CGamePalette* FontPaletteYellow = nullptr;
CGamePalette* FontPaletteBlack = nullptr;
CGamePalette* FontPaletteBrown = nullptr;
CGamePalette* FontPalettePurple = nullptr;

namespace {

constexpr BYTE kEscape = '~';
constexpr int kGlyphCount = 256;
// Drawing stops once a text has run this far right: nothing of it can be seen any more.
constexpr LONGLONG kFarRight = LONGLONG(INT_MAX) / 2;

// CR counts as a blank, so trimming also removes a paragraph mark; WrapLine therefore adds its CR
// after trimming.
constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

std::string_view TrimRight(std::string_view s) {
    const size_t last = s.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

bool EndsWithCr(const std::string& s) {
    return !s.empty() && s.back() == '\r';
}

// Positions are summed in 64 bits and brought back here, so that extreme coordinates stop at the
// ends of the LONG range instead of wrapping.
LONG ClampToLong(LONGLONG v) {
    return LONG(std::clamp<LONGLONG>(v, INT_MIN, INT_MAX));
}

} // namespace

// --- Character mapping

BYTE MapChar(BYTE c) {
    // Bytes that are not moved keep their own place, so 0x80 and 0xB0 both end at 0xB0 and share a
    // glyph.
    if (CodePageSetting == 1) {
        if (c >= 0x80 && c <= 0xAF)
            return BYTE(c + 0x30);
        if (c >= 0xE0 && c <= 0xEF)
            return BYTE(c + 0x10);
    }
    return c;
}

LONG GlyphIndex(BYTE c) {
    // The mask wraps codes below 32 to the top of the set: 'A' (65) gives 33, while a line feed
    // (10) gives -22, which becomes 234.
    return LONG((MapChar(c) - 32) & (kGlyphCount - 1));
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Written as i + 1 < size because size - 1 would wrap for an empty text. "a", CR LF, CR LF,
    // "b" gives "a", "" and "b"; a CR LF at the very end adds no empty piece.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    if (start < text.size())
        pieces.emplace_back(text.substr(start));
    return pieces;
}

// --- CGameFont

CGameFont::CGameFont(std::unique_ptr<CGameBitmap> glyphs, const std::string& name, LONG spacing)
    : m_glyphs(std::move(glyphs)), m_spacing(spacing) {
    const std::string file = name + ".dat";
    CResFile widths(file.c_str(), CFile::modeRead);
    std::string error;
    if (!ReadWidths(widths, &m_widths, &error)) {
        const std::string text = "FATAL ERROR: can't load " + file + ": " + error;
        FatalExit(text.c_str());
    }
}

CGameFont::CGameFont(std::unique_ptr<CGameBitmap> glyphs, std::vector<LONG> widths, LONG spacing)
    : m_glyphs(std::move(glyphs)), m_widths(std::move(widths)), m_spacing(spacing) {}

CGameFont::~CGameFont() = default;

// The result is built in a local vector and moved out at the end, so *widths is unchanged on
// failure. An empty input succeeds with no widths, which leaves the font without any glyph to
// draw.
bool CGameFont::ParseWidths(const BYTE* data, size_t size, std::vector<LONG>* widths,
                            std::string* error) {
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    if (size % 4 != 0)
        return fail("the widths file is not a whole number of 32-bit entries");
    std::vector<LONG> out(size / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        const LONG w = LONG(GetLE32(data + 4 * i));
        // Entries with the top bit set turn negative in the cast and are refused here too.
        if (w < 0 || w > MaxGlyphWidth)
            return fail("the width " + std::to_string(w) + " of character " +
                        std::to_string(32 + i) + " is out of range");
        out[i] = w;
    }
    *widths = std::move(out);
    return true;
}

bool CGameFont::ReadWidths(CFile& file, std::vector<LONG>* widths, std::string* error) {
    const DWORD length = file.GetLength();
    std::vector<BYTE> bytes(length);
    file.SeekToBegin();
    if (length && file.Read(bytes.data(), length) != length) {
        if (error)
            *error = "the file is shorter than its length";
        return false;
    }
    return ParseWidths(bytes.data(), bytes.size(), widths, error);
}

// The sign is tested before the cast to size_t, which would turn a negative index into a huge one.
// A glyph needs both a width entry and a frame, so the shorter of the two limits the font.
bool CGameFont::HasGlyph(LONG glyph) const {
    return glyph >= 0 && size_t(glyph) < m_widths.size() && glyph < m_glyphs->FrameCount();
}

LONG CGameFont::GlyphWidth(LONG glyph) const {
    return HasGlyph(glyph) ? m_widths[size_t(glyph)] : 0;
}

LONG CGameFont::LineHeight() const {
    return m_glyphs->GetHeight(0);
}

namespace {

// The advance of one character (not an escape).
LONG Advance(const CGameFont& font, BYTE c) {
    const LONG glyph = GlyphIndex(c);
    if (!font.HasGlyph(glyph))
        return 0;
    LONG a = font.GlyphWidth(glyph) + font.Spacing();
    if (MapChar(c) == ' ')
        a += font.LineHeight() / 2;
    return a;
}

// The width of every prefix of the text that doesn't split a "~~" pair: widths[k] for the
// first k bytes.
std::vector<LONGLONG> PrefixWidths(const CGameFont& font, std::string_view text) {
    // One pass gives all the prefix widths, so WrapLine can test a cut at any space without
    // measuring again. A single "~" adds nothing.
    std::vector<LONGLONG> widths(text.size() + 1, 0);
    LONGLONG w = 0;
    size_t i = 0;
    while (i < text.size()) {
        const BYTE c = BYTE(text[i]);
        if (c == kEscape) {
            if (i + 1 < text.size() && BYTE(text[i + 1]) == kEscape) {
                // The position inside a "~~" pair gets the width before the pair; the whole
                // advance is counted after its second byte.
                widths[i + 1] = w;
                w += Advance(font, kEscape);
                i += 2;
            } else {
                i += 1;
            }
        } else {
            w += Advance(font, c);
            i += 1;
        }
        widths[i] = w;
    }
    return widths;
}

} // namespace

// Follows the same escape rules as PrefixWidths but keeps only the total. The sum runs in 64 bits
// and is clamped at the end.
LONG CGameFont::GetTextWidth(std::string_view text) const {
    LONGLONG w = 0;
    size_t i = 0;
    while (i < text.size()) {
        const BYTE c = BYTE(text[i]);
        if (c == kEscape) {
            if (i + 1 < text.size() && BYTE(text[i + 1]) == kEscape) {
                w += Advance(*this, kEscape);
                i += 2;
            } else {
                i += 1;
            }
            continue;
        }
        w += Advance(*this, c);
        ++i;
    }
    return ClampToLong(w);
}

LONG CGameFont::GetTextWidth(const char* text) const {
    return text ? GetTextWidth(std::string_view(text)) : 0;
}

// Moves x and y from the anchor the caller gave to the top left corner where drawing starts. The
// text is measured only if a horizontal flag asks for it. Halves are cut towards zero: a text 15
// wide centred on 100 starts at 93.
void CGameFont::Align(const char* text, DWORD flags, LONG* x, LONG* y) const {
    if (flags & (TextRight | TextCentre)) {
        const LONG width = GetTextWidth(text);
        if (flags & TextRight)
            *x = ClampToLong(LONGLONG(*x) - width);
        if (flags & TextCentre)
            *x = ClampToLong(LONGLONG(*x) - width / 2);
    }
    if (flags & TextBottom)
        *y = ClampToLong(LONGLONG(*y) - LineHeight());
    if (flags & TextVCentre)
        *y = ClampToLong(LONGLONG(*y) - LineHeight() / 2);
}

// The base class draws nothing; CGameFont16 and CGameFont16a override this.
void CGameFont::DrawText(LONG, LONG, const char*, DWORD, const WORD*) const {}

void CGameFont::DrawTextShadow(LONG x, LONG y, const char* text, DWORD flags, const WORD* colours,
                               LONG offset) const {
    // The shadow goes first so that the text covers it where the two overlap.
    DrawText(ClampToLong(LONGLONG(x) + offset), ClampToLong(LONGLONG(y) + offset), text, flags,
             ShadowColours());
    DrawText(x, y, text, flags, colours);
}

// Greedy wrapping: each round trims the rest, takes as many whole words as fit, and carries on
// behind the cut. Only the last line gets the CR that DrawLines takes for the paragraph's end. A
// line of nothing but blanks comes out as a single CR, like an empty one.
std::vector<std::string> CGameFont::WrapLine(const RECT& rect, std::string_view line) const {
    std::vector<std::string> lines;
    const LONGLONG limit = LONGLONG(rect.right) - rect.left;
    if (line.empty()) {
        // An empty line between paragraphs stays as an empty paragraph.
        lines.emplace_back("\r");
        return lines;
    }
    std::string_view rest = line;
    while (!rest.empty()) {
        rest = Trim(rest);
        const std::vector<LONGLONG> widths = PrefixWidths(*this, rest);
        // The comparison is strict: text exactly as wide as the rectangle is wrapped.
        if (widths.back() < limit) {
            lines.emplace_back(std::string(rest) + '\r');
            break;
        }
        // The longest run of whole words, each cut after its space, that stays below the width.
        size_t cut = 0;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != ' ')
                continue;
            // The space after the word counts towards the width. With a limit of 100 and prefixes
            // of 40, 90 and 130 up to the spaces, the cut falls after the second word. Widths do
            // not shrink along the line, so the first miss ends the search.
            if (widths[i + 1] >= limit)
                break;
            cut = i + 1;
        }
        if (cut == 0) {
            // A word wider than the width goes whole.
            const size_t space = rest.find(' ');
            // The rest was trimmed, so a space cannot stand at its start and the cut is above
            // zero; that keeps the loop moving forward.
            cut = space == std::string_view::npos ? rest.size() : space;
        }
        lines.emplace_back(TrimRight(rest.substr(0, cut)));
        rest = rest.substr(cut);
        // A word too wide for the line can end the paragraph too.
        if (Trim(rest).empty())
            lines.back() += '\r';
    }
    return lines;
}

std::vector<std::string> CGameFont::WrapText(const RECT& rect, std::string_view text) const {
    std::vector<std::string> lines;
    // Each piece is wrapped on its own, so no line mixes words of two paragraphs, and the CR marks
    // keep the paragraphs apart in the joined list.
    for (const std::string& piece : SplitLines(text)) {
        std::vector<std::string> wrapped = WrapLine(rect, piece);
        lines.insert(lines.end(), std::make_move_iterator(wrapped.begin()),
                     std::make_move_iterator(wrapped.end()));
    }
    return lines;
}

void CGameFont::DrawJustified(LONG x, LONG y, LONG width, std::string_view line,
                              const WORD* colours, bool shadow) const {
    std::vector<std::string> words;
    size_t start = 0;
    // Runs of spaces give empty words, which are dropped, so extra spaces in the line do not widen
    // a gap.
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        const std::string_view word = Trim(line.substr(start, end - start));
        if (!word.empty())
            words.emplace_back(word);
        start = end + 1;
    }
    if (words.empty())
        return;
    auto draw = [&](LONG at, const std::string& word) {
        if (shadow)
            DrawTextShadow(at, y, word.c_str(), 0, colours, 1);
        else
            DrawText(at, y, word.c_str(), 0, colours);
    };
    // A single word has no gap to stretch; without this exit the division below would be by zero.
    if (words.size() == 1) {
        draw(x, words[0]);
        return;
    }
    LONGLONG sum = 0;
    for (const std::string& word : words)
        sum += GetTextWidth(word);
    // Words of 20, 30 and 20 in a width of 100 leave 30 for two gaps, 15 each, so they start at x,
    // x + 35 and x + 80. If the words are wider than the line the gap turns negative and they
    // overlap.
    const double gap = double(LONGLONG(width) - sum) / double(words.size() - 1);
    double at = x;
    for (const std::string& word : words) {
        // Only the drawn position is cut to whole pixels; at keeps its fraction, so rounding
        // errors do not add up along the line.
        draw(LONG(std::clamp(std::trunc(at), double(INT_MIN), double(INT_MAX))), word);
        at += double(GetTextWidth(word)) + gap;
    }
}

void CGameFont::DrawJustifiedLine(LONG x, LONG y, LONG width, std::string_view line,
                                  const WORD* colours) const {
    DrawJustified(x, y, width, line, colours, false);
}

void CGameFont::DrawJustifiedLineShadow(LONG x, LONG y, LONG width, std::string_view line,
                                        const WORD* colours) const {
    DrawJustified(x, y, width, line, colours, true);
}

void CGameFont::DrawLines(const RECT& rect, LONG first, LONG last,
                          const std::vector<std::string>& lines, const WORD* colours,
                          LONG lineHeight, bool shadow) const {
    if (lineHeight == 0)
        lineHeight = LineHeight();
    // A line wholly outside the clipping rectangle (a screen's step drawing a small place) is
    // left out: its glyphs, its shadow and its underline stand within a line's height above its
    // place and two below.
    RECT clip;
    GetClipRect(&clip);
    // The larger of the row distance and the glyph height, so tall glyphs in tightly set rows are
    // not skipped too early. It is at least 1.
    const LONGLONG reach = std::max<LONGLONG>({LONGLONG(lineHeight), LineHeight(), 1});
    const LONGLONG end = std::min<LONGLONG>(last, LONGLONG(lines.size()));
    for (LONGLONG a = std::max<LONG>(first, 0); a < end; ++a) {
        const LONGLONG top = LONGLONG(rect.top) + (a - first) * LONGLONG(lineHeight);
        // With a reach of 16, a line at 100 is taken to cover 84 to 134; it is skipped only if the
        // clip starts at 134 or lower down, or ends at 84 or above.
        if (top + 2 * reach + 2 <= clip.top || top - reach >= clip.bottom)
            continue;
        const std::string& line = lines[size_t(a)];
        const bool paragraphEnd = EndsWithCr(line);
        // Looks at the previous line of the whole text, even if that line is before first, so a
        // view scrolled into the middle of a paragraph gets no false indent.
        const bool paragraphStart = a == 0 || EndsWithCr(lines[size_t(a - 1)]);
        // The indent is the advance of "@".
        const LONG indent = paragraphStart ? GlyphWidth(32) : 0;
        const LONG x = ClampToLong(LONGLONG(rect.left) + indent);
        const LONG y = ClampToLong(top);
        // The very last line is drawn ragged even without a CR. The CR itself is cut off, since
        // DrawText would otherwise look it up as glyph 237.
        if (paragraphEnd || a == LONGLONG(lines.size()) - 1) {
            const std::string text = paragraphEnd ? line.substr(0, line.size() - 1) : line;
            if (shadow)
                DrawTextShadow(x, y, text.c_str(), 0, colours, 1);
            else
                DrawText(x, y, text.c_str(), 0, colours);
        } else {
            // The indent is taken off the width, so an indented line still ends at the right edge
            // of the rectangle.
            const LONG width = ClampToLong(LONGLONG(rect.right) - rect.left - indent);
            DrawJustified(x, y, width, line, colours, shadow);
        }
    }
}

void CGameFont::DrawLinesInRect(const RECT& rect, LONG first, LONG last,
                                const std::vector<std::string>& lines, const WORD* colours,
                                LONG lineHeight) const {
    DrawLines(rect, first, last, lines, colours, lineHeight, false);
}

void CGameFont::DrawLinesInRectShadow(const RECT& rect, LONG first, LONG last,
                                      const std::vector<std::string>& lines, const WORD* colours,
                                      LONG lineHeight) const {
    DrawLines(rect, first, last, lines, colours, lineHeight, true);
}

// --- CGameFont16

CGameFont16::CGameFont16(const char* name, LONG spacing)
    : CGameFont(std::make_unique<CSprite16>((std::string(name) + ".16").c_str()), name, spacing) {}

CGameFont16::CGameFont16(std::unique_ptr<CSprite16> glyphs, std::vector<LONG> widths, LONG spacing)
    : CGameFont(std::move(glyphs), std::move(widths), spacing) {}

const WORD* CGameFont16::ShadowColours() const {
    return ShadowRamp;
}

void CGameFont16::DrawText(LONG x, LONG y, const char* text, DWORD flags,
                           const WORD* colours) const {
    if (!text || !colours)
        return;
    Align(text, flags, &x, &y);
    const auto& glyphs = static_cast<const CSprite16&>(*m_glyphs);
    const LONG lineHeight = LineHeight();
    LONGLONG at = x;
    // Reading p[1] stays within the string: *p is not the terminator here, so p[1] is at worst the
    // terminator itself. The limit on at stops long texts before the casts to LONG below could
    // overflow.
    for (const char* p = text; *p && at < kFarRight; ++p) {
        const BYTE c = MapChar(BYTE(p[0]));
        const BYTE d = MapChar(BYTE(p[1]));
        // "~" is not among the bytes MapChar moves, so comparing mapped bytes finds the same
        // escapes as GetTextWidth. A lone "~" at the end of the text is dropped without a line.
        if (c == kEscape && d != kEscape) {
            // Underlines the next character, which is drawn next.
            if (d != 0) {
                // The line lies just under the glyph cell and spans the glyph's width without the
                // spacing, in the full colour of the ramp. The position does not move, since the
                // character itself follows in the next round.
                const LONG underline = ClampToLong(LONGLONG(y) + lineHeight);
                DrawLine(LONG(at), underline, ClampToLong(at + GlyphWidth(GlyphIndex(BYTE(p[1])))),
                         underline, colours[15]);
            }
            continue;
        }
        if (c == kEscape)
            ++p; // "~~": one "~"
        const LONG glyph = GlyphIndex(BYTE(*p));
        if (!HasGlyph(glyph))
            continue;
        // A space is not drawn; it only moves on by half a line height besides its own width and
        // spacing, as in Advance.
        if (c == ' ')
            at += lineHeight / 2;
        else
            glyphs.DrawColoured(LONG(at), y, glyph, colours);
        at += GlyphWidth(glyph) + m_spacing;
    }
}

// --- CGameFont16a

namespace {
// Gives the set its own 16-level table before the base class takes it over, so DrawText has
// something to use if it is called with null colours.
std::unique_ptr<CA16> WithOwnPalette(std::unique_ptr<CA16> glyphs) {
    glyphs->BuildPalette(16, CGamePalette::Opacity, FALSE);
    return glyphs;
}
} // namespace

CGameFont16a::CGameFont16a(const char* name, LONG spacing)
    : CGameFont(WithOwnPalette(std::make_unique<CA16>((std::string(name) + ".16a").c_str())), name,
                spacing) {}

CGameFont16a::CGameFont16a(std::unique_ptr<CA16> glyphs, std::vector<LONG> widths, LONG spacing)
    : CGameFont(WithOwnPalette(std::move(glyphs)), std::move(widths), spacing) {}

const WORD* CGameFont16a::ShadowColours() const {
    // Null until BuildColourRamps has run, and again after FreeFonts; a shadow drawn then falls
    // back to the glyph set's own table.
    return FontPaletteBlack ? FontPaletteBlack->Table() : nullptr;
}

// Unlike the 16-colour version this accepts null colours and draws "~" like any other character.
void CGameFont16a::DrawText(LONG x, LONG y, const char* text, DWORD flags,
                            const WORD* colours) const {
    if (!text)
        return;
    Align(text, flags, &x, &y);
    const auto& glyphs = static_cast<const CA16&>(*m_glyphs);
    const LONG lineHeight = LineHeight();
    LONGLONG at = x;
    for (const char* p = text; *p && at < kFarRight; ++p) {
        const BYTE c = MapChar(BYTE(*p));
        const LONG glyph = GlyphIndex(BYTE(*p));
        if (!HasGlyph(glyph))
            continue;
        if (c == ' ')
            at += lineHeight / 2;
        else
            glyphs.DrawOwnTable(LONG(at), y, glyph, colours, FALSE);
        at += GlyphWidth(glyph) + m_spacing;
    }
}

// --- Loading

namespace {
// Deleting null does nothing and the pointers are cleared, so this can run before the first load
// and several times in a row.
void DeleteFonts() {
    for (CGameFont** font : {&Font1, &Font2, &Font3, &Font4}) {
        delete *font;
        *font = nullptr;
    }
}
} // namespace

void LoadFonts() {
    // Old fonts go first, so loading again does not leak them. Pointers taken from the globals
    // earlier are dangling afterwards. If a constructor throws, the fonts from that one on stay
    // null.
    DeleteFonts();
    Font1 = new CGameFont16("graphics\\font1\\font1", 2);
    Font2 = new CGameFont16("graphics\\font2\\font2", 2);
    Font3 = new CGameFont16("graphics\\font3\\font3", 2);
    Font4 = new CGameFont16a("graphics\\font4\\font4", 2);
}

void FreeFonts() {
    DeleteFonts();
    for (CGamePalette** palette : {&FontPaletteGold, &FontPaletteYellow, &FontPaletteBlack,
                                   &FontPaletteBrown, &FontPalettePurple}) {
        delete *palette;
        *palette = nullptr;
    }
}

// --- Colours

namespace {

struct RampColour {
    int r, g, b;
};

// Takes a plain function pointer, which the captureless lambdas in BuildColourRamps convert to.
// The entries are in the current pixel format and go stale when it changes.
void FillRamp(WORD* ramp, RampColour (*colour)(int)) {
    for (int y = 0; y < 16; ++y) {
        const RampColour c = colour(y);
        ramp[y] = PixelFormat.MakePixel(c.r, c.g, c.b);
    }
}

void BuildFontPalette(CGamePalette** palette, int r, int g, int b) {
    BYTE source[SourcePaletteBytes];
    for (int i = 0; i < 256; ++i) {
        // The order is blue, green, red, then a zero byte. For a red of 185, entry 128 holds 185 *
        // 128 / 255 = 92 and entry 255 the full 185.
        source[4 * i] = BYTE(b * i / 255);
        source[4 * i + 1] = BYTE(g * i / 255);
        source[4 * i + 2] = BYTE(r * i / 255);
        source[4 * i + 3] = 0;
    }
    // The palette object is reused on later calls and only its contents are rebuilt, so pointers
    // to the object stay valid across display set-ups; a pointer from Table() should be fetched
    // again.
    if (!*palette)
        *palette = new CGamePalette;
    (*palette)->Free();
    (*palette)->Build(source, 16, CGamePalette::Opacity, FALSE);
}

} // namespace

// Most ramps climb from black at 0 to their full colour at 15, for instance 17 * 15 = 255 for
// white. Products are formed before the division by 15, so the last entry comes out exact.
void BuildColourRamps() {
    FillRamp(TextRampWhite, [](int y) { return RampColour{17 * y, 17 * y, 17 * y}; });
    FillRamp(TextRampLightGrey, [](int y) { return RampColour{14 * y, 14 * y, 14 * y}; });
    FillRamp(TextRampGold, [](int y) {
        return RampColour{185 * y / 15, 159 * y / 15, 73 * y / 15};
    });
    FillRamp(TextRampSeaGreen, [](int y) { return RampColour{107 * y / 15, 154 * y / 15, 8 * y}; });
    FillRamp(TextRampYellow, [](int y) { return RampColour{17 * y, 17 * y, 64 * y / 15}; });
    FillRamp(TextRampRed, [](int y) { return RampColour{17 * y, 64 * y / 15, 64 * y / 15}; });
    FillRamp(TextRampGreen, [](int y) { return RampColour{64 * y / 15, 17 * y, 64 * y / 15}; });
    FillRamp(TextRampTan, [](int y) { return RampColour{160 * y / 15, 8 * y, 50 * y / 15}; });
    FillRamp(TextRampBrown, [](int y) {
        return RampColour{139 * y / 15, 65 * y / 15, 32 * y / 15};
    });
    FillRamp(TextRampOrange, [](int y) { return RampColour{150 * y / 15, 90 * y / 15, 0}; });
    // Blends between two colours instead of starting at black: from 141, 0, 0 at entry 0 to 80,
    // 126, 49 at entry 15.
    FillRamp(TextRampRedToGreenDark, [](int y) {
        return RampColour{141 - 61 * y / 15, 126 * y / 15, 49 * y / 15};
    });
    FillRamp(TextRampRedToGreen, [](int y) {
        return RampColour{255 - 175 * y / 15, 252 * y / 15, 98 * y / 15};
    });
    // Runs the other way: 160, 148, 88 at entry 0 down to black at entry 15.
    FillRamp(TextRampFading, [](int y) {
        return RampColour{(2400 - 160 * y) / 15, (2220 - 148 * y) / 15, (1320 - 88 * y) / 15};
    });
    FillRamp(ShadowRamp, [](int) { return RampColour{8, 8, 8}; });

    BuildFontPalette(&FontPaletteGold, 185, 159, 73);
    BuildFontPalette(&FontPaletteYellow, 255, 255, 116);
    BuildFontPalette(&FontPaletteBlack, 0, 0, 0);
    BuildFontPalette(&FontPaletteBrown, 65, 47, 20);
    BuildFontPalette(&FontPalettePurple, 101, 39, 61);
}
