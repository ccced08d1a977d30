// One frame of the shop at 1024 x 768 on the sample data: the shopkeeper's room with a shelf
// lit, the stock with six wares, the table with a deal of five stacks and the deal panel's
// figures; every ware has its picture, count and price tag. The reference in the same run
// copies a picture of the whole screen (1024 x 768) into the back buffer. The counter
// "goal_percent" is the time of a frame in percent of the 2 ms it is meant to take.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "battle/clientstate.h"
#include "bench/gamedir.h"
#include "campaign/shop/shopitems.h"
#include "campaign/shop/shopscreen.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"

namespace {

constexpr double kGoalSeconds = 0.002;
constexpr LONG kWidth = 1024, kHeight = 768;

std::unique_ptr<CClientItem> Ware(WORD code, LONG price, LONG count) {
    auto item = std::make_unique<CClientItem>();
    item->type = code;
    item->count = count;
    item->flags = 0x06;
    item->properties = {1, BYTE(price), BYTE(price >> 8), BYTE(price >> 16), BYTE(price >> 24)};
    item->propertyCount = 1;
    item->propertyBytes = 5;
    return item;
}

struct Scene {
    std::unique_ptr<CShopScreen> shop;

    Scene() {
        ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        for (const char* archive :
             {"graphics.res", "main.res", "patch.res", "movies.res", "sfx.res", "scenario.res"})
            MountArchive(archive);
        LoadGameTexts();
        LoadItemNames();
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        platform::UseHeadlessVideo({});
        if (!InitDisplay())
            std::abort();
        LoadFonts();
        const RECT centre = {(kWidth - 640) / 2, (kHeight - 480) / 2, (kWidth + 640) / 2,
                             (kHeight + 480) / 2};
        shop = std::make_unique<CShopScreen>(1000, centre);
        shop->Activate();
        const WORD codes[4][6] = {{0x5206, 0x8202, 0x1606, 0x8607, 0x880A, 0x890F},
                                  {0x8102, 0x9123, 0x7124, 0x7107, 0x5128, 0x810A},
                                  {0xD128, 0x9124, 0x8204, 0x9126, 0x9127, 0x512B},
                                  {0x0E01, 0x0E02, 0x0E05, 0x0E0F, 0x0E14, 0x0E19}};
        for (int s = 0; s < 4; ++s) {
            CClientItems list;
            for (int i = 0; i < 6; ++i) {
                list.push_back(Ware(codes[s][i], 100 + 1234 * i, 1 + 7 * i));
                list.back()->shopSourceSlot = i;
            }
            shop->HandleMessage(MsgItemListArrived, WPARAM(ShopKindFirstShelf + s), LPARAM(&list));
        }
        CClientItems table;
        for (int i = 0; i < 5; ++i)
            table.push_back(Ware(codes[1][i], 2000 + 100 * i, 1 + i));
        shop->HandleMessage(MsgItemListArrived, WPARAM(ShopKindTable), LPARAM(&table));
    }
    ~Scene() {
        shop->Deactivate(0);
        shop.reset();
        FreeFonts();
        ShutdownDisplay();
        ItemNames.clear();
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

void BM_ShopFrame(benchmark::State& state) {
    Scene& scene = Shared();
    for (auto _ : state) {
        scene.shop->RecalcBalance();
        LockBackBuffer();
        scene.shop->Draw();
        UnlockBackBuffer();
    }
    Report(state);
}
BENCHMARK(BM_ShopFrame)->Unit(benchmark::kMicrosecond);

// Reference: a picture of the whole screen copied into the back buffer.
void BM_PlainScreenCopy(benchmark::State& state) {
    Shared();
    const CBmp64k picture(kWidth, kHeight);
    for (auto _ : state) {
        LockBackBuffer();
        picture.DrawOwn(0, 0, 0, 0, FALSE);
        UnlockBackBuffer();
    }
    Report(state);
}
BENCHMARK(BM_PlainScreenCopy)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
