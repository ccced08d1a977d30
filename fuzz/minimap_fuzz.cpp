// The minimap over any map file the client reads, seeded with the sample maps: the picture
// built from the map's tiles and heights with the sample colour sheet, the fog keyed by the
// input's bytes, drawn with the view at the map's corners and middle. The picture must have
// the size of its placement, every point of it must name a playable cell, and every point
// beside it none.
#include <cstdint>
#include <memory>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/minimap.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "fuzz/fuzzfiles.h"
#include "platform/ddraw.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "shell/mainwindow.h"
#include "tests/support/battleart.h"

using fuzzfiles::Check;

namespace {

struct Scene {
    CMainWindow* window = nullptr;
    CBattleView* view = nullptr;
    CMiniMap* minimap = nullptr;
};

Scene& Get() {
    static Scene scene = [] {
        fuzzfiles::UseGameFiles({"graphics.res"});
        platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
        Scene s;
        s.window = testing_support::MakeBattleWindow("").release();
        platform::UseHeadlessVideo({});
        Check(InitDisplay() == TRUE);
        LoadInterfaceArt();
        s.view = static_cast<CBattleView*>(s.window->BattleView);
        s.minimap = static_cast<CMiniMap*>(s.window->MiniMap);
        Check(s.minimap != nullptr);
        s.window->SetUpBattleLayout();
        s.window->ScreenFlags = BattleShown;
        s.minimap->HandleMessage(MsgViewReady, reinterpret_cast<WPARAM>(s.view), 0);
        return s;
    }();
    return scene;
}

void CheckCells(const CMiniMap& minimap, int width, int height) {
    const CMiniMap::Placement p = CMiniMap::PlacementFor(width, height);
    const CRect screen = minimap.ScreenRect();
    const LONG ox = screen.left + p.left, oy = screen.top + p.top;
    for (LONG y : {oy - 1, oy, oy + p.height / 2, oy + p.height - 1, oy + p.height})
        for (LONG x : {ox - 1, ox, ox + p.width / 2, ox + p.width - 1, ox + p.width}) {
            POINT cell{};
            const bool on = x >= ox && y >= oy && x < ox + p.width && y < oy + p.height;
            Check(minimap.CellAt(x, y, &cell) == on);
            if (on)
                Check(cell.x >= 8 && cell.y >= 8 && cell.x < width - 8 && cell.y < height - 8);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene& s = Get();
    CMemFile file(data, size);
    std::unique_ptr<CTerrainMap> map = CTerrainMap::Read(file);
    if (!map)
        return 0;
    // The fog of each tile from the input's bytes.
    for (size_t i = 0; i < map->tiles.size(); ++i)
        map->tiles[i] = static_cast<WORD>(map->tiles[i] | (data[i % size] & 0xC0) << 8);
    const int width = map->width, height = map->height;
    s.view->SetTerrainMap(std::move(map));
    s.view->AllocViewTables();
    s.minimap->HandleMessage(MsgDayLightChanged, 0, 0);
    const CMiniMap::Placement p = CMiniMap::PlacementFor(width, height);
    if (p.width > 0 && p.height > 0) {
        Check(s.minimap->mapPicture && s.minimap->mapPicture->GetWidth(0) == p.width &&
              s.minimap->mapPicture->GetHeight(0) == p.height);
        Check(p.left >= 0 && p.top >= 0 && p.left + p.width <= 160 && p.top + p.height <= 158);
    }
    CheckCells(*s.minimap, width, height);
    for (auto [x, y] : {std::pair{0, 0}, {width, height}, {width / 2, height / 2}}) {
        s.view->SetOrigin(x, y);
        s.view->originX += s.view->pendingScrollX;
        s.view->originY += s.view->pendingScrollY;
        s.view->pendingScrollX = s.view->pendingScrollY = 0;
        s.view->fogChanged = 1;
        s.minimap->HandleMessage(MsgViewChanged, 0, 0);
        s.minimap->HandleMessage(MsgViewDraw, 0, 0);
        Check(s.view->fogChanged == 0 || p.width <= 0 || p.height <= 0);
    }
    s.view->SetTerrainMap(nullptr);
    s.minimap->HandleMessage(MsgDayLightChanged, 0, 0);
    return 0;
}
