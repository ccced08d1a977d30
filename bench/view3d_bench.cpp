// The dormant terrain view's frame through the software device: the mesh of the visible cells of
// a 64 x 64 map of the sample textures (hills, water, six terrain types), cleared and rendered,
// at 1024 x 768 (27 x 24 visible cells, full screen) and at 640 x 480 (the window's 640 x 480
// render of the same origin: 15 x 15 cells of the battle view's 480 x 480, the rest of the
// picture the surrounding cells). The reference in the same run is the battle view's own
// terrain drawing of the same cells into its cache (the whole view redrawn, as after a scroll
// of half the view) at 1024 x 768. The counter "cells" is the cells the view's map area shows;
// "frame_percent" the time in percent of the 31 ms frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "bench/gamedir.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "shell/mainwindow.h"
#include "tests/support/battleart.h"
#include "view3d/d3dview.h"

namespace {

constexpr double kFrameSeconds = 0.031;
constexpr int kSide = 64;
constexpr int kOrigin = 10;

std::unique_ptr<CTerrainMap> BenchMap() {
    auto map = std::make_unique<CTerrainMap>(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const size_t i = map->Index(x, y);
            const double hill = 40.0 * std::sin(x * 0.21) * std::cos(y * 0.17);
            map->heights[i] = static_cast<signed char>(hill > 0 ? hill : 0);
            const int kinds[6] = {0, 4, 12, 16, 20, 28};
            int group = kinds[(x / 6 + y / 5) % 6];
            if (hill < -30)
                group = 8 + (x + y) % 4;
            map->tiles[i] = static_cast<WORD>(group << 6 | ((x + y) % 4) << 4 | ((x * 3 + y) % 16));
        }
    map->ShadeTerrain(1, 1, 0, 0);
    return map;
}

// The battle view over the map with the terrain view as the display, at the screen size.
struct Scene {
    std::unique_ptr<CMainWindow> window;
    CBattleView* view = nullptr;
    CD3DView* d3d = nullptr;

    explicit Scene(const char* size) {
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        MountArchive("graphics.res");
        MountArchive("main.res");
        window = testing_support::MakeBattleWindow(size);
        platform::UseHeadlessVideo({});
        InstallD3DView();
        DisplayFlags = DisplayFlagD3DView;
        if (!InitDisplay() || !D3DView)
            std::abort();
        // Full screen renders the whole screen; a window renders 640 x 480.
        if (ScreenWidth != 640 && !SetFullscreenMode())
            std::abort();
        d3d = static_cast<CD3DView*>(D3DView);
        auto map = BenchMap();
        testing_support::LoadBattleArt(map->TerrainGroupMask());
        if (!D3DView->LoadTerrainTextures(TerrainTextureSurfaces))
            std::abort();
        view = static_cast<CBattleView*>(window->BattleView);
        view->SetTerrainMap(std::move(map));
        view->AllocViewTables();
        view->originX = kOrigin;
        view->originY = kOrigin;
        Shadows = Lighting = Animation = 1;
        view->DrawFrame();
    }
    ~Scene() {
        window.reset();
        testing_support::FreeBattleArtAndDisplay();
        SetD3DViewFactory(nullptr);
        DisplayFlags = 0;
    }
    RECT Cells() const {
        return {view->originX, view->originY, view->originX + view->viewWidth,
                view->originY + view->viewHeight};
    }
};

void Report(benchmark::State& state, const Scene& scene) {
    state.counters["frame_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cells"] = double(scene.view->viewWidth * scene.view->viewHeight);
}

// The view's frame: the mesh, the cleared viewport, the scene.
void BM_ViewFrame(benchmark::State& state) {
    Scene scene(state.range(0) == 1024 ? "-1024" : "-640");
    CBattleView& view = *scene.view;
    const CTerrainMap& map = *view.TerrainMap();
    D3DTerrainPlanes planes;
    planes.width = map.width;
    planes.height = map.height;
    planes.tiles = map.tiles.data();
    planes.heights = map.heights.data();
    planes.shade = map.shade.data();
    const RECT cells = scene.Cells();
    for (auto _ : state) {
        ++planes.frameCounter;
        scene.d3d->BuildTerrainMesh(&cells, &planes, view.lightTable.data());
        scene.d3d->ClearViewport();
        if (!scene.d3d->RenderScene())
            std::abort();
        benchmark::ClobberMemory();
    }
    Report(state, scene);
    state.counters["render_pixels"] = double(scene.d3d->renderWidth * scene.d3d->renderHeight);
}
BENCHMARK(BM_ViewFrame)->Arg(1024)->Arg(640)->Unit(benchmark::kMillisecond);

// The reference: the battle view's terrain drawing of the same cells into its cache.
void BM_TerrainDrawing(benchmark::State& state) {
    Scene scene("-1024");
    CBattleView& view = *scene.view;
    const RECT all{0, 0, 32 * view.viewWidth, 32 * view.viewHeight};
    for (auto _ : state) {
        ++view.frameCounter;
        LockWorkSurface();
        RECT clip;
        GetClipRect(&clip);
        SetClipRect(&all);
        view.DrawTerrainAll();
        SetClipRect(&clip);
        UnlockWorkSurface();
        benchmark::ClobberMemory();
    }
    Report(state, scene);
}
BENCHMARK(BM_TerrainDrawing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
