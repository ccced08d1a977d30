// Presenting through the SDL backend under SDL's dummy video driver (no screen needed; the
// environment's SDL_VIDEODRIVER wins, x11 with a DISPLAY runs it on an X server), at 1024x768:
// the whole screen and a 32 x 32 rectangle. Goal: each costs at most twice a memcpy of the bytes
// it changes, measured in the same run, so a small rectangle costs in proportion to its area. A
// present changes the rectangle of the 16-bit primary surface and of the window's surface, which
// has 32 bits a pixel under the dummy driver (as on most desktops); the reference does both
// copies in one: the rectangle's rows between two screen-sized buffers of 16 bits a pixel, then
// between two of 32.
//
// Four 32 x 32 rectangles far apart (a step of a screen at rest): presented in one go, one by
// one, and, as the reference, SDL's own update of the window's surface for the four in one call
// after the same copies. Goal: in one go at most twice the reference; one by one pays an update
// of the window for each (under X11 a round trip to the server).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/graphics/display.h"
#include "platform/video_sdl.h"

namespace {

constexpr LONG kWidth = 1024;
constexpr LONG kHeight = 768;

struct Display {
    Display() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        platform::UseSdlVideo();
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        if (!InitDisplay())
            std::abort();
        LockBackBuffer();
        auto* p = static_cast<BYTE*>(SurfaceDesc.lpSurface);
        for (size_t i = 0; i < size_t(SurfaceDesc.lPitch) * SurfaceDesc.dwHeight; ++i)
            p[i] = BYTE(i * 7);
        UnlockBackBuffer();
        PresentScreen();
    }
    ~Display() {
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
    }
};

Display& Shared() {
    static Display display;
    return display;
}

// Argument: the side of the square presented, 0 for the whole screen.
RECT Area(const benchmark::State& state) {
    const LONG side = LONG(state.range(0));
    if (side == 0)
        return {0, 0, kWidth, kHeight};
    return {200, 150, 200 + side, 150 + side};
}

// Each present has something to show: the first pixel of the rectangle's top and bottom rows
// in the back buffer changes before it (a present shows only the rows that changed).
void BM_PresentThroughSdl(benchmark::State& state) {
    Shared();
    const RECT r = Area(state);
    auto pixel = [](LONG x, LONG y) {
        return reinterpret_cast<WORD*>(BackBuffer->Pixels() + ptrdiff_t(y) * BackBuffer->Pitch()) +
               x;
    };
    WORD* top = pixel(r.left, r.top);
    WORD* bottom = pixel(r.left, r.bottom - 1);
    for (auto _ : state) {
        ++*top;
        ++*bottom;
        PresentRect(&r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (r.right - r.left) * (r.bottom - r.top) *
                            2);
}
BENCHMARK(BM_PresentThroughSdl)->ArgName("side")->Arg(0)->Arg(32);

// The reference: the rectangle's rows copied with memcpy between two screen-sized buffers of
// 16 bits a pixel and between two of 32 bits a pixel.
void BM_MemcpyRows16And32(benchmark::State& state) {
    const RECT r = Area(state);
    struct Copy {
        size_t pitch, offset, bytes;
        std::vector<BYTE> src, dst;
        Copy(const RECT& r, size_t pixelBytes)
            : pitch(size_t(kWidth) * pixelBytes),
              offset(size_t(r.top) * pitch + size_t(r.left) * pixelBytes),
              bytes(size_t(r.right - r.left) * pixelBytes), src(pitch * kHeight, 1),
              dst(pitch * kHeight, 0) {}
        void Rows(LONG rows) {
            benchmark::DoNotOptimize(src.data());
            for (LONG y = 0; y < rows; ++y)
                std::memcpy(dst.data() + offset + size_t(y) * pitch,
                            src.data() + offset + size_t(y) * pitch, bytes);
            benchmark::DoNotOptimize(dst.data());
        }
    };
    Copy primary(r, 2), window(r, 4);
    for (auto _ : state) {
        primary.Rows(r.bottom - r.top);
        window.Rows(r.bottom - r.top);
        benchmark::ClobberMemory();
    }
    // Counted as the present counts: the 16-bit rectangle.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(primary.bytes) *
                            (r.bottom - r.top));
}
BENCHMARK(BM_MemcpyRows16And32)->ArgName("side")->Arg(0)->Arg(32);

// Four squares of 32 pixels far apart, and the pixel at the start of each one's top and bottom
// rows, changed before each present.
struct Scattered {
    static constexpr LONG kSide = 32;
    RECT rects[4] = {{40, 30, 40 + kSide, 30 + kSide},
                     {900, 60, 900 + kSide, 60 + kSide},
                     {100, 650, 100 + kSide, 650 + kSide},
                     {700, 500, 700 + kSide, 500 + kSide}};
    std::vector<WORD*> changed;
    Scattered() {
        for (const RECT& r : rects)
            for (LONG y : {r.top, r.bottom - 1})
                changed.push_back(reinterpret_cast<WORD*>(BackBuffer->Pixels() +
                                                          ptrdiff_t(y) * BackBuffer->Pitch()) +
                                  r.left);
    }
    void Change() {
        for (WORD* p : changed)
            ++*p;
    }
    int64_t Bytes() const { return 4 * kSide * kSide * 2; }
};

void BM_PresentFourRectsInOneGo(benchmark::State& state) {
    Shared();
    Scattered s;
    for (auto _ : state) {
        s.Change();
        PresentRects(s.rects, 4);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.Bytes());
}
BENCHMARK(BM_PresentFourRectsInOneGo);

void BM_PresentFourRectsOneByOne(benchmark::State& state) {
    Shared();
    Scattered s;
    for (auto _ : state) {
        s.Change();
        for (const RECT& r : s.rects)
            PresentRect(&r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.Bytes());
}
BENCHMARK(BM_PresentFourRectsOneByOne);

// The reference: the four rectangles' rows copied into the primary's pixels and, widened by
// memcpy of as many bytes, into the window's surface, then SDL's own update of the four.
void BM_SdlUpdateFourRects(benchmark::State& state) {
    Shared();
    Scattered s;
    auto* window = static_cast<SDL_Window*>(DirectDraw->Backend().NativeWindow());
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4) {
        state.SkipWithError("no 32-bit window surface");
        return;
    }
    SDL_Rect sdl[4];
    for (size_t i = 0; i < 4; ++i)
        sdl[i] = SDL_Rect{s.rects[i].left, s.rects[i].top, s.rects[i].right - s.rects[i].left,
                          s.rects[i].bottom - s.rects[i].top};
    const LONG backPitch = BackBuffer->Pitch(), primaryPitch = PrimarySurface->Pitch();
    const std::vector<uint32_t> wide(size_t(kWidth) * size_t(kHeight), 0x00405060);
    for (auto _ : state) {
        s.Change();
        for (const SDL_Rect& r : sdl)
            for (int y = r.y; y < r.y + r.h; ++y) {
                const BYTE* from = BackBuffer->Pixels() + ptrdiff_t(y) * backPitch + r.x * 2;
                std::memcpy(PrimarySurface->Pixels() + ptrdiff_t(y) * primaryPitch + r.x * 2, from,
                            size_t(r.w) * 2);
                std::memcpy(static_cast<BYTE*>(surface->pixels) + ptrdiff_t(y) * surface->pitch +
                                r.x * 4,
                            &wide[size_t(y) * size_t(kWidth) + size_t(r.x)], size_t(r.w) * 4);
            }
        SDL_UpdateWindowSurfaceRects(window, sdl, 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.Bytes());
}
BENCHMARK(BM_SdlUpdateFourRects);

} // namespace

BENCHMARK_MAIN();
