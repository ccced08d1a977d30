// Whole frames of the battle map at 1024x768 on the headless display with 500 units drawn from
// their sprite sets: walking, striking, falling, idle and lying units of the sample catalogue
// with their shadows, every fifth selected with its bars and group number, every fourth with
// effect points before and behind it, on a 256 x 256 map of hills, water and decorations, the
// view scrolled by one cell every frame. The reference in the same run copies the same view
// cells as flat tiles and blits each unit's body frame plainly, then presents the view; the
// same frames without the units show what the units add. The counter "frame_percent" is the
// time of one frame in percent of the 31 ms frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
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
#include "shell/settings.h"
#include "tests/support/battleart.h"

namespace {

constexpr double kFrameSeconds = 0.031;
constexpr int kSide = 256;
constexpr int kUnits = 500;
constexpr int kOriginX = 100;
constexpr int kOriginY = 100;
// Sample kinds: peasant, archer, wolf, goblin, skeleton, ghost, bat.
constexpr int kKinds[] = {1, 14, 64, 67, 70, 74, 76};
constexpr int kFlyer = 76;
constexpr int kSparkle = 18;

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
            map->tiles[i] = static_cast<WORD>(group << 6 | ((x + y) % 4) << 4 | ((x * 3 + y) % 16) |
                                              TileSightBits);
            if ((x + y) % 2 == 0 && group < 8)
                map->objects[i] = static_cast<BYTE>(1 + (x * 7 + y) % 5);
        }
    map->sunAngle = 0.6;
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
        for (int p = 1; p <= 2; ++p)
            view->SetPlayer(p, std::make_unique<CPlayer>(p, p * 3));
        view->PlayerAt(1)->relations[1] = PlayerRelationSelf;
        view->PlayerAt(1)->relations[2] = PlayerRelationHostile;
        view->SetOwnPlayer(1);
        Shadows = Lighting = Animation = 1;
        GameOptions.Smoothing = 1;
    }
    ~Scene() {
        window.reset();
        testing_support::FreeBattleArtAndDisplay();
    }

    // One unit in each of kUnits cells of the view, of mixed kinds and actions.
    void AddUnits() {
        const int w = view->viewWidth;
        for (int i = 0; i < kUnits; ++i) {
            const int kind = kKinds[i % std::size(kKinds)];
            std::unique_ptr<CUnit> u =
                kind == kFlyer ? std::make_unique<CAirUnit>() : std::make_unique<CUnit>();
            u->id = static_cast<WORD>(i + 1);
            u->view = view;
            u->kind = kind;
            u->variant = 1 + i % 2;
            u->owner = 1 + i % 2;
            u->posX = u->drawX = (kOriginX + i % w) * 256 + 128;
            u->posY = u->drawY = (kOriginY + i / w) * 256 + 128;
            u->direction = (i * 5) % 16;
            u->hitPoints = static_cast<short>(5 + i % 20);
            u->maxHitPoints = 24;
            u->maxMana = i % 3 == 0 ? 10 : 0;
            u->mana = 6;
            switch (i % 6) {
            case 0:
                u->shownAction = CommandWalk;
                u->frame = i % 8;
                break;
            case 1:
                u->shownAction = CommandStrike;
                u->frame = i % 6;
                break;
            case 2:
                u->lifeState = kind == 74 ? 0 : 2;
                break;
            case 3:
                u->shownAction = CommandPlace;
                u->lifeState = 1;
                u->frame = i % 5;
                break;
            default:
                break;
            }
            if (i % 5 == 0) {
                u->selected = 1;
                u->groupNumber = 1 + i % 9;
            }
            if (i % 4 == 0)
                u->effectPoints = {{-6, -30, 4, kSparkle, 1}, {4, -20, 0, kSparkle, 3}};
            view->AddObject(std::move(u));
        }
    }
};

void Report(benchmark::State& state) {
    state.counters["frame_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Frames scrolled by one cell each, with or without the units.
void Frames(benchmark::State& state, bool units) {
    Scene scene;
    if (units)
        scene.AddUnits();
    CBattleView& view = *scene.view;
    view.DrawFrame();
    int step = 1;
    for (auto _ : state) {
        view.ScrollX(step);
        step = -step;
        ++view.frameCounter;
        view.DrawFrame();
    }
    Report(state);
}

void BM_UnitFrame(benchmark::State& state) {
    Frames(state, true);
}
BENCHMARK(BM_UnitFrame)->Unit(benchmark::kMillisecond);

// The same frames without the units: what the units add is the difference.
void BM_FrameWithoutUnits(benchmark::State& state) {
    Frames(state, false);
}
BENCHMARK(BM_FrameWithoutUnits)->Unit(benchmark::kMillisecond);

// The reference: the view's cells copied as flat tiles, each unit's body frame blitted through
// its palette at its cell, and the view presented.
void BM_FlatTilesAndUnitFrames(benchmark::State& state) {
    Scene scene;
    scene.AddUnits();
    CBattleView& view = *scene.view;
    const CTerrainMap& map = *view.TerrainMap();
    const WORD* colours = TerrainPalette->Table();
    const RECT all = view.Rect();
    struct Blit {
        const CSprite256* set;
        int frame, x, y;
        const CGamePalette* palette;
    };
    std::vector<Blit> blits;
    view.Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
        auto& u = static_cast<CUnit&>(*o);
        u.ComputeScreenPos();
        const CUnit::Look look = u.ChooseLook();
        CUnitSpriteFile* file = GetUnitSpriteFile(look.entry->file);
        if (file && UnitSpritesReady(*file) && look.frame < file->sprites->FrameCount())
            blits.push_back({file->sprites.get(), look.frame, u.centreScreenX - 20,
                             u.centreScreenY - 40, u.LookPalette(look)});
    });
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
        for (const Blit& b : blits)
            b.set->Draw(b.x, b.y, b.frame, 4, b.palette, FALSE);
        UnlockBackBuffer();
        PresentRect(&all);
        shift ^= 1;
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_FlatTilesAndUnitFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
