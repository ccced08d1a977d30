// Bitmap fonts and text colours. A font is a sprite set whose frame i is the glyph of character
// code 32 + i and a widths file ("<name>.dat": little-endian 32-bit advance widths, entry i for
// character 32 + i); every character also advances by the font's spacing, and a space by half
// the line height more. The line height is the height of frame 0 (the space).
//
// In a text "~" underlines the next character and "~~" stands for one "~" (16-colour fonts).
// A character whose glyph lies beyond the widths file or the glyph set is zero-width and is
// not drawn. Texts are bytes of the game's code page; with the code-page setting 1 (866) some
// bytes are moved to the glyph order of the font files (MapChar).
//
// Text colours: thirteen ramps of 16 pixels (entry 15 the full colour) for the 16-colour fonts
// and five font palettes (16 levels) for the 16-bit font, rebuilt for the pixel format at every
// display set-up. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/graphics/gamebitmap.h"
#include "platform/file.h"
#include "platform/wintypes.h"

// DrawText flags.
inline constexpr DWORD TextRight = 1;   // x is the right end
inline constexpr DWORD TextCentre = 2;  // centred on x
inline constexpr DWORD TextBottom = 4;  // y is the bottom
inline constexpr DWORD TextVCentre = 8; // centred vertically on y

// Widths of more than this many pixels make a widths file bad.
inline constexpr LONG MaxGlyphWidth = 4096;

class CGameFont {
public:
    virtual ~CGameFont();
    CGameFont(const CGameFont&) = delete;
    CGameFont& operator=(const CGameFont&) = delete;

    // colours: a 16-entry ramp (CGameFont16) or a 16-level palette table, null for the
    // glyph set's own (CGameFont16a).
    virtual void DrawText(LONG x, LONG y, const char* text, DWORD flags, const WORD* colours) const;
    virtual const WORD* ShadowColours() const { return nullptr; }

    // The text in ShadowColours at (x + offset, y + offset), then in colours at (x, y).
    void DrawTextShadow(LONG x, LONG y, const char* text, DWORD flags, const WORD* colours,
                        LONG offset) const;

    // Pixels the text advances, the spacing after its last character included.
    LONG GetTextWidth(std::string_view text) const;
    LONG GetTextWidth(const char* text) const;
    LONG LineHeight() const;
    // Advance width entry of a glyph (without the spacing); 0 beyond the file or the set.
    LONG GlyphWidth(LONG glyph) const;
    bool HasGlyph(LONG glyph) const;
    LONG Spacing() const { return m_spacing; }
    const CGameBitmap& Glyphs() const { return *m_glyphs; }

    // Word wrap to the width of rect. Each paragraph's last line ends with a CR.
    std::vector<std::string> WrapLine(const RECT& rect, std::string_view line) const;
    std::vector<std::string> WrapText(const RECT& rect, std::string_view text) const;

    // The words of the line (cut at spaces) spread over width: equal gaps, the first word at x.
    void DrawJustifiedLine(LONG x, LONG y, LONG width, std::string_view line,
                           const WORD* colours) const;
    void DrawJustifiedLineShadow(LONG x, LONG y, LONG width, std::string_view line,
                                 const WORD* colours) const;
    // Lines first .. last - 1 of a wrapped text, one lineHeight apart (0: the line height).
    // A paragraph's first line is indented by the width of "@"; its last line is ragged, the
    // others justified.
    void DrawLinesInRect(const RECT& rect, LONG first, LONG last,
                         const std::vector<std::string>& lines, const WORD* colours,
                         LONG lineHeight) const;
    void DrawLinesInRectShadow(const RECT& rect, LONG first, LONG last,
                               const std::vector<std::string>& lines, const WORD* colours,
                               LONG lineHeight) const;

    // Reads a widths file whole. False with the reason for a file that is not a whole number of
    // entries or holds a width outside 0 .. MaxGlyphWidth.
    static bool ReadWidths(CFile& file, std::vector<LONG>* widths, std::string* error);
    static bool ParseWidths(const BYTE* data, size_t size, std::vector<LONG>* widths,
                            std::string* error);

protected:
    // Takes a loaded glyph set; reads "<name>.dat" (a missing file raises CFileException, a
    // bad one ends the program).
    CGameFont(std::unique_ptr<CGameBitmap> glyphs, const std::string& name, LONG spacing);
    // For tests and tools: the widths given.
    CGameFont(std::unique_ptr<CGameBitmap> glyphs, std::vector<LONG> widths, LONG spacing);

    // The x where a text starts and the y of its top under the alignment flags.
    void Align(const char* text, DWORD flags, LONG* x, LONG* y) const;
    void DrawLines(const RECT& rect, LONG first, LONG last, const std::vector<std::string>& lines,
                   const WORD* colours, LONG lineHeight, bool shadow) const;
    void DrawJustified(LONG x, LONG y, LONG width, std::string_view line, const WORD* colours,
                       bool shadow) const;

    std::unique_ptr<CGameBitmap> m_glyphs;
    std::vector<LONG> m_widths;
    LONG m_spacing;
};

// ".16" glyphs drawn through a 16-entry ramp; "~" escapes.
class CGameFont16 : public CGameFont {
public:
    CGameFont16(const char* name, LONG spacing);
    CGameFont16(std::unique_ptr<CSprite16> glyphs, std::vector<LONG> widths, LONG spacing);

    void DrawText(LONG x, LONG y, const char* text, DWORD flags,
                  const WORD* colours) const override;
    // ShadowRamp.
    const WORD* ShadowColours() const override;
};

// ".16a" glyphs (palette of 16 levels, mode 4) drawn through a 16-level palette table; no
// escapes.
class CGameFont16a : public CGameFont {
public:
    CGameFont16a(const char* name, LONG spacing);
    CGameFont16a(std::unique_ptr<CA16> glyphs, std::vector<LONG> widths, LONG spacing);

    void DrawText(LONG x, LONG y, const char* text, DWORD flags,
                  const WORD* colours) const override;
    // The table of FontPaletteBlack.
    const WORD* ShadowColours() const override;
};

extern CGameFont* Font1;
extern CGameFont* Font2;
extern CGameFont* Font3;
extern CGameFont* Font4;

// graphics\font1\font1 .. graphics\font4\font4, spacing 2.
void LoadFonts();
// Deletes the fonts and the font palettes.
void FreeFonts();

// Glyph order of the font files: with CodePageSetting 1, bytes 0x80..0xAF become byte + 0x30
// and 0xE0..0xEF byte + 0x10.
BYTE MapChar(BYTE c);
// The glyph of a byte: (MapChar(c) - 32) modulo 256.
LONG GlyphIndex(BYTE c);

// The text cut at each CR LF pair; a lone CR stays; a non-empty rest is the last piece.
std::vector<std::string> SplitLines(std::string_view text);

extern WORD TextRampWhite[16];
extern WORD TextRampLightGrey[16];
extern WORD TextRampGold[16];
extern WORD TextRampSeaGreen[16];
extern WORD TextRampYellow[16];
extern WORD TextRampRed[16];
extern WORD TextRampGreen[16];
extern WORD TextRampTan[16];
extern WORD TextRampBrown[16];
extern WORD TextRampOrange[16];
extern WORD TextRampRedToGreenDark[16];
extern WORD TextRampRedToGreen[16];
extern WORD TextRampFading[16];
// Every entry the grey 8, 8, 8.
extern WORD ShadowRamp[16];

// Built with 16 levels in mode 4 from a palette whose entry i is c x i / 255 for colour c.
extern CGamePalette* FontPaletteGold;
extern CGamePalette* FontPaletteYellow;
extern CGamePalette* FontPaletteBlack;
extern CGamePalette* FontPaletteBrown;
extern CGamePalette* FontPalettePurple;

// The ramps and font palettes for the current pixel format (the display calls it at every
// set-up).
void BuildColourRamps();
