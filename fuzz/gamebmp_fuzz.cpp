// BMP pictures: an accepted file draws inside the clip rectangle and writes back as it was read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"

namespace {

constexpr LONG kW = 40;
constexpr LONG kH = 30;
constexpr WORD kMark = 0xA5A5;
// Right and bottom are exclusive, which leaves margins of 2, 3, 3 and 2 pixels to watch.
constexpr LONG kL = 2, kT = 3, kR = 37, kB = 28;

bool SetUp() {
    PixelFormat.mask[0] = 0xF800;
    PixelFormat.mask[1] = 0x07E0;
    PixelFormat.mask[2] = 0x001F;
    const int shift[3] = {11, 5, 0}, width[3] = {5, 6, 5};
    for (int i = 0; i < 3; ++i) {
        PixelFormat.shift[i] = shift[i];
        PixelFormat.width[i] = width[i];
    }
    return true;
}

// Runs one drawing on a freshly marked surface and aborts if a pixel outside the clip rectangle
// changed. The buffer ends with the call, so draw must do all its work before it returns.
template <class Draw>
void DrawChecked(Draw draw) {
    std::vector<WORD> px(size_t(kW * kH), kMark);
    SurfaceDesc.lpSurface = px.data();
    SurfaceDesc.lPitch = kW * 2;
    SurfaceDesc.dwWidth = kW;
    SurfaceDesc.dwHeight = kH;
    SetClipRectLTRB(kL, kT, kR, kB);
    draw();
    for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x)
            if ((x < kL || x >= kR || y < kT || y >= kB) && px[size_t(y * kW + x)] != kMark)
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetUp();
    (void)ready;
    std::string error;
    {
        CMemFile file(data, size);
        if (auto bmp = CBmp64k::Read(file, &error)) {
            const LONG w = bmp->GetWidth(0), h = bmp->GetHeight(0);
            // Places the picture across the left and bottom clip edges: one of 20 by 10 starts at
            // (-10, 23).
            DrawChecked([&] { bmp->DrawOwn(-w / 2, kB - h / 2, 0, 0, FALSE); });
            DrawChecked([&] { bmp->DrawRectTransparent(kL, kT, -3, 1, w + 5, h - 1); });
            DrawChecked([&] { bmp->DrawRectAdditive(kR - 2, 0, 0, 0, w, h); });
            // The same file into a picture of its size, with a plane when it has one.
            CBmp64k again(w, h);
            CBmp256 plane(w, h);
            CMemFile same(data, size);
            if (!again.LoadBmp(same, &plane, &error)) {
                // The first attempt may have moved its file's position, so the retry opens the
                // bytes afresh. It must succeed without a plane, since Read has already taken the
                // same bytes.
                CMemFile retry(data, size);
                if (!again.LoadBmp(retry, nullptr, &error))
                    std::abort();
            }
            // Saved and read back, every pixel is the same.
            CMemFile out;
            bmp->SaveBmp(out, &plane);
            // Writing leaves the position at the end, and the reader has to start at the first
            // byte.
            out.SeekToBegin();
            CBmp256 planeBack(w, h);
            CBmp64k back(w, h);
            const size_t pixels = size_t(w) * size_t(h);
            if (!back.LoadBmp(out, &planeBack, &error))
                std::abort();
            // The 16-bit picture is compared over two bytes a pixel and the plane over one. An
            // empty picture skips memcmp, whose pointers must be valid even for a length of zero.
            if (pixels && (std::memcmp(back.Pixels(), bmp->Pixels(), pixels * 2) != 0 ||
                           std::memcmp(planeBack.Pixels(), plane.Pixels(), pixels) != 0))
                std::abort();
        } else if (!error.size()) {
            std::abort();
        }
    }
    {
        // The same bytes also go to the 8-bit reader, whatever the 16-bit one made of them.
        CMemFile file(data, size);
        if (auto bmp = CBmp256::Read(file, &error)) {
            const LONG w = bmp->GetWidth(0), h = bmp->GetHeight(0);
            // An accepted 8-bit picture must bring its source palette, which is checked before
            // BuildPalette and the drawings that follow.
            if (!bmp->SourcePalette())
                std::abort();
            bmp->BuildPalette(2, CGamePalette::Bright, FALSE);
            // This time the picture lies across the right and top edges, the two that the first
            // DrawOwn did not aim at.
            DrawChecked([&] { bmp->DrawOwn(kR - w / 2, kT - h / 2, 0, 1, FALSE); });
            DrawChecked([&] { bmp->DrawRectAdditive(-4, -4, 2, -2, w, h + 9, 0); });
        }
    }
    return 0;
}
