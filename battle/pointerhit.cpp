// The pointer over the map: what lies under it (from the frame's hit list and relief), the row
// of a screen point, the fog class of a cell, and the cursor chosen after every frame.
#include <algorithm>
#include <cstdlib>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/mapcursor.h"
#include "battle/quickitembar.h"
#include "battle/terrainmap.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"

namespace {

// Must stay a power of two: RowAtScreenY takes the remainder with the mask kCell - 1.
constexpr LONG kCell = 32;
// Compared with a strict less-than, so it reaches two cells each way, a block of five by five
// around the hero.
constexpr int kReach = 3;

// Strict comparisons: rectangles that only touch, or that are empty, do not meet.
bool Meets(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Whether the screen point lies over a panel of the view that is shown.
bool OverPanel(const CBattleView& view, POINT p) {
    if (view.IsSidePanelShown())
        if (const CVisualObject* side = FindBattlePanel(BattlePanel::SidePanel);
            side && side->ScreenRect().PtInRect(p))
            return true;
    if (view.IsBottomBarShown())
        if (const CVisualObject* bar = FindBattlePanel(BattlePanel::BottomBar);
            bar && bar->ScreenRect().PtInRect(p))
            return true;
    return false;
}

void TellInformationPanels() {
    PassToPanel(BattlePanel::InfoWindow, MsgViewChanged);
    PassToPanel(BattlePanel::StructureInfo, MsgViewChanged);
}

// The one selected object when it is a hero-like unit (of the unit class alone when unitOnly).
const CGameObject* SingleHero(const CBattleView& view, bool unitOnly) {
    const CGameObject* first = view.FirstSelected();
    if (view.SelectedCount() != 1 || !first || !(first->UnitFlags() & UnitFlagComposedHuman))
        return nullptr;
    if (unitOnly && first->ClassTag() != GameObjectClass::Unit)
        return nullptr;
    return first;
}

} // namespace

WORD CBattleView::FogClassAt(int x, int y) const {
    if (!m_terrain)
        return 0;
    // A cell's four corners are joined with OR, so a sight bit set at any one corner counts for
    // the whole cell; the tile's other bits are masked off.
    return static_cast<WORD>((m_terrain->Tile(x, y) | m_terrain->Tile(x + 1, y) |
                              m_terrain->Tile(x, y + 1) | m_terrain->Tile(x + 1, y + 1)) &
                             TileSightBits);
}

// Relief moves the vertices up and down, so the row can't be had by division. It is searched for
// among the vertex heights of the point's column, and the first row that holds the point wins.
int CBattleView::RowAtScreenY(LONG px, LONG py) const {
    const int c = static_cast<int>(px / kCell);
    // The offset within the column: px 70 is column 2, offset 6.
    const int f = static_cast<int>(px & (kCell - 1));
    auto at = [](const std::vector<int>& table, int i) {
        return i >= 0 && static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)]
                                                                : 0;
    };
    auto edge = [&](int r) {
        const int left = at(vertexY, VertexIndex(c, r));
        const int right = at(vertexY, VertexIndex(c + 1, r));
        // The height of the row's upper edge at the point, on a straight line between its two
        // vertices: 100 on the left and 116 on the right give 104 at offset 8.
        return left + (right - left) * f / kCell;
    };
    // Starts above the view and runs on below it, since relief can bring such rows into sight.
    for (int r = -3; r <= viewHeight + 6; ++r) {
        const int cell = CellIndex(c, r);
        if (cell < 0 || VertexIndex(c + 1, r + 1) < 0)
            continue;
        // A point on the edge between two rows lies in the lower one.
        if (at(cellTop, cell) <= py && py <= at(cellBottom, cell) && edge(r) <= py &&
            py < edge(r + 1))
            return r;
    }
    // No row holds the point, so a row past the view's height stands for it; the caller goes on
    // with it as with a found one.
    return viewHeight + 4;
}

// Finds the object and cell under the pointer and returns flags about them. It also sets m_hoverId
// and the hover cell, which UpdateCursor reads right after, and tells the information panels when
// the object changes.
DWORD CBattleView::HitTestPointer() {
    const WORD old = m_hoverId;
    m_hoverId = 0;
    const POINT p{MousePointer.X(), MousePointer.Y()};
    if (!ScreenRect().PtInRect(p)) {
        // With the id now 0, the panels are told once on leaving the view and not on each later
        // call. The hover cell keeps its last value.
        if (old != 0)
            TellInformationPanels();
        return 0;
    }
    DWORD flags = 0;
    // A rectangle leaves out its right and bottom edges, so this is two pixels square about the
    // pointer.
    const RECT probe{p.x - 1, p.y - 1, p.x + 1, p.y + 1};
    const CPlayer* own = OwnPlayer();
    // Walked from the end, so of overlapping entries the one added last wins.
    for (auto e = hitList.rbegin(); e != hitList.rend(); ++e) {
        if (!Meets(probe, e->rect))
            continue;
        const CGameObject* o = ObjectAt(e->id);
        if (!o)
            break;
        DWORD kind = 0;
        switch (o->ClassTag()) {
        case GameObjectClass::Unit:
            kind = PointerUnit;
            break;
        case GameObjectClass::AirUnit:
            kind = PointerFlyer;
            break;
        case GameObjectClass::Structure:
        case GameObjectClass::Bridge:
        case GameObjectClass::VerticalWoodenBridge: {
            const CStructureSpriteFile* desc = GetStructureDesc(o->kind);
            // Usable is tested first, so a structure that is both usable and indestructible can
            // still be pointed at. One without a description counts as a plain structure.
            if (desc && desc->usable)
                kind = PointerUsable;
            else if (desc && desc->indestructible)
                continue; // what lies behind it counts
            else
                kind = PointerStructure;
            break;
        }
        default:
            break;
        }
        flags |= kind;
        if (own && o->owner >= 0 &&
            (own->RelationTo(static_cast<size_t>(o->owner)) & PlayerRelationHostile))
            flags |= PointerHostile;
        m_hoverId = e->id;
        break;
    }
    // Only the object is forgotten under a panel; the flags stay, and UpdateCursor hands on the
    // panel test separately.
    if (OverPanel(*this, p))
        m_hoverId = 0;

    const int column = static_cast<int>(p.x / kCell);
    const int row = RowAtScreenY(p.x, p.y);
    const WORD fog = FogClassAt(originX + column, originY + row);
    // A sack is reported only in a cell with all its sight bits set; any other cell is marked
    // unseen instead.
    if (fog == TileSightBits) {
        const int cell = CellIndex(column, row);
        const std::vector<CGameObject*>& sacks = layers[LayerSacks];
        if (cell >= 0 && static_cast<size_t>(cell) < sacks.size() &&
            sacks[static_cast<size_t>(cell)])
            flags |= PointerSack;
    } else {
        flags |= PointerUnseen;
    }
    hoverCellX = originX + column;
    hoverCellY = originY + row;

    if (m_hoverId != old) {
        TellInformationPanels();
        // Both the object left and the one entered are marked as changed.
        for (WORD id : {m_hoverId, old})
            if (CGameObject* o = ObjectAt(id))
                o->dirty = 1;
    }
    return flags;
}

// Gathers the state of pointer, keys, selection and panels into one record, lets ChooseMapCursor
// decide from it, and shows the result. Any battle flag besides BattleShown leaves the cursor
// alone.
void CBattleView::UpdateCursor() {
    if (BattleFlags() != BattleShown)
        return;
    MapCursorInputs in;
    in.x = MousePointer.X();
    in.y = MousePointer.Y();
    in.screenWidth = ScreenWidth;
    in.screenHeight = ScreenHeight;
    const POINT p{in.x, in.y};
    in.insideView = ScreenRect().PtInRect(p);
    in.overPanel = OverPanel(*this, p);
    in.commandMode = commandMode;
    in.selectedCount = m_selectedCount;
    in.selectionFlags = selectionFlags;
    in.ctrl = CtrlDown != 0;
    in.alt = AltDown != 0;
    in.shift = ShiftDown != 0;
    const RECT& box = MousePointer.FrameRect();
    // A frame without any extent, as at a press before the pointer moves, is not yet a box.
    in.boxOpen = MousePointer.IsFrameActive() && (box.left != box.right || box.top != box.bottom);
    in.bottomBarShown = IsBottomBarShown();
    if (const CQuickItemBar* bar = FindQuickItemBar()) {
        in.barChoice = bar->Choice();
        in.barNeedsUnit = in.barChoice >= 0 && bar->ChoiceNeedsUnit();
    }
    const CMainWindow* w = GetMainWindow();
    in.dragging = w && w->DragItem;

    // The pointer is tested everywhere but at the screen's edges, which scroll.
    if (!in.insideView || MapEdgeCursor(in) == MapCursorKeep)
        in.pointer = HitTestPointer();
    if (const CGameObject* hero = SingleHero(*this, true)) {
        // Must follow the hit test, which sets the hover object. The sack counts when it is the
        // only flag, or when the hero itself is what lies over it.
        const bool sack = in.pointer == PointerSack ||
                          (HoverObject() == hero && (in.pointer & PointerSack));
        in.pickUpTest = sack;
        in.townTest = (in.pointer & PointerUsable) != 0;
    }
    // Here any class with the composed-human flag will do, but it must belong to the own player.
    if (const CGameObject* hero = SingleHero(*this, false); hero && hero->owner == m_ownPlayer)
        in.backpackTest = (in.pointer & PointerUnit) &&
                          std::abs(hoverCellX - hero->cellX) < kReach &&
                          std::abs(hoverCellY - hero->cellY) < kReach;

    const int chosen = ChooseMapCursor(in);
    const CGameCursor* cursor = nullptr;
    if (chosen == MapCursorDrag)
        cursor = w ? w->DragCursor.get() : nullptr;
    else if (chosen >= 0 && chosen < CursorCount)
        cursor = GameCursors[chosen];
    // Keep and drag are passing answers, so mapCursor goes on holding the last real choice.
    if (chosen != MapCursorKeep && chosen != MapCursorDrag)
        mapCursor = chosen;
    // Without a cursor, as for keep, the one on screen stays.
    if (cursor)
        cursor->SelectUnlessShown();
}
