// Fonts: a widths file (".dat") as the reader takes it, then measuring, wrapping and drawing a
// text with the font, into a target whose pixels outside the clip rectangle must stay marked.
// Input: u16 length n, an option byte (bit 0 the code page 866 mapping, bit 1 the 16-bit
// font), a wrap-width byte, n bytes of widths file, the text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "tools/spritec/spritewriter.h"

namespace {

constexpr LONG kW = 160;
constexpr LONG kH = 64;
constexpr WORD kMark = 0xA5A5;
// The clip rectangle, with right and bottom exclusive as the last check reads them. It leaves
// margins of 4, 3, 10 and 4 pixels inside the 160 by 64 target, where a stray write shows.
constexpr LONG kL = 4, kT = 3, kR = 150, kB = 60;
// Glyphs for codes 32 .. 32 + kGlyphs - 1; the rest of the code page has none.
constexpr int kGlyphs = 100;

// Builds a sprite set file in memory, so the font classes read glyphs through their normal file
// reader without any game archive.
std::vector<BYTE> GlyphSet(spritec::SetKind kind) {
    std::vector<spritec::Frame> frames;
    for (int i = 0; i < kGlyphs; ++i) {
        // Widths cycle from 1 to 6, and every third pixel along a row stays unset, so glyphs have
        // holes. In glyph 1 the pixel (1, 0) gives 2 % 3, so it is set, with 1 + 2 % 15 = 3 in a
        // 16-colour set and 1 + 5 % 16 = 6 as the last value.
        spritec::Frame f(1 + i % 6, 7);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if ((x + y + i) % 3)
                    f.Set(x, y, BYTE(kind == spritec::SetKind::A16 ? 255 : 1 + (x + i) % 15),
                          BYTE(1 + (x * 5 + y) % 16));
        frames.push_back(f);
    }
    spritec::Palette palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {BYTE(i), BYTE(i / 2), BYTE(255 - i)};
    std::vector<BYTE> bytes;
    std::string error;
    if (!spritec::BuildSpriteSet(kind, frames, kind == spritec::SetKind::A16 ? &palette : nullptr,
                                 &bytes, &error))
        std::abort();
    return bytes;
}

// Describes 16-bit pixels with fields of 5, 6 and 5 bits, then builds the tables. Each mask must
// agree with its shift and width: 0x07E0 is six bits from bit 5.
bool SetUp() {
    PixelFormat.mask[0] = 0xF800;
    PixelFormat.mask[1] = 0x07E0;
    PixelFormat.mask[2] = 0x001F;
    const int shift[3] = {11, 5, 0}, width[3] = {5, 6, 5};
    for (int i = 0; i < 3; ++i) {
        PixelFormat.shift[i] = shift[i];
        PixelFormat.width[i] = width[i];
    }
    BuildShadeTables();
    BuildColourRamps();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // These statics are initialised in order on the first input only, and later inputs reuse them.
    static const bool ready = SetUp();
    static const std::vector<BYTE> set16 = GlyphSet(spritec::SetKind::Sprite16);
    static const std::vector<BYTE> set16a = GlyphSet(spritec::SetKind::A16);
    (void)ready;
    if (size < 4)
        return 0;
    // The length is cut to what follows the four header bytes: with 10 bytes of input and a length
    // of 65535, n is 6 and the text is empty.
    const size_t n = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 4);
    const BYTE options = data[2];
    // Runs from -40 to 470 in steps of 2, so rectangles turned inside out and ones wider than the
    // target are both tried.
    const LONG wrap = LONG(data[3]) * 2 - 40;
    std::vector<LONG> widths;
    std::string error;
    if (!CGameFont::ParseWidths(data + 4, n, &widths, &error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    for (LONG w : widths)
        if (w < 0 || w > MaxGlyphWidth)
            std::abort();
    const std::string text(reinterpret_cast<const char*>(data + 4 + n), size - 4 - n);
    // A global that outlives the call, so it is set for every input.
    CodePageSetting = options & 1;

    std::unique_ptr<CGameFont> font;
    std::string why;
    if (options & 2) {
        auto glyphs = std::make_unique<CA16>();
        // The glyph set comes from GlyphSet and not from the input, so a failed read here is an
        // error in the writer or the reader.
        CMemFile file(set16a);
        if (!glyphs->Read(file, &why))
            std::abort();
        font = std::make_unique<CGameFont16a>(std::move(glyphs), widths, 2);
    } else {
        auto glyphs = std::make_unique<CSprite16>();
        CMemFile file(set16);
        if (!glyphs->Read(file, &why))
            std::abort();
        font = std::make_unique<CGameFont16>(std::move(glyphs), widths, 2);
    }

    const LONG width = font->GetTextWidth(text);
    if (width < 0)
        std::abort();
    const RECT rect = {kL + 2, kT, kL + 2 + wrap, kB};
    const std::vector<std::string> lines = font->WrapText(rect, text);
    // Wrapping keeps every non-blank byte of the text, in order.
    std::string kept, original;
    // Blanks are left out of both strings because wrapping may drop them: "ab  c" must give "abc"
    // either way.
    for (const std::string& line : lines)
        for (char c : line)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                kept += c;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            original += c;
    if (kept != original)
        std::abort();

    std::vector<WORD> px(size_t(kW) * kH, kMark);
    // The drawing calls work on this global surface, so it has to point at the marked buffer
    // first. The pitch is in bytes, 320 for 160 pixels.
    SurfaceDesc.lpSurface = px.data();
    SurfaceDesc.lPitch = 2 * kW;
    SurfaceDesc.dwWidth = kW;
    SurfaceDesc.dwHeight = kH;
    SetClipRectLTRB(kL, kT, kR, kB);
    const WORD* colours = options & 2 ? FontPaletteGold->Table() : TextRampGold;
    // Takes the flags 0, 5, 10 and 15, so each of the four low bits is tried both clear and set.
    for (DWORD flags = 0; flags < 16; flags += 5)
        font->DrawTextShadow(80, 30, text.c_str(), flags, colours, 1);
    font->DrawLinesInRectShadow(rect, 0, 8, lines, colours, 0);
    font->DrawJustifiedLine(kL, 40, wrap, text, colours);
    for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x)
            if ((x < kL || x >= kR || y < kT || y >= kB) && px[size_t(y * kW + x)] != kMark)
                std::abort();
    return 0;
}
