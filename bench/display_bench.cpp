// Display speed at 1024x768: presenting the screen and unwrapping the terrain work surface
// each cost no more than half again a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/graphics/display.h"

namespace {

constexpr LONG kWidth = 1024;
constexpr LONG kHeight = 768;
constexpr LONG kViewWidth = kWidth - 160;

struct Display {
    Display() {
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        platform::UseHeadlessVideo();
        if (!InitDisplay())
            std::abort();
        LockBackBuffer();
        auto* p = static_cast<BYTE*>(SurfaceDesc.lpSurface);
        for (size_t i = 0; i < size_t(SurfaceDesc.lPitch) * SurfaceDesc.dwHeight; ++i)
            p[i] = BYTE(i * 7);
        UnlockBackBuffer();
    }
    ~Display() {
        ShutdownDisplay();
        FreeBlendTable();
    }
};

Display& Shared() {
    static Display display;
    return display;
}

// Each present has something to show: the first pixel of the top and bottom rows changes
// before it (a present shows only the rows that changed).
void BM_PresentScreen(benchmark::State& state) {
    Shared();
    auto* top = reinterpret_cast<WORD*>(BackBuffer->Pixels());
    auto* bottom = reinterpret_cast<WORD*>(BackBuffer->Pixels() +
                                           ptrdiff_t(kHeight - 1) * BackBuffer->Pitch());
    for (auto _ : state) {
        ++*top;
        ++*bottom;
        PresentScreen();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
}
BENCHMARK(BM_PresentScreen);

// Reference: the screen's bytes in one memcpy between two buffers of the same size.
void BM_MemcpyScreen(benchmark::State& state) {
    const size_t bytes = size_t(kWidth) * kHeight * 2;
    std::vector<BYTE> src(bytes, 1), dst(bytes, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyScreen);

void BM_CopyWorkRectToBackBuffer(benchmark::State& state) {
    Shared();
    SetClipRectLTRB(0, 0, kViewWidth, kHeight);
    // Origin in the middle of the view: all four blocks are copied.
    for (auto _ : state)
        CopyWorkRectToBackBuffer(13, 11, kViewWidth, kHeight);
    state.SetBytesProcessed(int64_t(state.iterations()) * kViewWidth * kHeight * 2);
}
BENCHMARK(BM_CopyWorkRectToBackBuffer);

// The same with "-safevideo": one plain copy per row.
void BM_CopyWorkRectToBackBufferSafeVideo(benchmark::State& state) {
    Shared();
    SafeVideo = TRUE;
    SetClipRectLTRB(0, 0, kViewWidth, kHeight);
    for (auto _ : state)
        CopyWorkRectToBackBuffer(13, 11, kViewWidth, kHeight);
    SafeVideo = FALSE;
    state.SetBytesProcessed(int64_t(state.iterations()) * kViewWidth * kHeight * 2);
}
BENCHMARK(BM_CopyWorkRectToBackBufferSafeVideo);

// Reference: the view's bytes in one memcpy.
void BM_MemcpyWorkRect(benchmark::State& state) {
    const size_t bytes = size_t(kViewWidth) * kHeight * 2;
    std::vector<BYTE> src(bytes, 1), dst(bytes, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyWorkRect);

} // namespace

BENCHMARK_MAIN();
