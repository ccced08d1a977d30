// Sprite sets: whatever the loaders accept draws every frame with every blitter, at any place,
// inside the clip rectangle only.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/graphics/blit.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"

namespace {

constexpr LONG kW = 48;
constexpr LONG kH = 40;
constexpr WORD kMark = 0xA5A5;
constexpr BYTE kByteMark = 0x5A;
// The clip rectangle inside the target; every pixel around it must keep its mark.
constexpr LONG kL = 3, kT = 2, kR = 44, kB = 37;

// Describes 16-bit pixels of 5, 6 and 5 bits; each mask must agree with its shift and width, as
// 0x07E0 is six set bits moved up by 5. The format is filled in before the shade tables are built.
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
    return true;
}

// Right and bottom are exclusive, so columns 3 to 43 and rows 2 to 36 may hold anything; a changed
// pixel elsewhere aborts.
template <class Pixel>
void Check(const std::vector<Pixel>& px, Pixel mark) {
    for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x)
            if ((x < kL || x >= kR || y < kT || y >= kB) && px[size_t(y * kW + x)] != mark)
                std::abort();
}

// Refills the buffer and makes it the drawing surface. The pointer is taken after assign, which
// may move the storage, and the pitch is in bytes: 96 for WORD pixels, 48 for BYTE.
template <class Pixel>
void Target(std::vector<Pixel>& px, Pixel mark) {
    px.assign(size_t(kW * kH), mark);
    SurfaceDesc.lpSurface = px.data();
    SurfaceDesc.lPitch = kW * LONG(sizeof(Pixel));
    SurfaceDesc.dwWidth = kW;
    SurfaceDesc.dwHeight = kH;
    SetClipRectLTRB(kL, kT, kR, kB);
}

// Places that put a frame inside, across each edge and beyond.
std::vector<CPoint> Places(LONG w, LONG h) {
    // For a frame of 10 by 8 the fifth place is (-6, 36), leaving one column and one row inside
    // the clip, and the sixth is (-11, 0), wholly to the left.
    return {{kL, kT},     {kL - w / 2, kT - h / 2}, {kR - w / 2, kB - h / 2},
            {kR - 1, kT}, {kL - w + 1, kB - 1},     {-w - 1, 0},
            {5, 5}};
}

void DrawAll(const CGameBitmap& set, const std::vector<WORD>& table4k, const WORD* table16) {
    std::vector<WORD> px;
    std::vector<BYTE> mask;
    // The cap bounds the time one input can take.
    const LONG frames = std::min<LONG>(set.FrameCount(), 32);
    for (LONG i = 0; i < frames; ++i) {
        const LONG w = set.GetWidth(i), h = set.GetHeight(i);
        // The drawn pixels' bounds walk the frame's runs as the blitters do: within the frame.
        if (auto* a16 = dynamic_cast<const CA16*>(&set)) {
            const RECT b = a16->DrawnBounds(i);
            if (b.right > b.left && (b.left < 0 || b.top < 0 || b.right > w || b.bottom > h))
                __builtin_trap();
        }
        for (const CPoint& p : Places(w, h)) {
            for (BOOL mirror : {FALSE, TRUE}) {
                Target(px, kMark);
                // The set's dynamic type picks the blitters. DrawColoured takes no mirror flag, so
                // a CSprite16 frame is drawn the same way twice.
                if (auto* s16 = dynamic_cast<const CSprite16*>(&set)) {
                    s16->DrawColoured(p.x, p.y, i, table16);
                } else if (auto* a16 = dynamic_cast<const CA16*>(&set)) {
                    a16->DrawOwnTable(p.x, p.y, i, table4k.data(), mirror);
                } else if (auto* s256 = dynamic_cast<const CSprite256*>(&set)) {
                    // These four draws pile up on one target and share one check, since only the
                    // border matters.
                    s256->DrawOwn(p.x, p.y, i, 0, mirror);
                    s256->DrawOwnTranslucent(p.x, p.y, i, 0, mirror);
                    s256->DrawShadow(p.x, p.y, i, 9, mirror);
                    // The skew varies by frame within -150000 to 149999: frame 0 gives -150000,
                    // frame 1 gives -109497, and frame 8 wraps to -125976.
                    s256->DrawShadowSkewed(p.x, p.y, i, 12, (i * 40503) % 300000 - 150000, mirror);
                    Check(px, kMark);
                    // The mask goes to a target of bytes, so the surface is switched here; the
                    // next pass switches it back to px.
                    Target(mask, kByteMark);
                    s256->DrawMask(p.x, p.y, i, 1);
                    Check(mask, kByteMark);
                    continue;
                }
                Check(px, kMark);
            }
        }
    }
}

} // namespace

// Offers the same bytes to three loaders in turn, each with its own CMemFile so that it reads from
// the start. A refusal only moves on to the next, and the error text is not looked at.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetUp();
    (void)ready;
    // No entry of either table equals kMark, so an entry copied outside the clip cannot pass for
    // an untouched pixel.
    static std::vector<WORD> table4k(4096, 0x1234);
    static const WORD table16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    std::string error;
    {
        CMemFile file(data, size);
        CSprite16 set;
        if (set.Read(file, &error))
            DrawAll(set, table4k, table16);
    }
    {
        CMemFile file(data, size);
        CSprite256 set;
        if (set.Read(file, &error)) {
            set.BuildPalette(1, CGamePalette::Plain, FALSE);
            DrawAll(set, table4k, table16);
            // A copy draws from its own block.
            const CSprite256 copy(set);
            DrawAll(copy, table4k, table16);
        }
    }
    {
        CMemFile file(data, size);
        CA16 set;
        if (set.Read(file, &error))
            DrawAll(set, table4k, table16);
    }
    return 0;
}
