/*
 * Loads a bitmap font from a sprite set and its width table, then blends text written in it onto a
 * canvas. The constructor unpacks the encoded frames once into plain grids of coverage from 0 to
 * 16, so that drawing never touches the encoded runs again. Drawing first lays the text out as pen
 * positions, then asks for the coverage under each target pixel and mixes the colour in by that
 * amount. Positions and widths are in unscaled font pixels; the scale enters only when drawing.
 */
#include "tools/screenart/lettering.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/font.h"
#include "platform/file.h"

namespace screenart {

namespace {

// A set whose encoded frames can be walked.
template <class Set>
struct OpenSet : Set {
    using CGameBitmap::FramePixels;
};

// Copies the bytes out, as a data word in the stream need not lie on an address aligned for WORD.
WORD Word(const BYTE* p) {
    WORD w;
    std::memcpy(&w, p, 2);
    return w;
}

// The runs of a 16-bit frame (see foundation/graphics/blit.h): coverage k + 1 of 16 for each data word.
void Walk16(const BYTE* p, int width, int height, std::vector<int>& cover) {
    // The stream is walked without an end mark: rows counts the rows still to fill and the walk
    // stops when it reaches 0, while row is the one being written.
    int col = 0, row = 0, rows = height;
    for (;;) {
        const WORD w = Word(p);
        p += 2;
        // The low 14 bits are a count and the top two choose its meaning: 0x4001 skips one row,
        // 0x8003 skips three columns, and 0x0002 is followed by two data words.
        const int n = w & 0x3FFF;
        if (w & 0x4000) {
            rows -= n;
            if (rows <= 0)
                return;
            row += n;
        } else if (w & 0x8000) {
            col += n;
        } else {
            for (int i = 0; i < n; ++i)
                cover[size_t(row * width + col + i)] = ((Word(p + 2 * i) >> 9) & 15) + 1;
            p += 2 * n;
            col += n;
        }
        if (col >= width) {
            col = 0;
            if (--rows <= 0)
                return;
            ++row;
        }
    }
}

// The runs of a 4-bit frame: ramp index 1..15 is the coverage.
void Walk4(const BYTE* p, int width, int height, std::vector<int>& cover) {
    int col = 0, row = 0, rows = height;
    for (;;) {
        const unsigned c = *p++;
        const int n = int(c & 0x3F);
        if (c < 0x40) {
            // Each data byte holds two pixels, the low half first. A zero high half in the last
            // byte means that the run has an odd length: 3 bytes ending in 0x05 give 5 pixels. The
            // test for n == 0 keeps p[n - 1] from reading before the run.
            const int pixels = n == 0 ? 0 : (p[n - 1] >> 4) == 0 ? 2 * n - 1 : 2 * n;
            for (int i = 0; i < pixels; ++i) {
                const int index = i % 2 ? p[i / 2] >> 4 : p[i / 2] & 15;
                // Stretches 0..15 to 0..16 with rounding, to match the 16-bit sets: 1 gives 1, 8
                // gives 9 and 15 gives 16.
                cover[size_t(row * width + col + i)] = (index * 16 + 7) / 15;
            }
            p += n;
            col += pixels;
        } else if (c < 0x80) {
            rows -= n;
            if (rows <= 0)
                return;
            row += n;
        } else {
            col += n;
        }
        if (col >= width) {
            col = 0;
            if (--rows <= 0)
                return;
            ++row;
        }
    }
}

template <class Set>
void ReadGlyphs(const std::string& path, bool words, std::vector<std::vector<int>>& covers,
                std::vector<std::pair<int, int>>& sizes) {
    OpenSet<Set> set;
    std::string error;
    try {
        CFile file(path.c_str(), CFile::modeRead);
        if (!set.Read(file, &error))
            artgen::Fail(path + ": " + error);
    } catch (...) {
        artgen::Fail("can't read " + path);
    }
    for (LONG f = 0; f < set.FrameCount(); ++f) {
        const int w = set.GetWidth(f), h = set.GetHeight(f);
        // An empty frame still adds its entry, because a glyph's place in the list is what ties it
        // to its character.
        std::vector<int> cover(size_t(w) * size_t(h), 0);
        if (w > 0 && h > 0) {
            if (words)
                Walk16(set.FramePixels(f), w, h, cover);
            else
                Walk4(set.FramePixels(f), w, h, cover);
        }
        covers.push_back(std::move(cover));
        sizes.emplace_back(w, h);
    }
}

} // namespace

Lettering::Lettering(const std::string& base, bool a16) {
    std::vector<std::vector<int>> covers;
    std::vector<std::pair<int, int>> sizes;
    if (a16)
        ReadGlyphs<CA16>(base + ".16a", true, covers, sizes);
    else
        ReadGlyphs<CSprite16>(base + ".16", false, covers, sizes);
    if (covers.empty())
        artgen::Fail(base + ": a font without glyphs");
    for (size_t i = 0; i < covers.size(); ++i)
        m_glyphs.push_back({sizes[i].first, sizes[i].second, std::move(covers[i])});
    // Glyph 0 belongs to the space (code 32), and its height serves as the line height for the
    // whole font.
    m_lineHeight = m_glyphs[0].height;

    const std::string widths = base + ".dat";
    std::vector<LONG> entries;
    std::string error;
    try {
        CFile file(widths.c_str(), CFile::modeRead);
        if (!CGameFont::ReadWidths(file, &entries, &error))
            artgen::Fail(widths + ": " + error);
    } catch (...) {
        artgen::Fail("can't read " + widths);
    }
    m_widths.assign(entries.begin(), entries.end());
}

// Glyphs start at code 32, so 'A' (65) is glyph 33; codes below 32 wrap to the end, 31 becoming
// 255. A result other than null also promises an entry in m_widths, which Starts relies on.
const Lettering::Glyph* Lettering::GlyphOf(unsigned char c) const {
    const size_t g = size_t((c - 32) & 255);
    if (g >= m_glyphs.size() || g >= m_widths.size())
        return nullptr;
    return &m_glyphs[g];
}

// Gives one pen position per character plus a last one for the end, so empty text yields {0}. A
// character without a glyph keeps its entry but takes no room, which keeps the indices in step
// with the text.
std::vector<int> Lettering::Starts(std::string_view text) const {
    std::vector<int> starts;
    int x = 0;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        starts.push_back(x);
        if (!GlyphOf(c))
            continue;
        x += int(m_widths[size_t((c - 32) & 255)]) + kSpacing;
        // A space is widened beyond its table entry by half the line height.
        if (c == ' ')
            x += m_lineHeight / 2;
    }
    starts.push_back(x);
    return starts;
}

int Lettering::Width(std::string_view text) const {
    return Starts(text).back();
}

// Takes a point in font pixels from the text's top left corner and returns 0 to 1. Where
// neighbouring glyphs overlap the stronger one wins, so shared pixels don't add up.
double Lettering::CoverAt(std::string_view text, const std::vector<int>& starts, double u,
                          double v) const {
    const int px = int(std::floor(u)), py = int(std::floor(v));
    if (py < 0 || py >= m_lineHeight)
        return 0;
    int best = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const Glyph* g = GlyphOf(c);
        if (!g || c == ' ')
            continue;
        const int gx = px - starts[i];
        if (gx < 0 || gx >= g->width || py >= g->height)
            continue;
        best = std::max(best, g->cover[size_t(py * g->width + gx)]);
    }
    return best / 16.0;
}

void Lettering::Draw(Canvas24& c, double x, double y, std::string_view text, Rgb colour,
                     double scale) const {
    const std::vector<int> starts = Starts(text);
    int right = starts.back();
    // A glyph can reach past its own advance, so the right edge comes from the glyph widths as
    // well as the final pen position.
    for (size_t i = 0; i < text.size(); ++i)
        if (const Glyph* g = GlyphOf(static_cast<unsigned char>(text[i])))
            right = std::max(right, starts[i] + g->width);
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const int x1 = int(std::ceil(x + right * scale)), y1 = int(std::ceil(y + m_lineHeight * scale));
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            double a;
            // At scale 1 glyph pixels map one to one onto whole canvas pixels, without smoothing.
            if (scale == 1.0) {
                a = CoverAt(text, starts, tx - x0 + 0.5, ty - y0 + 0.5);
            } else {
                // Bilinear over the glyph pixels' centres.
                const double u = (tx + 0.5 - x) / scale - 0.5, v = (ty + 0.5 - y) / scale - 0.5;
                const double fu = std::floor(u), fv = std::floor(v);
                const double du = u - fu, dv = v - fv;
                auto at = [&](double uu, double vv) {
                    return CoverAt(text, starts, uu + 0.5, vv + 0.5);
                };
                a = at(fu, fv) * (1 - du) * (1 - dv) + at(fu + 1, fv) * du * (1 - dv) +
                    at(fu, fv + 1) * (1 - du) * dv + at(fu + 1, fv + 1) * du * dv;
            }
            if (a > 0)
                c.Put(tx, ty, artgen::Mix(c.At(tx, ty), colour, std::min(1.0, a)));
        }
}

void Lettering::DrawShadowed(Canvas24& c, double x, double y, std::string_view text, Rgb colour,
                             Rgb shadow, double scale) const {
    // The shadow's offset follows the scale in whole pixels but is at least 1: scale 1.4 gives 1,
    // 1.5 gives 2. It is drawn first so that the text covers it.
    const double d = std::max(1.0, std::round(scale));
    Draw(c, x + d, y + d, text, shadow, scale);
    Draw(c, x, y, text, colour, scale);
}

void Lettering::DrawCentred(Canvas24& c, double cx, double cy, std::string_view text, Rgb colour,
                            Rgb shadow, double scale) const {
    const auto [ink0, ink1] = InkColumns(text);
    // The sum of the ink's edges is twice its middle, so half of it is the distance from x to that
    // middle. Ink from 2 to 10 gives 12, and cx = 100 puts x at 94 and the ink at 96 to 104. Text
    // without ink falls back to its advance width. Vertically the line height is centred, not the
    // ink.
    const double w = (ink1 > ink0 ? ink1 + ink0 : Width(text)) * scale;
    DrawShadowed(c, std::round(cx - w / 2), std::round(cy - m_lineHeight * scale / 2), text, colour,
                 shadow, scale);
}

// Returns the first inked column and the one after the last, or {0, 0} when nothing is inked.
std::pair<int, int> Lettering::InkColumns(std::string_view text) const {
    const std::vector<int> starts = Starts(text);
    int first = -1, last = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const Glyph* g = GlyphOf(c);
        if (!g || c == ' ')
            continue;
        for (int gx = 0; gx < g->width; ++gx)
            for (int gy = 0; gy < g->height; ++gy)
                if (g->cover[size_t(gy * g->width + gx)] > 0) {
                    if (first < 0 || starts[i] + gx < first)
                        first = starts[i] + gx;
                    last = std::max(last, starts[i] + gx + 1);
                }
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last};
}

} // namespace screenart
