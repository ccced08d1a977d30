// Font glyph files: a ".16" or ".16a" glyph set read from any bytes beside a sample widths
// file; a font that loads measures, wraps and draws a text inside its target.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "fuzz/fuzzfiles.h"

namespace {

constexpr LONG kW = 96;
constexpr LONG kH = 48;

bool SetUp() {
    fuzzfiles::UseGameFiles({"graphics.res"});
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
    // The sample font's widths beside every glyph file of the input.
    fuzzfiles::Put("graphics\\fuzz\\glyphs.dat", fuzzfiles::Original("graphics\\font1\\font1.dat"));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetUp();
    (void)ready;
    if (size == 0)
        return 0;
    const bool alpha = data[0] & 1;
    fuzzfiles::Put(alpha ? "graphics\\fuzz\\glyphs.16a" : "graphics\\fuzz\\glyphs.16",
                   std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::unique_ptr<CGameFont> font;
    try {
        if (alpha)
            font = std::make_unique<CGameFont16a>("graphics\\fuzz\\glyphs", 2);
        else
            font = std::make_unique<CGameFont16>("graphics\\fuzz\\glyphs", 2);
    } catch (const fuzzfiles::Fatal&) {
        return 0;
    }
    const std::string text = "Tarvel ~a~~ \xe9\xff text";
    fuzzfiles::Check(font->GetTextWidth(text) >= 0);
    const RECT rect = {2, 2, 90, 46};
    const std::vector<std::string> lines = font->WrapText(rect, text);
    std::vector<WORD> px(size_t(kW) * kH, 0);
    SurfaceDesc.lpSurface = px.data();
    SurfaceDesc.lPitch = 2 * kW;
    SurfaceDesc.dwWidth = kW;
    SurfaceDesc.dwHeight = kH;
    SetClipRectLTRB(0, 0, kW, kH);
    const WORD* colours = alpha ? FontPaletteGold->Table() : TextRampGold;
    font->DrawTextShadow(40, 20, text.c_str(), 0, colours, 1);
    font->DrawLinesInRectShadow(rect, 0, 8, lines, colours, 0);
    return 0;
}
