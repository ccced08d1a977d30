// fontgen: one bitmap font of the sample data from a TrueType font, through FreeType.
//   fontgen <font.ttf> <pixel size> <line height> <baseline> 16|16a <out base>
// Writes <out base>.16 or .16a (frame i the glyph of character 32 + i of the game's code page,
// Windows-1252, for codes 32 to 255, each frame line height rows tall with the baseline at the
// given row) and <out base>.dat (the advance widths, less the game's spacing of 2).
// .16 glyphs hold the coverage as ramp indices 1..15; .16a glyphs hold it as opacity over
// colour 255 of a palette that darkens from a parchment gold to black.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/endian.h"
#include "tools/spritec/spritewriter.h"

namespace {

using namespace spritec;

constexpr int kFirstCode = 32;
constexpr int kCodes = 256 - kFirstCode;
constexpr int kSpacing = 2;

// The Unicode character of a code-page byte; 0 for none (drawn as an empty box).
unsigned ToUnicode(int code) {
    if (code == 0x7F)
        return 0;
    return unsigned(
        platform::CodePageToUnicode(platform::CodePageWestern, static_cast<unsigned char>(code)));
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "fontgen: %s\n", text.c_str());
    return 1;
}

struct Glyph {
    Frame frame;
    LONG width = 0;
};

// Ink that falls outside the frames (rows above or below the line).
int g_clipped = 0;

void Plot(Frame& f, int x, int y, int coverage, bool a16) {
    if (coverage <= 0)
        return;
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) {
        g_clipped += coverage >= 128;
        return;
    }
    if (a16) {
        const int opacity = std::min(16, (coverage * 16 + 127) / 255);
        if (opacity > 0)
            f.Set(x, y, 255, BYTE(opacity));
    } else {
        const int index = std::min(15, (coverage * 15 + 127) / 255);
        if (index > 0)
            f.Set(x, y, BYTE(index));
    }
}

// An empty box for characters the code page doesn't define.
Glyph Box(int lineHeight, int baseline, int pixelSize, bool a16) {
    Glyph g;
    const int w = std::max(3, pixelSize / 2);
    const int top = std::max(0, baseline - pixelSize * 7 / 10);
    g.frame = Frame(w, lineHeight);
    for (int x = 0; x < w; ++x) {
        Plot(g.frame, x, top, 255, a16);
        Plot(g.frame, x, baseline - 1, 255, a16);
    }
    for (int y = top; y < baseline; ++y) {
        Plot(g.frame, 0, y, 255, a16);
        Plot(g.frame, w - 1, y, 255, a16);
    }
    g.width = std::max(0, w + 1 - kSpacing);
    return g;
}

bool Render(FT_Face face, int code, int lineHeight, int baseline, int pixelSize, bool a16,
            Glyph* out, std::string* error) {
    const unsigned ch = ToUnicode(code);
    if (ch == 0 || FT_Get_Char_Index(face, ch) == 0) {
        *out = Box(lineHeight, baseline, pixelSize, a16);
        return true;
    }
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
        *error = "can't render character " + std::to_string(code);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int advance = int((slot->advance.x + 32) >> 6);
    const int left = std::max(0, int(slot->bitmap_left));
    const int frameWidth = std::max({1, advance, left + int(bm.width)});
    Glyph g;
    g.frame = Frame(frameWidth, lineHeight);
    // The space and other blank glyphs keep an empty frame; their width comes from the rule
    // of the space (half the line height) for code 32.
    for (unsigned r = 0; r < bm.rows; ++r) {
        const unsigned char* row = bm.buffer + ptrdiff_t(r) * bm.pitch;
        for (unsigned c = 0; c < bm.width; ++c)
            Plot(g.frame, left + int(c), baseline - slot->bitmap_top + int(r), row[c], a16);
    }
    // Every visible character advances at least one pixel more than the spacing.
    g.width = code == ' ' ? 0 : std::max(1, advance - kSpacing);
    *out = std::move(g);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: fontgen <font.ttf> <pixel size> <line height> <baseline> "
                             "16|16a <out base>\n");
        return 2;
    }
    const std::string ttf = argv[1];
    const int pixelSize = std::atoi(argv[2]);
    const int lineHeight = std::atoi(argv[3]);
    const int baseline = std::atoi(argv[4]);
    const std::string kind = argv[5];
    const std::string out = argv[6];
    if (pixelSize < 4 || lineHeight < 4 || baseline < 1 || baseline > lineHeight ||
        (kind != "16" && kind != "16a"))
        return Fail("bad arguments");
    const bool a16 = kind == "16a";

    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return Fail("can't start FreeType");
    FT_Face face;
    if (FT_New_Face(library, ttf.c_str(), 0, &face) != 0)
        return Fail("can't open " + ttf);
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0)
        return Fail("can't set the size");

    std::vector<Frame> frames;
    std::vector<BYTE> widths;
    std::string error;
    for (int code = kFirstCode; code < kFirstCode + kCodes; ++code) {
        Glyph g;
        if (!Render(face, code, lineHeight, baseline, pixelSize, a16, &g, &error))
            return Fail(error);
        frames.push_back(std::move(g.frame));
        BYTE entry[4];
        PutLE32(entry, DWORD(g.width));
        widths.insert(widths.end(), entry, entry + 4);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (g_clipped)
        return Fail(std::to_string(g_clipped) + " pixels fall outside the line: choose another "
                                                "line height or baseline");

    std::vector<BYTE> set;
    if (a16) {
        Palette palette;
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = Rgb{BYTE(236 * i / 255), BYTE(214 * i / 255), BYTE(160 * i / 255)};
        if (!BuildSpriteSet(SetKind::A16, frames, &palette, &set, &error))
            return Fail(error);
    } else if (!BuildSpriteSet(SetKind::Sprite16, frames, nullptr, &set, &error)) {
        return Fail(error);
    }
    if (!SaveBytes(out + (a16 ? ".16a" : ".16"), set, &error) ||
        !SaveBytes(out + ".dat", widths, &error))
        return Fail(error);
    return 0;
}
