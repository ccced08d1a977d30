// The backpack strip at 1024x768 on the headless display, full (nine cells of items with counts,
// magic ones sparkling) while an item is dragged over it: each frame the pointer moves and the
// strip is drawn as the battle view draws it. Beside it, in the same run, the strip drawn whole
// every frame, and the reference: a plain copy of the strip's area of the back buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "battle/backpackpanel.h"
#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/gameobject.h"
#include "bench/gamedir.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/ddraw.h"
#include "shell/mainwindow.h"
#include "tests/support/battleart.h"

namespace {

// The hero's list: named items, every third magic, and the money.
const WORD kCodes[] = {3585, 33026, 20998, 3588, 3612, 33036, 3599, 34311, 35087, 3604, 5638};

class HeroObject : public CGameObject {
public:
    explicit HeroObject(WORD objectId) {
        id = objectId;
        owner = 1;
    }
};

struct Scene {
    std::unique_ptr<CMainWindow> window;
    CBackpackPanel* pack = nullptr;

    Scene() {
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        MountArchive("graphics.res");
        MountArchive("main.res");
        MountArchive("patch.res");
        LoadGameTexts();
        LoadItemNames();
        window = testing_support::MakeBattleWindow("-1024");
        platform::UseHeadlessVideo({});
        if (!InitDisplay())
            std::abort();
        LoadInterfaceArt();
        LoadFonts();
        auto* view = static_cast<CBattleView*>(window->BattleView);
        auto own = std::make_unique<CPlayer>(1, 0);
        own->gold = 123456;
        view->SetPlayer(1, std::move(own));
        view->SetOwnPlayer(1);
        auto hero = std::make_unique<HeroObject>(7);
        for (size_t i = 0; i < std::size(kCodes); ++i) {
            auto item = std::make_unique<CClientItem>();
            item->type = kCodes[i];
            item->count = static_cast<LONG>(i % 4 == 0 ? 20 : 1);
            item->flags = i % 3 == 2 ? CItemGrid::MagicFlag : 0;
            item->containerKind = ItemContainerBackpack;
            hero->items.push_back(std::move(item));
        }
        auto money = std::make_unique<CClientItem>();
        money->type = ItemCodeMoney;
        money->count = 123456;
        hero->items.push_back(std::move(money));
        view->AddObject(std::move(hero));
        view->SetHeroUnit(7);
        view->ShowSidePanel();
        pack = FindBackpackPanel();
        if (!pack)
            std::abort();
        pack->BindToUnit(7);
        // A stack on the pointer.
        if (!pack->BeginDrag(0, 5))
            std::abort();
    }
    ~Scene() {
        ReturnDraggedItem();
        window.reset();
        FreeFonts();
        FreeGameTexts();
        testing_support::FreeBattleArtAndDisplay();
    }
    // One frame: the pointer a step further along the strip, the sparkles on, the strip drawn.
    void Frame(int step, bool whole) {
        const CRect r = pack->ScreenRect();
        MousePointer.MoveTo(r.left + 40 + (step * 7) % (r.Width() - 120), r.top + 40);
        pack->AdvanceSparkles();
        if (whole)
            pack->Invalidate();
        pack->Draw();
    }
};

void BM_BackpackDragFrame(benchmark::State& state) {
    Scene scene;
    int step = 0;
    long long cells = 0;
    for (auto _ : state) {
        scene.Frame(step++, false);
        cells += scene.pack->CellsDrawnLast();
    }
    state.counters["cells_per_frame"] =
        static_cast<double>(cells) / static_cast<double>(std::max<long long>(1, step));
}
BENCHMARK(BM_BackpackDragFrame)->Unit(benchmark::kMicrosecond);

void BM_BackpackWholeFrame(benchmark::State& state) {
    Scene scene;
    int step = 0;
    for (auto _ : state)
        scene.Frame(step++, true);
}
BENCHMARK(BM_BackpackWholeFrame)->Unit(benchmark::kMicrosecond);

// The reference: the strip's area copied out of the back buffer and back.
void BM_PlainCopyOfTheStrip(benchmark::State& state) {
    Scene scene;
    const CRect r = scene.pack->ScreenRect();
    std::vector<WORD> copy(size_t(r.Width()) * size_t(r.Height()));
    for (auto _ : state) {
        LockBackBuffer();
        auto* target = static_cast<WORD*>(SurfaceDesc.lpSurface);
        const size_t pitch = size_t(SurfaceDesc.lPitch / 2);
        for (LONG y = r.top; y < r.bottom; ++y)
            std::copy_n(copy.begin() + ptrdiff_t(size_t(y - r.top) * size_t(r.Width())), r.Width(),
                        target + size_t(y) * pitch + size_t(r.left));
        UnlockBackBuffer();
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_PlainCopyOfTheStrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
