// Lettering in the game's sample fonts: the glyph sets and widths files that fontgen made, read
// with the game's own readers and laid out as the game lays out a line (each character advances
// by its width entry and the spacing of 2, a space by half the line height more). The glyphs'
// coverage is blended over a 24-bit canvas in a colour of the caller's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/artgen/canvas.h"

namespace screenart {

using artgen::Canvas24;
using artgen::Rgb;

class Lettering {
public:
    // base: the font's files without their extension ("<stage>/graphics/font4/font4"); a16:
    // a ".16a" set (else ".16"). Stops the generator when the files can't be read.
    Lettering(const std::string& base, bool a16);

    int LineHeight() const { return m_lineHeight; }
    // What the game's GetTextWidth gives for the text.
    int Width(std::string_view text) const;
    // The text with its top-left corner at (x, y), scale times the glyphs' size (smoothed).
    void Draw(Canvas24& c, double x, double y, std::string_view text, Rgb colour,
              double scale = 1.0) const;
    // Shadow one pixel down and right (scaled), then the text.
    void DrawShadowed(Canvas24& c, double x, double y, std::string_view text, Rgb colour,
                      Rgb shadow, double scale = 1.0) const;
    // Centred on (cx, cy).
    void DrawCentred(Canvas24& c, double cx, double cy, std::string_view text, Rgb colour,
                     Rgb shadow, double scale = 1.0) const;
    // The columns of the glyphs' ink (first and last + 1) of the text, from its left edge;
    // both 0 for a text without ink.
    std::pair<int, int> InkColumns(std::string_view text) const;

private:
    struct Glyph {
        int width = 0, height = 0;
        std::vector<int> cover; // 0..16 a pixel
    };
    const Glyph* GlyphOf(unsigned char c) const;
    // Coverage 0..1 of the text at (u, v) in glyph pixels from its top-left.
    double CoverAt(std::string_view text, const std::vector<int>& starts, double u, double v) const;
    std::vector<int> Starts(std::string_view text) const;

    std::vector<Glyph> m_glyphs;
    std::vector<long> m_widths;
    int m_lineHeight = 0;
    static constexpr int kSpacing = 2;
};

} // namespace screenart
