// The layer's small font for text on surfaces (the statistics overlay): glyphs of 5 x 7 pixels
// in cells of 6 x 11, drawn opaque. Characters without a glyph are a hollow box.
#include <cstring>

#include "platform/d3d/d3d.h"
#include "platform/d3d/raster.h"

namespace {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 11;
constexpr int kGlyphTop = 2;

// Rows run top first, '#' being ink. Each string needs five characters, as DrawText reads columns
// 0 to 4 without looking at the length.
struct Glyph {
    char c;
    const char* rows[7];
};

// Drawn for this layer: digits, the signs of numbers and the letters the overlay writes.
constexpr Glyph kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {".....", ".....", "####.", "#...#", "####.", "#....", "#...."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
};

// Kept outside kGlyphs, so its '?' is never compared with anything.
constexpr Glyph kBox = {'?', {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}};

// Searches the table from the front for the exact character. Case counts: 'a' has a glyph, while
// 'A' gets the box.
const Glyph& GlyphOf(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c)
            return g;
    return kBox;
}

} // namespace

// One line whatever the text holds: "12.5" gives 24 x 11. Null gives no width but the full height.
SIZE CDDSurface::TextExtent(const char* text) {
    return {LONG(text ? std::strlen(text) : 0) * kCellWidth, kCellHeight};
}

HRESULT CDDSurface::DrawText(LONG x, LONG y, const char* text, DWORD textColour, DWORD backColour,
                             SIZE* extent) {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    if (!text)
        return DDERR_INVALIDPARAMS;
    // The extent goes out before the format is checked, so the caller has it even when the drawing
    // is refused.
    const SIZE size = TextExtent(text);
    if (extent)
        *extent = size;
    const DWORD bits = m_format.dwRGBBitCount;
    if (m_zBits || (bits != 16 && bits != 32) ||
        (m_format.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)))
        return DDERR_UNSUPPORTED;
    // Red lies in the lowest byte of these colours, the reverse of a texel's order: 0x0000FF is
    // pure red here.
    auto pack = [this](DWORD c) {
        return PackPixel(m_format, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    const DWORD fore = pack(textColour), back = pack(backColour);
    DDSURFACEDESC d;
    const HRESULT hr = Lock(nullptr, &d, DDLOCK_WAIT);
    if (hr != DD_OK)
        return hr;
    // Clipping moves the loop's bounds but not x and y, so a cut-off text keeps its place: with x
    // = -3 the first pixel drawn is px = 0, which is column 3 of character 0. It also keeps i
    // within the text.
    const CRect whole(0, 0, LONG(m_width), LONG(m_height));
    CRect box(x, y, x + size.cx, y + size.cy);
    box.IntersectRect(box, whole);
    if (m_screen && !box.IsRectEmpty())
        m_screen->MarkDirty(box);
    const size_t bytes = bits / 8;
    for (LONG py = box.top; py < box.bottom; ++py) {
        BYTE* row = static_cast<BYTE*>(d.lpSurface) + ptrdiff_t(py) * d.lPitch;
        const int gy = int(py - y) - kGlyphTop;
        for (LONG px = box.left; px < box.right; ++px) {
            const LONG i = (px - x) / kCellWidth, gx = (px - x) % kCellWidth;
            const Glyph& g = GlyphOf(text[i]);
            const bool on = gy >= 0 && gy < 7 && gx < 5 && g.rows[gy][gx] == '#';
            const DWORD p = on ? fore : back;
            // Copies the first two or four bytes of p, which hold the packed pixel on a
            // little-endian machine, and asks for no alignment of the row.
            std::memcpy(row + size_t(px) * bytes, &p, bytes);
        }
    }
    return Unlock(d.lpSurface);
}
