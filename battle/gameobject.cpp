/*
 * Turns an object's map position into cells, pixels and layer table entries, and links it to the
 * fog and the overlays. Two positions are kept apart: posX and posY come from the host, while
 * drawX and drawY are what is shown. ComputeScreenPos derives the cached cell and screen fields
 * from the shown position and the view origin. RegisterInLayer, CheckReveal, RevealAround and
 * UpdateFog read those fields, so it has to run again after the position or the origin changes.
 * The view may be null, and the methods that need it test for that.
 */
#include "battle/gameobject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "platform/msgbox.h"
#include "shell/mainwindow.h"

// No serialisation: the schema of a class that is never written.
const CRuntimeClass CGameObject::Class = {"CGameObject", static_cast<int>(sizeof(CGameObject)),
                                          0xFFFF, nullptr, &CObject::Class};

namespace {

// The view tables reach 3 cells around the view and 7 below it.
constexpr int kAround = 3;
constexpr int kBelow = 7;
// Goes with SightWindow in the header: 2 * 20 + 1 = 41 offsets. Change the two together.
constexpr int kSightRadius = 20;
// Greys of the bar's background.
constexpr int kBarGreyOuter = 64;
constexpr int kBarGreyTop = 128;
constexpr int kBarGreyLower = 96;
constexpr int kDimLevel = 8;
// Objects closer to the map's edge than this fail the check.
constexpr int kEdgeCells = 7;
constexpr int kMaxKind = 256;

// A cell of the map nearest to (x, y); the map is never empty.
void ClampToMap(const CTerrainMap& map, int& x, int& y) {
    // std::clamp is undefined when the upper bound is below the lower, so callers test for a width
    // and height above 0 first.
    x = std::clamp(x, 0, map.width - 1);
    y = std::clamp(y, 0, map.height - 1);
}

WORD Pixel(const CGameObject::BarColour& c) {
    return PixelFormat.MakePixel(c.r, c.g, c.b);
}

WORD Grey(int level) {
    return PixelFormat.MakePixel(level, level, level);
}

} // namespace

CGameObject::CGameObject() {
    if (CMainWindow* window = GetMainWindow())
        view = dynamic_cast<CBattleView*>(window->BattleView);
}

CGameObject::~CGameObject() = default;

std::string CGameObject::Dump() const {
    return GetRuntimeClass().className;
}

CTerrainMap* CGameObject::Terrain() const {
    return view ? view->TerrainMap() : nullptr;
}

bool CGameObject::AssertValid() const {
    const CTerrainMap* map = Terrain();
    if (!(BattleFlags() & BattleShown) || !map)
        return true;
    // On a map 128 cells wide posX may run from 7 * 256 = 1792 to 30975. The target's range is
    // wider below, from -256, and one cell shorter above, to 30719.
    const bool valid = posX >= kEdgeCells * 256 && posY >= kEdgeCells * 256 &&
                       posX < (map->width - kEdgeCells) * 256 &&
                       posY < (map->height - kEdgeCells) * 256 && kind >= 0 && kind <= kMaxKind &&
                       targetX >= -256 && targetY >= -256 &&
                       targetX < (map->width - kEdgeCells - 1) * 256 &&
                       targetY < (map->height - kEdgeCells - 1) * 256;
    if (!valid) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Display object %d is out of place: cell %d, %d, player %d, picture %d", id,
                      posX >> 8, posY >> 8, owner, kind);
        MessageBox(nullptr, text, "Tarvel", MB_OK | MB_ICONWARNING);
    }
    return valid;
}

void CGameObject::SetSelected(int on) {
    selected = on;
    dirty = 1;
}

int CGameObject::Tick() {
    CheckReveal();
    return 1;
}

void CGameObject::Init(WORD objectId, int objectKind, int x, int y, int h, int dir, int frameNo,
                       int valueA, int hp) {
    id = objectId;
    kind = objectKind;
    // The shown position starts on the host's, so a new object does not slide in from elsewhere.
    posX = drawX = x;
    posY = drawY = y;
    height = h;
    direction = dir;
    frame = frameNo;
    infoValueA = static_cast<short>(valueA);
    hitPoints = maxHitPoints = static_cast<short>(hp);
}

// --- Screen placement and layers

void CGameObject::ComputeScreenPos() {
    const int ox = view ? view->originX : 0;
    const int oy = view ? view->originY : 0;
    const int w = view ? view->viewWidth : 0;
    const int h = view ? view->viewHeight : 0;
    const int W = GetWidthCells();
    const int H = GetHeightCells();

    cellX = drawX >> 8;
    cellY = drawY >> 8;
    viewLeft = ((drawX - 128) >> 8) - ox;
    viewTop = ((drawY - 128) >> 8) - oy;
    // A position of 128 within a cell is its centre. With W = 1, ox = 4 and drawX = 2688 (cell 10,
    // centre) both edges give 6, a single cell; at 2689 the right edge becomes 7, as the object
    // now reaches into the next cell.
    viewRight = ((W * 256 + drawX - 129) >> 8) - ox;
    viewBottom = ((H * 256 + drawY - 129) >> 8) - oy;

    onScreen = 1;
    // A left edge beyond the border is only clamped, because a wide object may still reach into
    // view; the test of the right edge decides whether it is off screen. The top and bottom work
    // the same way.
    if (viewLeft < -kAround)
        viewLeft = -kAround;
    if (viewLeft >= w + kAround)
        onScreen = 0;
    if (viewRight < -kAround)
        onScreen = 0;
    if (viewRight >= w + kAround)
        viewRight = w + kAround - 1;
    if (viewTop < -kAround)
        viewTop = -kAround;
    if (viewTop >= h + kBelow)
        onScreen = 0;
    if (viewBottom < -kAround)
        onScreen = 0;
    if (viewBottom >= h + kBelow)
        viewBottom = h + kBelow - 1;

    // A cell is 256 units or 32 pixels, so 8 units make a pixel: drawX = 2688 with ox = 4 gives
    // 336 - 128 = 208.
    screenX = (drawX >> 3) - ox * 32;
    screenY = (drawY >> 3) - oy * 32;
    centreX = W * 128 + drawX - 128;
    centreY = H * 128 + drawY - 128;
    centreScreenX = (centreX >> 3) - ox * 32;
    centreScreenY = (centreY >> 3) - oy * 32;

    groundHeight = 0;
    if (const CTerrainMap* map = Terrain(); map && map->width > 0 && map->height > 0) {
        const int cx = centreX >> 8, cy = centreY >> 8;
        const int fx = (centreX >> 3) & 31, fy = (centreY >> 3) & 31;
        auto at = [&](int x, int y) {
            // The corners at cx + 1 and cy + 1 can lie past the last column or row; they then
            // repeat the edge height.
            ClampToMap(*map, x, y);
            return map->Height(x, y);
        };
        const int h00 = at(cx, cy), h10 = at(cx + 1, cy);
        const int h01 = at(cx, cy + 1), h11 = at(cx + 1, cy + 1);
        // Blends the four corner heights, first along x, then along y. With h00 = 10, h10 = 42,
        // h01 = h11 = 10, fx = 16 and fy = 8, top is 26, bottom 10 and the result 26 - 4 = 22.
        const int top = h00 + (h10 - h00) * fx / 32;
        const int bottom = h01 + (h11 - h01) * fx / 32;
        groundHeight = top + (bottom - top) * fy / 32;
    }
}

void CGameObject::RegisterInLayer(int layer, CGameObject* object) {
    // An off-screen object may have its view edges unclamped or out of order, so it must be turned
    // away before they are used.
    if (!onScreen || !view || layer < 0 || layer >= LayerCount)
        return;
    std::vector<CGameObject*>& table = view->layers[static_cast<size_t>(layer)];
    auto put = [&](int x, int y) {
        const int i = view->CellIndex(x, y);
        // A later object put into the same cell of a layer replaces the earlier one.
        if (i >= 0 && static_cast<size_t>(i) < table.size())
            table[static_cast<size_t>(i)] = object;
    };
    if (layer == LayerStructures) {
        for (int y = viewTop; y <= viewBottom; ++y)
            for (int x = viewLeft; x <= viewRight; ++x)
                put(x, y);
        return;
    }
    put(((GetWidthCells() * 128 + drawX - 128) >> 8) - view->originX,
        ((GetHeightCells() * 128 + drawY - 128) >> 8) - view->originY);
}

int CGameObject::FindEffect(int effectId) const {
    // The id sits in the upper 16 bits: 0x0005FFFF is effect 5, whatever its count.
    for (size_t i = 0; i < effects.size(); ++i)
        if (static_cast<int>(effects[i] >> 16) == effectId)
            return static_cast<int>(i);
    return -1;
}

int CGameObject::DirectionTo(int x, int y) const {
    const int dx = x - posX, dy = y - posY;
    const long long ax = std::llabs(dx), ay = std::llabs(dy);
    int e;
    // e is the angle away from the horizontal, 0 to 4 in sixteenths of a turn, found by comparing
    // slopes without trigonometry. For dx = 300, dy = 100 the first test fails (300 < 400), the
    // second holds (900 >= 400), so e = 1 and the result is 5, just south of east.
    if (ax >= 4 * ay)
        e = 0;
    else if (3 * ax >= 4 * ay)
        e = 1;
    else if (ay >= 4 * ax)
        e = 4;
    else if (3 * ay >= 4 * ax)
        e = 3;
    else
        e = 2;
    int result;
    if (dy > 0)
        result = dx > 0 ? e + 4 : 12 - e;
    else
        result = dx < 0 ? e + 12 : 4 - e;
    // Only straight north-west steep cases, e = 4 with dx < 0, reach 16; the mask turns that into
    // 0, north.
    return result & 15;
}

// --- Fog

bool CGameObject::OwnerSharesSight() const {
    const CPlayer* own = view ? view->OwnPlayer() : nullptr;
    // The owner is tested before the cast, since -1 would become a huge index.
    return own && owner >= 0 &&
           (own->RelationTo(static_cast<size_t>(owner)) & PlayerRelationSharesSight) != 0;
}

void CGameObject::CheckReveal() {
    if (!OwnerSharesSight() || sight == 0)
        return;
    // The origin moves by whole cells, so the low five bits depend only on the shown position, and
    // 16 on both axes means a cell centre. The comparison uses the host position, so an object at
    // rest does not reveal again.
    if ((screenX & 31) == 16 && (screenY & 31) == 16 &&
        (posX != lastRevealX || posY != lastRevealY))
        RevealAround();
}

void CGameObject::RevealAround() {
    if (!OwnerSharesSight() || sight == 0)
        return;
    view->fogChanged = 1;
    CTerrainMap* map = Terrain();
    if (map) {
        // Must come before SightReach and SightBudget, which are read below for this object's
        // spread.
        view->ComputeLineOfSight(*this);
        // Only offsets within the ring the spread reached can hold sight; each opens the 2 x 2
        // block at its cell.
        const int reach = std::min(view->SightReach(), kSightRadius);
        const int cx = cellX + GetWidthCells() / 2;
        const int cy = cellY + GetHeightCells() / 2;
        // Two opposite corners on the map put the whole square on it, so the loop can write
        // without testing each cell. The extra 1 is for the 2 x 2 block opened at the last offset.
        const bool inside =
            map->Contains(cx - reach, cy - reach) && map->Contains(cx + reach + 1, cy + reach + 1);
        const size_t w = static_cast<size_t>(map->width);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                if (view->SightBudget(dx, dy) <= 0)
                    continue;
                if (inside) {
                    WORD* tile = &map->tiles[map->Index(cx + dx, cy + dy)];
                    tile[0] |= TileSightBits;
                    tile[1] |= TileSightBits;
                    tile[w] |= TileSightBits;
                    tile[w + 1] |= TileSightBits;
                    continue;
                }
                for (int y = cy + dy; y <= cy + dy + 1; ++y)
                    for (int x = cx + dx; x <= cx + dx + 1; ++x)
                        if (map->Contains(x, y))
                            map->tiles[map->Index(x, y)] |= TileSightBits;
            }
    }
    // Recorded even without a map, so CheckReveal waits for the next move.
    lastRevealX = posX;
    lastRevealY = posY;
}

WORD CGameObject::SightBitsAt(int x0, int y0) const {
    WORD bits = 0;
    if (const CTerrainMap* map = Terrain(); map && map->width > 0 && map->height > 0) {
        for (int dy = 0; dy <= 1; ++dy)
            for (int dx = 0; dx <= 1; ++dx) {
                int x = x0 + dx, y = y0 + dy;
                ClampToMap(*map, x, y);
                bits |= map->Tile(x, y);
            }
    }
    return bits & TileSightBits;
}

int CGameObject::UpdateFog() {
    // In sight needs every sight bit among the four tiles together; one tile may supply what
    // another lacks. The base sets only 0 or 1.
    fogState = SightBitsAt(cellX, cellY) == TileSightBits ? 0 : 1;
    if (fogState != 0 && selected) {
        selected = 0;
        dirty = 1;
        return 1;
    }
    return 0;
}

// --- Overlays

void CGameObject::DrawBar(int x1, int x2, int y, int length, BarColour bright, BarColour medium,
                          BarColour dark) const {
    // With x1 = 100, x2 = 132 and length = 12 the colour runs from 104 to 116 and the background
    // to 128. Nothing here limits length, so the caller must keep it within the background.
    const int left = x1 + 4;
    const int e = left + length;
    if (view && view->ShowAllHitPoints && !selected) {
        auto half = [](const BarColour& c) {
            return static_cast<WORD>((Pixel(c) >> 1) & HalfMask);
        };
        ShadeRect(left, y - 2, e, y + 2, kDimLevel);
        // Each row is added once, without overlap, as a second pass over a row would brighten it
        // again.
        AddRect(left, y - 2, e, y - 1, half(dark));
        AddRect(left, y - 1, e, y, half(bright));
        AddRect(left, y, e, y + 1, half(medium));
        AddRect(left, y + 1, e, y + 2, half(dark));
        return;
    }
    FillRect(left, y - 2, x2 - 4, y + 2, Grey(kBarGreyOuter));
    FillRect(left, y - 1, x2 - 4, y, Grey(kBarGreyTop));
    FillRect(left, y, x2 - 4, y + 1, Grey(kBarGreyLower));
    // Dark covers all four rows first, and the two middle rows are then painted over it, so the
    // order matters.
    FillRect(left, y - 2, e, y + 2, Pixel(dark));
    FillRect(left, y - 1, e, y, Pixel(bright));
    FillRect(left, y, e, y + 1, Pixel(medium));
}

void CGameObject::DrawGroupNumber(int x, int y) const {
    if (groupNumber <= 0 || !Font3)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", groupNumber);
    // The same condition as in DrawBar, so the number dims together with the bar.
    const bool dim = view && view->ShowAllHitPoints && !selected;
    Font3->DrawTextShadow(x, y, text, 0, dim ? TextRampLightGrey : TextRampWhite, 1);
}
