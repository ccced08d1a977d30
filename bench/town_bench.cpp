// One animated frame of the town at 1024 x 768 on the sample art: the clock moves on by more
// than an animation step before every frame, so each frame steps the figures, and the pointer
// moves over the shop, the school, the inn and the exit in turn (their lit pictures and their
// figures run); birds, the horse, the old woman, the dervish, the sign and the weathervane come
// as their timers let them. The reference in the same run copies a picture of the town's size
// (640 x 480) to the same place of the back buffer. The counter "goal_percent" is the time of a
// frame in percent of the 2 ms it is meant to take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "bench/gamedir.h"
#include "campaign/town/town.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/sound/sound.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/audio_null.h"
#include "platform/clock.h"
#include "shell/settings.h"

namespace {

constexpr double kGoalSeconds = 0.002;
constexpr LONG kWidth = 1024, kHeight = 768;
constexpr RECT kTown = {(kWidth - 640) / 2, (kHeight - 480) / 2, (kWidth + 640) / 2,
                        (kHeight + 480) / 2};

DWORD g_now = 1000;

struct Scene {
    std::unique_ptr<CTownScreen> town;
    // A point of the shop, the school, the inn and the exit.
    std::array<POINT, 4> places{};

    Scene() {
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        for (const char* archive : {"graphics.res", "main.res", "patch.res", "sfx.res"})
            MountArchive(archive);
        LoadGameTexts();
        platform::UseNullAudio();
        if (InitSound(nullptr, 16, nullptr) != DS_OK)
            std::abort();
        platform::SetClockSource([] { return g_now; });
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        platform::UseHeadlessVideo({});
        if (!InitDisplay())
            std::abort();
        LoadFonts();
        GameOptions.TipsMode = 0;
        town = std::make_unique<CTownScreen>(1020, kTown);
        town->Activate();
        const int wanted[4] = {TownShop, TownSchool, TownInn, TownExit};
        for (size_t i = 0; i < places.size(); ++i) {
            bool found = false;
            for (LONG y = kTown.top; y < kTown.bottom && !found; y += 4)
                for (LONG x = kTown.left; x < kTown.right && !found; x += 4)
                    if (town->HitTest(x, y) == wanted[i]) {
                        places[i] = {x, y};
                        found = true;
                    }
            if (!found)
                std::abort();
        }
    }
    ~Scene() {
        town->Deactivate(0);
        town.reset();
        FreeFonts();
        ShutdownDisplay();
        ShutdownSound();
        platform::SetClockSource(nullptr);
        FreeGameTexts();
    }
};

Scene& Shared() {
    static Scene scene;
    return scene;
}

void Report(benchmark::State& state) {
    state.counters["goal_percent"] =
        benchmark::Counter(double(state.iterations()) * kGoalSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TownFrame(benchmark::State& state) {
    Scene& scene = Shared();
    size_t frame = 0;
    unsigned running = 0;
    for (auto _ : state) {
        g_now += CTownScreen::StepPeriod + 3;
        // The pointer goes to the next place every ten frames.
        const POINT p = scene.places[(frame++ / 10) % scene.places.size()];
        scene.town->OnMouseMove(0, p.x, p.y);
        scene.town->Draw();
        running += __builtin_popcount(scene.town->AnimBits());
    }
    state.counters["animations"] =
        benchmark::Counter(double(running) / double(std::max<size_t>(frame, 1)));
    Report(state);
}
BENCHMARK(BM_TownFrame)->Unit(benchmark::kMicrosecond);

// Reference: a picture of the town's size copied to the town's place in the back buffer.
void BM_PlainFrameCopy(benchmark::State& state) {
    Shared();
    const CBmp64k picture(640, 480);
    for (auto _ : state) {
        LockBackBuffer();
        picture.DrawOwn(kTown.left, kTown.top, 0, 0, FALSE);
        UnlockBackBuffer();
    }
    Report(state);
}
BENCHMARK(BM_PlainFrameCopy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
