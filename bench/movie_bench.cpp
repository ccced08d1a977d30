// Movie frames: decoding a sample movie's frame and blitting it to a 16-bit screen (640x480
// as it is, and 320x240 doubled into the 640x360 box), against a memcpy of the same bytes of
// the target in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/gamedir.h"
#include "foundation/display.h"
#include "foundation/filesystem.h"
#include "foundation/movie/smackplayer.h"
#include "platform/clock.h"
#include "platform/ddraw.h"

namespace {

// A headless 640x480 screen, the movie archive and a clock on which every frame is due.
struct Stage {
    Stage() {
        platform::SetClockSource([this] { return now += 1000; });
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        MountArchive("video4.res");
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo({});
        ready = InitDisplay() == TRUE;
    }
    ~Stage() {
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        ReplaceFileSystem(std::move(saved));
        platform::SetClockSource(nullptr);
    }
    DWORD now = 0;
    bool ready = false;
    std::unique_ptr<CFileSystem> saved;
};

void PlayFrames(benchmark::State& state, const char* movie, LONG boxHeight) {
    Stage stage;
    CSmackPlayer player;
    player.SetTargetSurface(PrimarySurface);
    auto open = [&] {
        player.Close();
        player.destX = 0;
        player.destY = 0;
        return stage.ready && player.OpenWithScript(movie, 640, boxHeight) != FALSE;
    };
    if (!open()) {
        state.SkipWithError("the sample movie did not open");
        return;
    }
    for (auto _ : state) {
        if (!player.Step(0)) {
            state.PauseTiming();
            open();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * 640 * boxHeight * 2);
}

void BM_MovieFrame640x480(benchmark::State& state) {
    PlayFrames(state, "video4\\logos\\orvenn.smk", 480);
}

void BM_MovieFrame320x240Doubled(benchmark::State& state) {
    PlayFrames(state, "video4\\logos\\velkor.smk", 360);
}

void MemcpyTarget(benchmark::State& state, LONG height) {
    std::vector<BYTE> from(640 * 480 * 2, 7), to(640 * 480 * 2);
    const size_t bytes = 640 * static_cast<size_t>(height) * 2;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_ReferenceMemcpy640x480(benchmark::State& state) {
    MemcpyTarget(state, 480);
}

void BM_ReferenceMemcpy640x360(benchmark::State& state) {
    MemcpyTarget(state, 360);
}

} // namespace

BENCHMARK(BM_MovieFrame640x480);
BENCHMARK(BM_ReferenceMemcpy640x480);
BENCHMARK(BM_MovieFrame320x240Doubled);
BENCHMARK(BM_ReferenceMemcpy640x360);
BENCHMARK_MAIN();
