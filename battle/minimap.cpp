// The minimap: its picture built from the terrain, drawn with the fog and the marks, its
// cursor and its clicks.
#include "battle/minimap.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/itemcontainer.h"
#include "battle/mapcursor.h"
#include "battle/terrainmap.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "shell/mainwindow.h"

namespace {

// Keeps two pictures of the terrain and turns the mouse over them into orders. Rebuild makes the
// shaded mapPicture; when the fog has changed, Draw puts it on the back buffer, lets ApplyFog dim
// it there and copies the result into composedPicture, which later draws reuse. Drawing and hit
// tests all take their geometry from PlacementFor, so a click lands on the cell seen. ClickAt asks
// ChooseCursor again, which ties the order sent to the cursor's rules. MsgViewReady must set the
// view before MsgDayLightChanged can build anything.
constexpr int kBorder = CBattleView::MapBorder;
constexpr WPARAM kLeftHeld = 1;
constexpr WPARAM kRightHeld = 2;
// The command modes that choose the minimap's cursors.
constexpr int kModeAttack = 1;
constexpr int kModeDefend = 4;
constexpr int kModeCast = 5;
constexpr int kModeSwarm = 6;
constexpr int kModePatrol = 8;
// The relief factor of a cell whose corners average this height keeps its colour.
constexpr int kReliefBase = 96;
constexpr int kReliefUnit = 5; // factor 32 is 1

// Pixel (x, y), counted from the top, of a picture stored bottom row first.
WORD& PictureAt(CBmp64k& picture, LONG x, LONG y) {
    // No range check here: the caller must keep (x, y) inside the picture. In a picture 100 high,
    // y = 0 is stored in row 99.
    const LONG w = picture.GetWidth(0), h = picture.GetHeight(0);
    return picture.Pixels()[size_t(h - 1 - y) * size_t(w) + size_t(x)];
}
WORD PictureAt(const CBmp64k* picture, LONG x, LONG y) {
    // The read-only form accepts a null picture and points outside it, and gives 0 for both.
    if (!picture || x < 0 || y < 0 || x >= picture->GetWidth(0) || y >= picture->GetHeight(0))
        return 0;
    const LONG w = picture->GetWidth(0), h = picture->GetHeight(0);
    return picture->Pixels()[size_t(h - 1 - y) * size_t(w) + size_t(x)];
}

// The drawing target's pixel, null outside the clip rectangle.
WORD* TargetAt(LONG x, LONG y) {
    if (x < ClipRect.left || x >= ClipRect.right || y < ClipRect.top || y >= ClipRect.bottom ||
        !SurfaceDesc.lpSurface)
        return nullptr;
    // lPitch counts bytes, so the row offset is added to a byte pointer before x is counted in
    // pixels.
    return reinterpret_cast<WORD*>(static_cast<BYTE*>(SurfaceDesc.lpSurface) +
                                   ptrdiff_t(y) * SurfaceDesc.lPitch) +
           x;
}

bool Dragging() {
    const CMainWindow* window = GetMainWindow();
    return window && window->DragItem;
}

bool SameSize(const CBmp64k* picture, const CMiniMap::Placement& p) {
    return picture && picture->GetWidth(0) == p.width && picture->GetHeight(0) == p.height;
}

} // namespace

CMiniMap::Placement CMiniMap::PlacementFor(int mapWidth, int mapHeight) {
    Placement p;
    const int larger = std::max(mapWidth, mapHeight);
    // The larger side, border included, sets the scale: above 144 two cells share a pixel each
    // way, 81 to 144 gives one pixel per cell, 49 to 80 two, and smaller maps four.
    p.shift = larger > 144 ? HalfSize : larger >= 81 ? 0 : larger >= 49 ? 1 : 2;
    // The border is left out of the picture, and a map no larger than its borders gives size 0,
    // not a negative one.
    const int w = std::max(mapWidth - 2 * kBorder, 0), h = std::max(mapHeight - 2 * kBorder, 0);
    if (p.shift == HalfSize) {
        p.width = w / 2;
        p.height = h / 2;
        // A quarter of the cells is half of the halved width: 200 inner cells give 100 pixels from
        // 72 - 50 = 22.
        p.left = CentreX - w / 4;
        p.top = CentreY - h / 4;
    } else {
        p.width = w << p.shift;
        p.height = h << p.shift;
        p.left = CentreX - p.width / 2;
        p.top = CentreY - p.height / 2;
    }
    return p;
}

CMiniMap::CMiniMap(LONG id, const RECT& rect) : CPanel(id, rect) {}

CMiniMap::~CMiniMap() = default;

CMiniMap::Placement CMiniMap::CurrentPlacement() const {
    const CTerrainMap* map = view ? view->TerrainMap() : nullptr;
    // The empty placement has width and height 0, so CellAt refuses every point when there is no
    // map.
    return map ? PlacementFor(map->width, map->height) : Placement{};
}

// --- Messages and the mouse

LRESULT CMiniMap::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base class goes first, and a non-zero answer from it ends the handling here.
    if (const LRESULT r = CVisualObject::HandleMessage(message, wParam, lParam))
        return r;
    switch (message) {
    case MsgViewDraw:
        // The flags must equal BattleShown exactly; with another flag set as well, neither picture
        // nor cursor is touched.
        if (BattleFlags() == BattleShown) {
            Redraw();
            // Choosing the cursor on each view draw lets it follow a changed command mode or
            // selection while the pointer stands still.
            UpdateCursor();
        }
        return 0;
    case MsgViewReady:
        // The pointer is read back as a CVisualObject, and the cast leaves view null when the
        // object is not a battle view.
        view = dynamic_cast<CBattleView*>(reinterpret_cast<CVisualObject*>(wParam));
        return 0;
    case MsgDayLightChanged:
        Rebuild();
        return 1;
    case MsgViewChanged:
        // Puts the last draw at least 100 ticks away from any frame counter of 0 or more, so the
        // interval test in Draw passes.
        lastDrawTick = -100;
        return 0;
    default:
        return 0;
    }
}

// cell may be null when only the hit test is wanted, as in ChooseCursor.
bool CMiniMap::CellAt(LONG x, LONG y, POINT* cell) const {
    const Placement p = CurrentPlacement();
    const CRect screen = ScreenRect();
    const LONG px = x - screen.left - p.left, py = y - screen.top - p.top;
    if (px < 0 || py < 0 || px >= p.width || py >= p.height)
        return false;
    if (cell) {
        // At half size a pixel covers 2 x 2 cells and the top-left one is returned: pixel 10 gives
        // cell 20 plus the border. At shift 2 pixel 10 gives cell 2 plus the border.
        if (p.shift == HalfSize)
            *cell = POINT{2 * px + kBorder, 2 * py + kBorder};
        else
            *cell = POINT{(px >> p.shift) + kBorder, (py >> p.shift) + kBorder};
    }
    return true;
}

// The reverse of CellAt, without a range check: a cell off the picture gives a point off it.
POINT CMiniMap::CellPoint(int cellX, int cellY) const {
    const Placement p = CurrentPlacement();
    const CRect screen = ScreenRect();
    const LONG ox = screen.left + p.left, oy = screen.top + p.top;
    if (p.shift == HalfSize)
        return POINT{ox + (cellX - kBorder) / 2, oy + (cellY - kBorder) / 2};
    return POINT{ox + ((cellX - kBorder) << p.shift), oy + ((cellY - kBorder) << p.shift)};
}

// The tests go from strongest to weakest: a drag, then the screen's edges, then the picture. Only
// then does the selection count, and one with foreign units or structures gets the default cursor,
// which makes a left click centre the view.
int CMiniMap::ChooseCursor(LONG x, LONG y) const {
    if (Dragging())
        return MapCursorDrag;
    const bool battle = BattleFlags() == BattleShown;
    if (x >= ScreenWidth - 2 && battle)
        return y == 0 ? CursorArrow1 : y >= ScreenHeight - 2 ? CursorArrow3 : CursorArrow2;
    if (y == 0 && battle)
        return CursorArrow0;
    if (!view || view->SelectedCount() == 0 || !CellAt(x, y, nullptr))
        return CursorSDefault;
    if (view->selectionFlags & (SelectionForeign | SelectionStructures))
        return CursorSDefault;
    switch (view->commandMode) {
    case kModeAttack:
    case kModeSwarm:
        return CursorSAttack;
    case kModeDefend:
        return CursorSDefend;
    case kModeCast:
        return CursorSCast;
    case kModePatrol:
        return CursorSPatrol;
    default:
        return CursorSMove;
    }
}

void CMiniMap::UpdateCursor() const {
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    // Outside its own rectangle the minimap leaves the cursor alone.
    if (!ScreenRect().PtInRect(CPoint(x, y)))
        return;
    const int chosen = ChooseCursor(x, y);
    const CGameCursor* cursor = nullptr;
    if (chosen == MapCursorDrag) {
        const CMainWindow* window = GetMainWindow();
        cursor = window ? window->DragCursor.get() : nullptr;
    } else if (chosen >= 0 && chosen < CursorCount) {
        cursor = GameCursors[chosen];
    }
    // With no drag cursor, or an empty slot in the table, the present cursor stays.
    if (cursor)
        cursor->SelectUnlessShown();
}

void CMiniMap::CentreOn(POINT cell) {
    if (!view)
        return;
    // Half the view is taken off to get its top-left cell: cell 50 in a view 20 wide gives origin
    // 40. Near the map's edge the result can be negative; it is passed on unclamped.
    const LONG x = cell.x - view->viewWidth / 2, y = cell.y - view->viewHeight / 2;
    view->HandleMessage(MsgSetOrigin, static_cast<WPARAM>(x), static_cast<LPARAM>(y));
}

void CMiniMap::ClickAt(LONG x, LONG y, POINT cell) {
    if (!view)
        return;
    const int cursor = ChooseCursor(x, y);
    switch (cursor) {
    case CursorSDefault:
        // Centring returns at once, so the command mode and the pressed command button stay as
        // they were.
        CentreOn(cell);
        return;
    case CursorSMove:
        view->SendOrderAtCell(cell.x, cell.y);
        break;
    case CursorSAttack:
        // Id 0 means no object at the cell, and the attack then goes to the ground there.
        if (const WORD id = view->FindObjectAtCell(cell.x, cell.y))
            view->SendOrderTarget(id);
        else
            view->SendOrderToCell26(cell.x, cell.y);
        break;
    case CursorSDefend:
        // With no object at the cell nothing is sent, but the command still ends below.
        if (const WORD id = view->FindObjectAtCell(cell.x, cell.y))
            view->SendOrderOnUnit(id);
        break;
    case CursorSPatrol:
        view->SendOrderToCell29(cell.x, cell.y);
        break;
    default: // the cast cursor, the scroll arrows and a drag send nothing
        break;
    }
    // Every cursor but the default one ends the command, even when no order was sent.
    view->commandMode = 0;
    PassToPanel(BattlePanel::CommandPanel, MsgReleaseButton);
}

LRESULT CMiniMap::OnLButtonDown(WPARAM, LONG x, LONG y) {
    POINT cell;
    if (!CellAt(x, y, &cell))
        return 0;
    // Remembered before acting, so that OnMouseMove can tell when a held button reaches another
    // cell.
    m_lastLeftCell = cell;
    ClickAt(x, y, cell);
    return 0;
}

LRESULT CMiniMap::OnRButtonDown(WPARAM, LONG x, LONG y) {
    POINT cell;
    if (CellAt(x, y, &cell))
        CentreOn(cell);
    return 0;
}

LRESULT CMiniMap::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    if (flags & kLeftHeld) {
        POINT cell;
        // Movement within one cell is dropped; otherwise each mouse message would repeat the
        // order.
        if (!CellAt(x, y, &cell) || (cell.x == m_lastLeftCell.x && cell.y == m_lastLeftCell.y))
            return 0;
        // Going through the press handler records the new cell as well. The left button is tested
        // first, so with both held only the left one acts.
        return OnLButtonDown(flags, x, y);
    }
    if (flags & kRightHeld)
        return OnRButtonDown(flags, x, y);
    return 0;
}

LRESULT CMiniMap::OnLButtonUp(WPARAM, LONG, LONG) {
    // Cells on the picture never match -1, so a later press begun off the picture can act on the
    // same cell once dragged onto it.
    m_lastLeftCell = POINT{-1, -1};
    ReturnDraggedItem();
    return 1;
}

// --- The picture

WORD CMiniMap::ShadePixel(WORD pixel, int f) {
    // A negative factor would make the shifted values below negative.
    f = std::max(f, 0);
    WORD out = 0;
    for (int i = 0; i < 3; ++i) {
        const int b = PixelFormat.width[i], s = PixelFormat.shift[i];
        // A channel with no bits or more than 8 is skipped and stays 0 in the result.
        if (b <= 0 || b > 8)
            continue;
        const int c = (pixel & PixelFormat.mask[i]) >> s;
        // The product is widened to 8 bits for the cap and narrowed again below. In a 5-bit
        // channel 20 at factor 48 gives 30; at 64 it gives 40, which is 320 when widened, is
        // capped at 255 and ends as 31.
        const int v = std::min(((c * f) >> kReliefUnit) << (8 - b), 255);
        out = static_cast<WORD>(out | ((v >> (8 - b)) << s));
    }
    return out;
}

WORD CMiniMap::AverageOfFour(WORD a, WORD b, WORD c, WORD d) {
    WORD quarter = 0;
    // Masking the shifted mask with itself drops the two bits that fall into the neighbouring
    // channel, leaving room for the sum of four quarters.
    for (int i = 0; i < 3; ++i)
        quarter = static_cast<WORD>(quarter | ((PixelFormat.mask[i] >> 2) & PixelFormat.mask[i]));
    // Each pixel is quartered before adding, so remainders are lost: four 5-bit values of 31 give
    // 28, and four of 3 give 0.
    return static_cast<WORD>(((a >> 2) & quarter) + ((b >> 2) & quarter) + ((c >> 2) & quarter) +
                             ((d >> 2) & quarter));
}

int CMiniMap::ReliefFactor(const CTerrainMap& map, int x, int y) {
    const int mean = (map.Height(x, y) + map.Height(x + 1, y) + map.Height(x, y + 1) +
                      map.Height(x + 1, y + 1)) /
                     4;
    // A mean height of 64 gives 32, which ShadePixel takes as unchanged; 32 gives 64, twice as
    // bright; 96 and above give 0, black.
    return std::max(kReliefBase - mean, 0);
}

WORD CMiniMap::SheetColour(const CBmp64k* sheet, WORD tile) {
    // The column is the nine bits above the low four, and the row is the low four: tile 0x125
    // reads column 18, row 5.
    return PictureAt(sheet, (tile >> 4) & 0x1FF, tile & 15);
}

void CMiniMap::Rebuild() {
    // Both pictures go first, so without a map none is left over and Draw shows only the frame.
    mapPicture.reset();
    composedPicture.reset();
    const CTerrainMap* map = view ? view->TerrainMap() : nullptr;
    if (!map)
        return;
    const Placement p = PlacementFor(map->width, map->height);
    scaleShift = p.shift;
    if (p.width <= 0 || p.height <= 0)
        return;
    const int w = map->width - 2 * kBorder, h = map->height - 2 * kBorder;
    // One colour per inner cell, with the border taken off, so scratch (0, 0) is map cell
    // (kBorder, kBorder).
    std::vector<WORD> scratch(size_t(w) * size_t(h));
    const CBmp64k* sheet = InterfaceArt.miniMapData.get();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            scratch[size_t(y) * size_t(w) + size_t(x)] =
                SheetColour(sheet, map->Tile(x + kBorder, y + kBorder));
    auto cell = [&](LONG x, LONG y) { return scratch[size_t(y) * size_t(w) + size_t(x)]; };

    // Both pictures get the placement's size; Draw uses them only while size and shift still match
    // the map.
    mapPicture = std::make_unique<CBmp64k>(p.width, p.height);
    composedPicture = std::make_unique<CBmp64k>(p.width, p.height);
    CBmp64k& picture = *mapPicture;
    // At half size each pixel averages four cells, and an odd last column or row is left out
    // because the width was halved downwards. At the other scales a cell's colour is repeated over
    // its block.
    for (LONG j = 0; j < p.height; ++j)
        for (LONG i = 0; i < p.width; ++i)
            PictureAt(picture, i, j) =
                p.shift == HalfSize
                    ? AverageOfFour(cell(2 * i, 2 * j), cell(2 * i + 1, 2 * j),
                                    cell(2 * i, 2 * j + 1), cell(2 * i + 1, 2 * j + 1))
                    : cell(i >> p.shift, j >> p.shift);

    // Relief: one factor per visited cell, over its block of pixels.
    const int step = p.shift == HalfSize ? 2 : 1;
    const LONG n = p.shift == HalfSize ? 1 : 1 << p.shift;
    // x and y walk map cells while k and m count blocks from 0: at shift 1, k = 3 covers pixels 6
    // and 7.
    for (int y = kBorder, m = 0; y < map->height - kBorder; y += step, ++m)
        for (int x = kBorder, k = 0; x < map->width - kBorder; x += step, ++k) {
            const LONG left = k * n, top = m * n;
            // With 201 inner cells at half size the picture is 100 wide, but the walk reaches k =
            // 100; that block is skipped.
            if (left >= p.width || top >= p.height)
                continue;
            // Read and shaded once before the block is written, since all its pixels still share
            // one colour. At half size the relief is that of the top-left cell of the four.
            const WORD shaded = ShadePixel(PictureAt(picture, left, top), ReliefFactor(*map, x, y));
            for (LONG j = top; j < std::min(top + n, p.height); ++j)
                for (LONG i = left; i < std::min(left + n, p.width); ++i)
                    PictureAt(picture, i, j) = shaded;
        }
}

// --- Drawing

void CMiniMap::ApplyFog(const CTerrainMap& map, LONG ox, LONG oy, LONG X, LONG Y) const {
    // Walks the same blocks as Rebuild, so the fog lies exactly over the cells' pixels. At half
    // size one cell of the four decides for the pixel.
    const Placement p = PlacementFor(map.width, map.height);
    const CBmp64k* frame = InterfaceArt.crystalR.get();
    const int step = p.shift == HalfSize ? 2 : 1;
    const LONG n = p.shift == HalfSize ? 1 : 1 << p.shift;
    for (int y = kBorder, m = 0; y < map.height - kBorder; y += step, ++m)
        for (int x = kBorder, k = 0; x < map.width - kBorder; x += step, ++k) {
            const WORD fog = view->FogClassAt(x, y);
            // Cells in sight keep the pixels already drawn, so the terrain picture must be on the
            // surface before this runs.
            if (fog & TileInSight)
                continue;
            const LONG left = k * n, top = m * n;
            for (LONG j = top; j < std::min(top + n, p.height); ++j)
                for (LONG i = left; i < std::min(left + n, p.width); ++i) {
                    // Null outside the clip rectangle, so a partly visible minimap skips those
                    // pixels.
                    WORD* target = TargetAt(ox + i, oy + j);
                    if (!target)
                        continue;
                    // Fog class 0 shows the frame alone; any other class mixes frame and terrain
                    // half and half. Each is halved before adding, so the sum can't overflow a
                    // channel.
                    const WORD under = PictureAt(frame, ox + i - X, oy + j - Y);
                    *target = fog == 0 ? under
                                       : static_cast<WORD>(((under >> 1) & HalfMask) +
                                                           ((*target >> 1) & HalfMask));
                }
        }
}

void CMiniMap::DrawViewFrame(LONG ox, LONG oy) const {
    const WORD white =
        static_cast<WORD>(PixelFormat.mask[0] | PixelFormat.mask[1] | PixelFormat.mask[2]);
    // The view's origin is in map cells, while the picture starts inside the border.
    const int x = view->originX - kBorder, y = view->originY - kBorder;
    if (scaleShift == HalfSize) {
        // Origin and size are halved separately, so the frame keeps its size when the origin is
        // odd.
        DrawFrameRect(ox + x / 2, oy + y / 2, ox + view->viewWidth / 2 + x / 2 - 1,
                      oy + view->viewHeight / 2 + y / 2 - 1, white);
        return;
    }
    const int k = 1 << scaleShift;
    // The far corner is the last pixel inside, hence the -1: at shift 1, x = 10 and a view 20 wide
    // give pixels 20 to 59.
    DrawFrameRect(ox + k * x, oy + k * y, ox + k * (x + view->viewWidth) - 1,
                  oy + k * (y + view->viewHeight) - 1, white);
}

void CMiniMap::Draw() {
    // The absolute difference also lets a draw through when the view's counter has jumped back by
    // the interval or more.
    if (!view || (BattleFlags() & BattleShopOpen) ||
        std::abs(view->frameCounter - lastDrawTick) < RedrawInterval)
        return;
    lastDrawTick = view->frameCounter;
    const CTerrainMap* map = view->TerrainMap();
    if (!map)
        return;
    const CRect screen = ScreenRect();
    CRect area;
    // Leaves before the clip and the lock are changed, so there is nothing to restore. The global
    // ScreenRect is the screen, the member function the minimap's place on it.
    if (!area.IntersectRect(screen, ::ScreenRect))
        return;
    RECT savedClip;
    GetClipRect(&savedClip);
    SetClipRect(&area);
    // ApplyFog reads and writes the surface memory directly, so it must run before the unlock
    // below.
    LockBackBuffer();

    if (const CBmp64k* frame = InterfaceArt.crystalR.get())
        frame->DrawOwn(screen.left, screen.top, 0, 0, FALSE);
    const Placement p = PlacementFor(map->width, map->height);
    const LONG ox = screen.left + p.left, oy = screen.top + p.top;
    // Fails when there are no pictures yet or they were built for a map of another size; the frame
    // is then drawn alone.
    if (SameSize(mapPicture.get(), p) && SameSize(composedPicture.get(), p) &&
        p.shift == scaleShift) {
        if (view->fogChanged) {
            mapPicture->DrawOwn(ox, oy, 0, 0, FALSE);
            ApplyFog(*map, ox, oy, screen.left, screen.top);
            // Copied back before the object marks and the view frame are drawn, so the stored
            // picture holds only terrain and fog.
            CopySurfaceToPixels(ox, oy, p.width, p.height, p.width, p.height,
                                composedPicture->Pixels());
            view->fogChanged = 0;
        } else {
            composedPicture->DrawOwn(ox, oy, 0, 0, FALSE);
        }
        view->Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& object) {
            object->DrawOnMinimap(ox, oy, scaleShift);
        });
        // Drawn last, so the white frame lies over the object marks.
        DrawViewFrame(ox, oy);
    }

    UnlockBackBuffer();
    // Puts back the clip rectangle found on entry, for whatever is drawn next.
    SetClipRect(&savedClip);
}
