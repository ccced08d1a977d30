// Presenting through the SDL backend under SDL's dummy video driver (no screen needed), at
// 1024x768: the whole screen and a 32 x 32 rectangle. Goal: each costs at most twice a memcpy
// of the bytes it changes, measured in the same run, so a small rectangle costs in proportion to
// its area. A present changes the rectangle of the 16-bit primary surface and of the window's
// surface, which has 32 bits a pixel under the dummy driver (as on most desktops); the
// references copy the rectangle's rows between two screen-sized buffers of 16 bits a pixel,
// and of 32.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/display.h"
#include "platform/video_sdl.h"

namespace {

constexpr LONG kWidth = 1024;
constexpr LONG kHeight = 768;

struct Display {
    Display() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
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

void BM_PresentThroughSdl(benchmark::State& state) {
    Shared();
    const RECT r = Area(state);
    for (auto _ : state)
        PresentRect(&r);
    state.SetBytesProcessed(int64_t(state.iterations()) * (r.right - r.left) *
                            (r.bottom - r.top) * 2);
}
BENCHMARK(BM_PresentThroughSdl)->ArgName("side")->Arg(0)->Arg(32);

// References: the rectangle's rows copied with memcpy between two screen-sized buffers of
// 16 and of 32 bits a pixel.
void MemcpyRows(benchmark::State& state, size_t pixelBytes) {
    const RECT r = Area(state);
    const size_t pitch = size_t(kWidth) * pixelBytes;
    std::vector<BYTE> src(pitch * kHeight, 1), dst(pitch * kHeight, 0);
    const size_t offset = size_t(r.top) * pitch + size_t(r.left) * pixelBytes;
    const size_t bytes = size_t(r.right - r.left) * pixelBytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        for (LONG y = 0; y < r.bottom - r.top; ++y)
            std::memcpy(dst.data() + offset + size_t(y) * pitch,
                        src.data() + offset + size_t(y) * pitch, bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes) * (r.bottom - r.top));
}

void BM_MemcpyRows(benchmark::State& state) {
    MemcpyRows(state, 2);
}
BENCHMARK(BM_MemcpyRows)->ArgName("side")->Arg(0)->Arg(32);

void BM_MemcpyRows32(benchmark::State& state) {
    MemcpyRows(state, 4);
}
BENCHMARK(BM_MemcpyRows32)->ArgName("side")->Arg(0)->Arg(32);

} // namespace

BENCHMARK_MAIN();
