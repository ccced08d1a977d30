// One frame of the global map at 640x480 on the sample campaign: the map picture, the pictures of
// two taken missions' sites, the hero walking home from the bandits' camp with its trail and the
// cross, the flags, and the scrolls of the missions on offer with the first one unrolled. The
// reference in the same run copies a picture of the same size (640 x 480) into the back buffer.
// The counter "goal_percent" is the time of a frame in percent of the 2 ms it is meant to take.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/gamedir.h"
#include "campaign/globalmap/globalmap.h"
#include "campaign/state/campaign.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"

namespace {

constexpr double kGoalSeconds = 0.002;
const RECT kScreen = {0, 0, 640, 480};

struct Scene {
    std::unique_ptr<CGlobalMapScreen> map;

    Scene() {
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        for (const char* archive :
             {"graphics.res", "main.res", "patch.res", "sfx.res", "scenario.res"})
            MountArchive(archive);
        LoadGameTexts();
        platform::UseHeadlessVideo({});
        if (!InitDisplay())
            std::abort();
        LoadFonts();
        CCampaign& campaign = TheCampaign();
        campaign.ReadGeneral();
        campaign.SetMission(20);
        campaign.TakeMission(20);
        campaign.TakeMission(15);
        map = std::make_unique<CGlobalMapScreen>(1050, kScreen);
        map->Reload();
        map->PlaceMarker(true, 0);
        map->Activate();
        const CMapObjectRecord& first = map->Scrolls().front();
        map->HoverScrolls((first.scroll.left + first.scroll.right) / 2,
                          (first.scroll.top + first.scroll.bottom) / 2);
        Walk();
    }
    ~Scene() {
        map->Deactivate(0);
        map.reset();
        FreeFonts();
        ShutdownDisplay();
        FreeGameTexts();
    }
    // A walk from the camp home, begun again before it arrives.
    void Walk() { map->MoveHeroTo(map->SitePoint(2), map->SitePoint(0)); }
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

void BM_GlobalMapFrame(benchmark::State& state) {
    Scene& scene = Shared();
    for (auto _ : state) {
        if (scene.map->WalkRoute().size() <
            size_t(scene.map->Progress() + 4 * CGlobalMapScreen::StepPoints))
            scene.Walk();
        scene.map->Draw();
    }
    Report(state);
}
BENCHMARK(BM_GlobalMapFrame)->Unit(benchmark::kMicrosecond);

// Reference: a 640 x 480 picture copied into the back buffer.
void BM_PlainPictureCopy(benchmark::State& state) {
    Shared();
    const CBmp64k picture(640, 480);
    for (auto _ : state) {
        LockBackBuffer();
        picture.DrawOwn(0, 0, 0, 0, FALSE);
        UnlockBackBuffer();
    }
    Report(state);
}
BENCHMARK(BM_PlainPictureCopy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
