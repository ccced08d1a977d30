// Whole frames of the battle map at 1024x768 on the headless display: a 256 x 256 map of the
// sample art with hills, water, decorations on half the cells and fog in all three states, 40
// light spots and 500 objects drawing a sprite each, the view scrolled by one cell every frame
// and, with the animation on, wholly drawn again. The reference in the same run copies the
// same view cells as flat tiles and blits the same sprites with no light, relief or fog, then
// presents the view. The fog renewal of 200 units sharing sight is measured too, with a short
// and a long sight. The counter "frame_percent" is the time of one frame (or renewal) in percent
// of the 31 ms frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/framesprites.h"
#include "bench/gamedir.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "platform/ddraw.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "tests/support/battleart.h"

namespace {

constexpr double kFrameSeconds = 0.031;
constexpr int kSide = 256;
constexpr int kObjects = 500;
constexpr int kLights = 40;
constexpr int kEyes = 200;
constexpr int kOriginX = 100;
constexpr int kOriginY = 100;

int Centre(int cell) {
    return cell * 256 + 128;
}

// A display object that draws one decoration sprite at its cell.
class SpriteObject : public CGameObject {
public:
    SpriteObject(WORD objectId, int x, int y) {
        id = objectId;
        posX = drawX = Centre(x);
        posY = drawY = Centre(y);
        owner = 1;
    }
    void RegisterInLayers() override { RegisterInLayer(LayerWalking, this); }
    void DrawBody(int x, int y, int shade) override {
        const CSprite256& set = *GetObjectSpriteFile(0)->sprites;
        set.DrawOwn(32 * x, 32 * y - 24, 0, shade, FALSE);
    }
};

// The map: grass and earth over rolling hills, lakes, a decoration on every other cell; in
// sight, explored and unexplored in bands across the view.
std::unique_ptr<CTerrainMap> BenchMap() {
    auto map = std::make_unique<CTerrainMap>(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const size_t i = map->Index(x, y);
            const double hill = 40.0 * std::sin(x * 0.21) * std::cos(y * 0.17);
            map->heights[i] = static_cast<signed char>(hill > 0 ? hill : 0);
            int group = (x / 6 + y / 5) % 2 == 0 ? 0 : 4;
            if (hill < -30)
                group = 8 + (x + y) % 4;
            WORD tile = static_cast<WORD>(group << 6 | ((x + y) % 4) << 4 | ((x * 3 + y) % 16));
            const int band = (x + y / 3) % 12;
            if (band < 6)
                tile |= TileSightBits;
            else if (band < 10)
                tile |= TileExplored;
            map->tiles[i] = tile;
            if ((x + y) % 2 == 0 && group < 8)
                map->objects[i] = static_cast<BYTE>(1 + (x * 7 + y) % 5);
        }
    map->ShadeTerrain(1, 1, 0, 0);
    return map;
}

struct Scene {
    std::unique_ptr<CMainWindow> window;
    CBattleView* view = nullptr;

    Scene() {
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        MountArchive("graphics.res");
        MountArchive("main.res");
        window = testing_support::MakeBattleWindow("-1024");
        platform::UseHeadlessVideo({});
        if (!InitDisplay())
            std::abort();
        auto map = BenchMap();
        testing_support::LoadBattleArt(map->TerrainGroupMask());
        view = static_cast<CBattleView*>(window->BattleView);
        view->SetTerrainMap(std::move(map));
        view->AllocViewTables();
        view->originX = kOriginX;
        view->originY = kOriginY;
        auto own = std::make_unique<CPlayer>(1, 0);
        own->relations[1] = PlayerRelationSelf;
        view->SetPlayer(1, std::move(own));
        view->SetOwnPlayer(1);
        if (!ObjectSpritesReady(*GetObjectSpriteFile(0)))
            std::abort();
        Shadows = Lighting = Animation = 1;
    }
    ~Scene() {
        window.reset();
        testing_support::FreeBattleArtAndDisplay();
    }
    // The objects over the cells of the view, one in each of kObjects cells.
    void AddObjects() {
        const int w = view->viewWidth;
        for (int i = 0; i < kObjects; ++i) {
            auto o = std::make_unique<SpriteObject>(static_cast<WORD>(i + 1), kOriginX + i % w,
                                                    kOriginY + i / w);
            o->view = view;
            view->AddObject(std::move(o));
        }
    }
    // Light spots round the view's cells (flashes of age 2).
    void AddLights() {
        view->flashCells.Clear();
        for (int i = 0; i < kLights; ++i)
            view->flashCells.Set(static_cast<WORD>((view->originX + 1 + (i * 5) % 24) |
                                                   (view->originY + 1 + (i * 7) % 20) << 8),
                                 2);
    }
};

void Report(benchmark::State& state) {
    state.counters["frame_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BattleFrame(benchmark::State& state) {
    Scene scene;
    scene.AddObjects();
    CBattleView& view = *scene.view;
    view.DrawFrame();
    int step = 1;
    for (auto _ : state) {
        view.ScrollX(step);
        step = -step;
        ++view.frameCounter;
        scene.AddLights();
        view.DrawFrame();
    }
    Report(state);
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMillisecond);

// The reference: the view's cells copied as flat tiles through the terrain colours' first row,
// the same sprites blitted at their cells, and the view presented.
void BM_FlatTilesAndSprites(benchmark::State& state) {
    Scene scene;
    CBattleView& view = *scene.view;
    const CTerrainMap& map = *view.TerrainMap();
    const WORD* colours = TerrainPalette->Table();
    const CSprite256& sprite = *GetObjectSpriteFile(0)->sprites;
    const RECT all = view.Rect();
    int shift = 0;
    for (auto _ : state) {
        LockBackBuffer();
        SetClipRect(&all);
        auto* pixels = static_cast<BYTE*>(SurfaceDesc.lpSurface);
        for (int y = 0; y < view.viewHeight; ++y)
            for (int x = 0; x < view.viewWidth; ++x) {
                const WORD tile = map.Tile(kOriginX + shift + x, kOriginY + y);
                const BYTE* src =
                    TerrainTilePixels(TerrainClassOf(tile), (tile >> 4) & 3, tile & 15);
                if (!src)
                    continue;
                for (int r = 0; r < 32; ++r) {
                    auto* row =
                        reinterpret_cast<WORD*>(pixels + (32 * y + r) * SurfaceDesc.lPitch) +
                        32 * x;
                    for (int c = 0; c < 32; ++c)
                        row[c] = colours[src[r * 32 + c]];
                }
            }
        for (int i = 0; i < kObjects; ++i)
            sprite.DrawOwn(32 * (i % view.viewWidth), 32 * (i / view.viewWidth) - 24, 0, 0, FALSE);
        UnlockBackBuffer();
        PresentRect(&all);
        shift ^= 1;
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_FlatTilesAndSprites)->Unit(benchmark::kMillisecond);

// The fog renewal: every in-sight bit of the map dropped, then 200 units open it again, with a
// short sight and with a long one. The counter "cells" is the sum over the units of the cells
// their sight reaches (each opens the 2 x 2 tiles at its cell), "ns_per_cell" the renewal's
// time over them.
void BM_RefreshFog(benchmark::State& state) {
    Scene scene;
    CBattleView& view = *scene.view;
    std::vector<const CGameObject*> eyes;
    for (int i = 0; i < kEyes; ++i) {
        auto eye = std::make_unique<SpriteObject>(static_cast<WORD>(i + 1), 20 + (i * 37) % 216,
                                                  20 + (i * 53) % 216);
        eye->sight = static_cast<short>(state.range(0));
        eye->view = &view;
        eye->ComputeScreenPos();
        eyes.push_back(eye.get());
        view.AddObject(std::move(eye));
    }
    for (auto _ : state)
        view.RefreshFog();
    constexpr int r = CGameObject::SightWindow / 2;
    double cells = 0;
    for (const CGameObject* eye : eyes) {
        view.ComputeLineOfSight(*eye);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                cells += view.SightBudget(dx, dy) > 0;
    }
    state.counters["cells"] = cells;
    state.counters["ns_per_cell"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * cells * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Report(state);
}
BENCHMARK(BM_RefreshFog)->ArgName("sight")->Arg(768)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
