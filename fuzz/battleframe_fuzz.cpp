// The battle map's frame over any map file the client reads, seeded with the sample maps: the
// map's tiles, heights and decorations drawn on the headless display with the sample art, at
// the map's corners and middle, after scrolls and with cell marks and flashes keyed by the
// input's last bytes. The frame must keep to its cache and its view: every strip lies inside
// the cache, the ring inside the view, the dirty rectangle inside the view's rectangle.
#include <cstdint>
#include <memory>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "fuzz/fuzzfiles.h"
#include "platform/ddraw.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "tests/support/battleart.h"

using fuzzfiles::Check;

namespace {

CBattleView& View() {
    static CMainWindow* window = [] {
        fuzzfiles::UseGameFiles({"graphics.res", "main.res"});
        platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
        CMainWindow* w = testing_support::MakeBattleWindow("").release();
        platform::UseHeadlessVideo({});
        Check(InitDisplay() == TRUE);
        testing_support::LoadBattleArt(0xFFFFFFFFu);
        Shadows = Lighting = Animation = 1;
        return w;
    }();
    return *static_cast<CBattleView*>(window->BattleView);
}

void Draw(CBattleView& view) {
    view.DrawFrame();
    const int w = view.viewWidth, h = view.viewHeight;
    for (const CBattleView::TerrainStrip& s : view.terrainStrips)
        Check(s.rect.left >= 0 && s.rect.top >= 0 && s.rect.right <= 32 * w &&
              s.rect.bottom <= 32 * h && s.rect.left < s.rect.right && s.rect.top < s.rect.bottom);
    Check(view.ringX >= 0 && view.ringX < w && view.ringY >= 0 && view.ringY < h);
    const RECT& d = view.dirtyRect;
    const CRect& v = view.Rect();
    Check(d.right <= d.left ||
          (d.left >= v.left && d.top >= v.top && d.right <= v.right && d.bottom <= v.bottom));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBattleView& view = View();
    CMemFile file(data, size);
    std::unique_ptr<CTerrainMap> map = CTerrainMap::Read(file);
    if (!map)
        return 0;
    map->ShadeTerrain(1, 1, 0, 0);
    LoadTerrainTiles(map->TerrainGroupMask());
    view.cellMarks.Clear();
    view.flashCells.Clear();
    // The last bytes: pairs of a cell key and its flags or age.
    for (size_t i = size >= 48 ? size - 48 : 0; i + 3 < size; i += 4) {
        const WORD key = static_cast<WORD>(data[i] | data[i + 1] << 8);
        if (data[i + 2] & 1)
            view.flashCells.Set(key, data[i + 3] % 22);
        else
            view.cellMarks.Set(key, DWORD(data[i + 3]) << (data[i + 2] >> 1 & 15));
    }
    const int width = map->width, height = map->height;
    view.SetTerrainMap(std::move(map));
    view.AllocViewTables();
    view.FullRedraw = 1;
    for (auto [x, y] : {std::pair{0, 0}, {width, height}, {width / 2, height / 2}}) {
        view.SetOrigin(x, y);
        Draw(view);
        view.ScrollX(1);
        view.ScrollY(-1);
        Draw(view);
        view.ScrollX(-3);
        Draw(view);
        ++view.frameCounter;
    }
    view.SetTerrainMap(nullptr);
    return 0;
}
