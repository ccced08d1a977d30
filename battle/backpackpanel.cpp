// The backpack strip: its geometry, looks, tooltips and mouse handling.
#include "battle/backpackpanel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/gameobject.h"
#include "battle/infowindow.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"

namespace {

// The bit of a mouse message's flags that is set while the left button is down.
constexpr WPARAM kLeftHeld = 1;
// Lines of the main text table.
enum : int {
    kLineNoItems = 51,
    kLineScrollLeft = 54,
    kLineScrollRight = 55,
    kLineBackpack = 58,
    kLineGold = 74,
};
// The frame picture: its left part ends at this column, and its middle tile starts here.
constexpr LONG kFrameSplit = 272;
// The middle tile runs from column 192 to column 272, so it is 80 pixels wide, one cell. That is
// why it can be repeated at steps of CellSide without a seam.
constexpr LONG kFrameTile = 192;
// A money drag without Shift.
constexpr LONG kMoneyStep = 1000;
// The count's text lies this far right of a cell's left edge and above the strip's bottom.
constexpr LONG kCountLeft = 35 - 32;
constexpr LONG kCountAbove = 14;
// The side pieces at the margins are drawn on screens with more lines than this.
constexpr LONG kTallScreen = 600;

// Draws frame 0 of the picture in full. A null picture draws nothing, so callers can pass an art
// pointer without testing it.
void DrawPicture(const CBmp64k* picture, LONG x, LONG y) {
    if (picture)
        picture->DrawRect(x, y, 0, 0, picture->GetWidth(0), picture->GetHeight(0));
}

// The separators are inserted into the finished digits; the money cell asks for them, the item
// counts do not.
std::string Number(LONG n, bool separators) {
    std::string text = std::to_string(n);
    if (separators)
        InsertThousandsSeparators(text);
    return text;
}

} // namespace

CBackpackPanel::CBackpackPanel() {
    Init();
}

CBackpackPanel::CBackpackPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom)
    : CItemGrid(id, left, top, right, bottom) {
    Init();
}

CBackpackPanel::CBackpackPanel(LONG id, const RECT& rect) : CItemGrid(id, rect) {
    Init();
}

// One column fewer than would fit is taken, because the two arrows and the right gap need 32 + 32
// + 16 = 80 pixels, exactly one cell. A strip 784 wide gets 784 / 80 - 1 = 8 columns. The lower
// bound of 0 keeps a strip narrower than one cell from getting -1 columns. Both numbers must be
// set before Resize runs.
void CBackpackPanel::Init() {
    m_columns = std::max<int>(0, static_cast<int>(m_rect.Width() / CellSide - 1));
    m_rows = static_cast<int>(m_rect.Height() / CellSide);
    Resize();
}

// Null without a main window, and also when its backpack panel is of another class, so callers
// have to test the result.
CBackpackPanel* FindBackpackPanel() {
    CMainWindow* w = GetMainWindow();
    return w ? dynamic_cast<CBackpackPanel*>(w->BackpackPanel) : nullptr;
}

// What is left after whole cells is split between the two ends. A screen 1024 wide gives 784 mod
// 80 = 64, so 32 at each end; 640 and 800 give 0. Drawing and hit testing both use this value,
// which keeps the pictures and the mouse areas together.
LONG CBackpackPanel::Margin() {
    return ((ScreenWidth - 240) % 80) / 2;
}

// The cell is counted from the first visible one, not from the start of the list. On a screen 1024
// wide with the strip at x = 0, cell 2 starts at 32 + 32 + 160 = 224.
POINT CBackpackPanel::CellCorner(int cell) const {
    const CRect r = ScreenRect();
    return {r.left + Margin() + ArrowWidth + CellSide * cell, r.top + CellTop};
}

// The margin beside the arrow counts as part of it, over the strip's full height. The left and top
// edges belong to the area, the right and bottom ones do not.
bool CBackpackPanel::OnLeftArrow(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    return x >= r.left && x < r.left + Margin() + ArrowWidth && y >= r.top && y < r.bottom;
}

// Measured from the strip's right edge, leaving out the gap. With the right edge at 784 and a
// margin of 32 the area is 704 to 767, and it begins where the eighth cell ends.
bool CBackpackPanel::OnRightArrow(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    return x >= r.right - Margin() - ArrowWidth - RightGap && x < r.right - RightGap &&
           y >= r.top && y < r.bottom;
}

// The unit is looked up by its id on each call, so a unit removed from the view gives null instead
// of a stale pointer.
CGameObject* CBackpackPanel::DragUnit() const {
    CBattleView* view = View();
    return view && m_ownerId ? view->ObjectAt(m_ownerId) : nullptr;
}

// Id 0 and an id the view has no object for end the same way: the strip gets no owner.
void CBackpackPanel::BindToUnit(WORD unitId) {
    CBattleView* view = View();
    SetOwner(view && unitId ? view->ObjectAt(unitId) : nullptr);
}

// The record is stamped as a backpack item before it is handed on, as the pointer is given away by
// the move. A null record goes to the base unchanged.
int CBackpackPanel::InsertItem(std::unique_ptr<CClientItem> record, int position) {
    if (record)
        record->containerKind = ItemContainerBackpack;
    return CItemGrid::InsertItem(std::move(record), position);
}

int CBackpackPanel::AddItem(std::unique_ptr<CClientItem> record) {
    if (record)
        record->containerKind = ItemContainerBackpack;
    return CItemGrid::AddItem(std::move(record));
}

// Returns an index into the whole list, or -1. The sign of y only picks the mode; the row is not
// checked against the strip. Strict callers pass -y - 1 rather than -y, so that row 0 becomes -1
// and is not taken for a lenient call.
int CBackpackPanel::HitTest(LONG x, LONG y) const {
    if (!m_list)
        return -1;
    const LONG rx = x - ScreenRect().left;
    const LONG cellsLeft = Margin() + ArrowWidth;
    const LONG cellsRight = cellsLeft + CellSide * m_columns;
    const int first = FirstVisible();
    if (y >= 0) {
        if (rx < cellsLeft)
            return first < ItemCount() ? first : -1;
        // Past the last cell a drop names the last visible cell if the list reaches that far;
        // otherwise the division below decides.
        if (rx >= cellsRight) {
            const int last = first + VisibleCells() - 1;
            if (last < ItemCount())
                return last;
        }
    } else if (rx < cellsLeft || rx >= cellsRight) {
        return -1;
    }
    // Points left of the cells have returned by now, so the difference is not negative. With the
    // first visible index at 3 and a point 170 pixels into the cells, 170 / 80 = 2 gives index 5.
    const int index = first + static_cast<int>((rx - cellsLeft) / CellSide);
    return index < ItemCount() ? index : -1;
}

// No tooltip while an item hangs on the pointer. An item's text lives in m_tooltip, so the
// returned pointer holds until a later call formats another item.
const char* CBackpackPanel::GetText() const {
    const CMainWindow* w = GetMainWindow();
    if (w && w->DragItem)
        return nullptr;
    const LONG x = MousePointer.X() - ScreenRect().left;
    const LONG cellsLeft = Margin() + ArrowWidth;
    // The arrow texts depend on x alone and appear even when there is nothing to scroll to.
    if (x < cellsLeft)
        return TextLine(kLineScrollLeft);
    if (x >= cellsLeft + CellSide * m_columns)
        return TextLine(kLineScrollRight);
    // The strict mode is used here, so an empty cell gives no item and falls back to the general
    // backpack line.
    const int index = HitTest(MousePointer.X(), -MousePointer.Y() - 1);
    const CClientItem* item = ItemAt(index);
    if (!item)
        return TextLine(kLineBackpack);
    if (item->type == ItemCodeMoney)
        return TextLine(kLineGold);
    m_tooltip = item->FormatTooltip();
    return m_tooltip.c_str();
}

// The left part and the right part are drawn once, and the tile fills what a screen wider than 640
// adds: (1024 - 640) / 80 = 4 tiles, none at 640. Draw also calls this with the clip narrowed to
// one cell, to wipe that cell.
void CBackpackPanel::DrawFrame(const CRect& r) const {
    const CInterfaceArt& art = InterfaceArt;
    const LONG off = Margin();
    if (const CBmp64k* frame = art.invFrame.get()) {
        const LONG fw = frame->GetWidth(0), fh = frame->GetHeight(0);
        frame->DrawRect(r.left + off, r.top, 0, 0, kFrameSplit, fh);
        for (LONG k = 0; k < (ScreenWidth - 640) / CellSide; ++k)
            frame->DrawRect(r.left + off + kFrameSplit + CellSide * k, r.top, kFrameTile, 0,
                            kFrameSplit, fh);
        frame->DrawRect(r.right - off - (fw - kFrameSplit), r.top, kFrameSplit, 0, fw, fh);
    }
    if (off != 0 && ScreenHeight > kTallScreen) {
        DrawPicture(art.inv1024l.get(), r.left, r.top);
        DrawPicture(art.inv1024r.get(), r.right - off - RightGap, r.top);
    }
}

// An empty cell, one whose picture is not loaded and one whose whole stack is being carried draw
// nothing, so the bare frame shows. These tests also let DrawCellContents use the item without
// checking it.
void CBackpackPanel::DrawCell(int cell) const {
    const int index = FirstVisible() + cell;
    const CClientItem* item = ItemAt(index);
    if (!item || !IsCellLoaded(cell) || IsCarriedWhole(index))
        return;
    const POINT p = CellCorner(cell);
    RECT saved;
    GetClipRect(&saved);
    // The cell is cut with the clip already in force, so a narrower outer clip still holds; the
    // outer one is put back afterwards.
    RECT clip{std::max(p.x, saved.left), std::max(p.y, saved.top),
              std::min(p.x + CellSide, saved.right), std::min(p.y + CellSide, saved.bottom)};
    SetClipRect(&clip);
    DrawCellContents(cell, p);
    SetClipRect(&saved);
}

void CBackpackPanel::DrawCellContents(int cell, POINT p) const {
    const CInterfaceArt& art = InterfaceArt;
    const int index = FirstVisible() + cell;
    const CClientItem* item = ItemAt(index);
    DrawPicture(art.backInv.get(), p.x, p.y);
    const LONG textX = p.x + kCountLeft;
    const LONG textY = ScreenRect().bottom - kCountAbove;
    // Money shows its amount whatever it is, and returns before the item picture and the sparkle.
    // Other items show a count from 2 up.
    if (item->type == ItemCodeMoney) {
        if (art.money)
            art.money->DrawOwn(p.x, p.y, 0, 0, FALSE);
        if (Font3)
            Font3->DrawTextShadow(textX, textY, Number(ShownCount(index), true).c_str(), TextBottom,
                                  TextRampGold, 1);
        return;
    }
    if (const CA16* picture = CellPicture(cell))
        picture->DrawOwn(p.x, p.y, 0, 0, FALSE);
    const LONG count = ShownCount(index);
    if (count > 1 && Font3)
        Font3->DrawTextShadow(textX, textY, Number(count, false).c_str(), TextBottom, TextRampWhite,
                              1);
    if (item->flags & MagicFlag)
        DrawSparkle(p.x, p.y, cell);
}

// Collects what a cell's picture depends on, for Draw to compare with the last one. Anything new
// that DrawCell shows must be added here too, or the kept pixels will stay on screen after it
// changes.
CBackpackPanel::CellLook CBackpackPanel::LookOf(int cell) const {
    CellLook look;
    const int index = FirstVisible() + cell;
    const CClientItem* item = ItemAt(index);
    if (!item || !IsCellLoaded(cell))
        return look;
    look.item = item;
    look.hidden = IsCarriedWhole(index);
    look.count = ShownCount(index);
    look.picture = CellPicture(cell);
    // Halving the counter makes two steps share one look: 6 and 7 both give 3, so a sparkling cell
    // is redrawn at every second step. A cell without a counter takes 0.
    if (item->flags & MagicFlag)
        look.sparkle = static_cast<DWORD>(cell) < m_sparkleCounters.size()
                           ? m_sparkleCounters[size_t(cell)] / 2
                           : 0;
    return look;
}

// Collects what affects the strip as a whole; a difference from the last one makes Draw paint
// everything. The surface's address and pitch are part of it, so drawing to another buffer also
// forces a full repaint.
CBackpackPanel::StripLook CBackpackPanel::StripLookNow() const {
    StripLook look;
    look.list = m_list;
    look.first = FirstVisible();
    look.count = ItemCount();
    look.rect = ScreenRect();
    look.target = SurfaceDesc.lpSurface;
    look.pitch = SurfaceDesc.lPitch;
    if (m_list) {
        const CRect r = look.rect;
        const LONG off = Margin();
        const LONG px = MousePointer.X(), py = MousePointer.Y();
        const bool inside = py >= r.top && py < r.bottom;
        const LONG rightArrow = r.left + off + ArrowWidth + CellSide * m_columns;
        // An arrow's state is 0 when there is nothing to scroll to, 1 when shown and 2 when the
        // pointer is on it.
        look.leftArrow =
            FirstVisible() > 0 ? 1 + (inside && px >= r.left && px < r.left + off + ArrowWidth) : 0;
        look.rightArrow = FirstVisible() + m_columns < ItemCount()
                              ? 1 + (inside && px >= rightArrow &&
                                     px < r.left + CellSide * m_columns + 2 * off + 2 * ArrowWidth)
                              : 0;
    }
    return look;
}

// Copies an area of the locked surface into the cache, which holds the strip's rows without
// padding. The area must lie within the strip. The pitch is in bytes and pixels are 16 bits, hence
// the halving. A strip reaching outside the surface is not kept, and the next Draw paints it in
// full.
void CBackpackPanel::SaveStrip(const CRect& area) {
    const CRect r = ScreenRect();
    auto* target = static_cast<WORD*>(SurfaceDesc.lpSurface);
    const LONG pitch = SurfaceDesc.lPitch / 2;
    const LONG w = r.Width();
    if (!target || r.left < 0 || r.top < 0 || r.right > LONG(SurfaceDesc.dwWidth) ||
        r.bottom > LONG(SurfaceDesc.dwHeight)) {
        m_cacheValid = false;
        return;
    }
    // With an unchanged size this keeps the contents, which lets a single cell be saved without
    // losing the rest.
    m_cache.resize(size_t(w) * size_t(r.Height()));
    for (LONG y = area.top; y < area.bottom; ++y)
        std::copy_n(target + size_t(y) * size_t(pitch) + size_t(area.left), size_t(area.Width()),
                    m_cache.begin() +
                        ptrdiff_t(size_t(y - r.top) * size_t(w) + size_t(area.left - r.left)));
}

// Checks no bounds itself. It may run only when the cache is valid and the strip's look is
// unchanged, as SaveStrip then tested the same rectangle and surface.
void CBackpackPanel::RestoreStrip() {
    const CRect r = ScreenRect();
    auto* target = static_cast<WORD*>(SurfaceDesc.lpSurface);
    const LONG pitch = SurfaceDesc.lPitch / 2;
    const size_t w = size_t(r.Width());
    for (LONG y = r.top; y < r.bottom; ++y)
        std::copy_n(m_cache.begin() + ptrdiff_t(size_t(y - r.top) * w), w,
                    target + size_t(y) * size_t(pitch) + size_t(r.left));
}

void CBackpackPanel::Draw() {
    LoadPictures();
    LockBackBuffer();
    const CRect r = ScreenRect();
    const CInterfaceArt& art = InterfaceArt;
    const LONG off = Margin();
    const StripLook strip = StripLookNow();
    const int shown = std::max(0, std::min(ItemCount() - FirstVisible(), VisibleCells()));
    m_cellLooks.resize(size_t(VisibleCells()));
    if (m_cacheValid && strip == m_stripLook) {
        // Only the cells whose looks changed are drawn over the kept pixels.
        RestoreStrip();
        m_cellsDrawn = 0;
        // The cells beyond these need no check: the first index and the item count are in the
        // strip's look, so a change there has already led to a full repaint.
        for (int i = 0; i < shown; ++i) {
            const CellLook look = LookOf(i);
            if (look == m_cellLooks[size_t(i)])
                continue;
            const POINT p = CellCorner(i);
            const CRect cell(p.x, p.y, p.x + CellSide, p.y + CellSide);
            RECT saved;
            GetClipRect(&saved);
            // The frame is redrawn within the cell first to wipe the old picture, since DrawCell
            // may draw nothing. The result is saved at once, so the next restore brings back the
            // new pixels.
            SetClipRect(&cell);
            DrawFrame(r);
            SetClipRect(&saved);
            DrawCell(i);
            SaveStrip(cell);
            m_cellLooks[size_t(i)] = look;
            ++m_cellsDrawn;
        }
        UnlockBackBuffer();
        return;
    }
    DrawFrame(r);
    m_cellsDrawn = VisibleCells();
    if (!m_list) {
        if (Font3)
            Font3->DrawTextShadow(off + (r.left + r.right - RightGap) / 2, (r.top + r.bottom) / 2,
                                  TextLine(kLineNoItems), TextCentre | TextVCentre,
                                  TextRampLightGrey, 1);
    } else {
        const LONG rightArrow = r.left + off + ArrowWidth + CellSide * m_columns;
        if (strip.leftArrow)
            DrawPicture(strip.leftArrow == 2 ? art.invArrow3.get() : art.invArrow1.get(),
                        r.left + off, r.top + 2);
        if (strip.rightArrow)
            DrawPicture(strip.rightArrow == 2 ? art.invArrow4.get() : art.invArrow2.get(),
                        rightArrow, r.top + 2);
        for (int i = 0; i < shown; ++i)
            DrawCell(i);
    }
    // Cells without an item get an empty look, so no look from an earlier list is left behind.
    for (int i = 0; i < VisibleCells(); ++i)
        m_cellLooks[size_t(i)] = i < shown ? LookOf(i) : CellLook{};
    m_stripLook = strip;
    // Set before SaveStrip, which clears it again if the strip cannot be kept.
    m_cacheValid = true;
    SaveStrip(r);
    UnlockBackBuffer();
}

// --- Mouse

LRESULT CBackpackPanel::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    if (MousePointer.IsTooltipShown())
        MousePointer.DropTooltip();
    CMainWindow* w = GetMainWindow();
    // The test for an item on the pointer lets a drag start once; the further moves with the
    // button held end here.
    if (!(flags & kLeftHeld) || !m_list || !w || w->DragItem)
        return 0;
    const int cell = HitTest(x, -y - 1);
    const CClientItem* item = ItemAt(cell);
    if (!item)
        return 0;
    LONG n;
    // With 5000 gold a plain drag takes 1000 and one with Shift 5000; without money the amount is
    // 0.
    if (item->type == ItemCodeMoney) {
        const LONG money = PlayerMoney();
        n = money <= 0 ? 0 : ShiftDown ? money : kMoneyStep;
    } else {
        n = ShiftDown ? item->count : 1;
    }
    BeginDrag(cell, n);
    return 0;
}

LRESULT CBackpackPanel::OnMouseRepeat(WPARAM flags, LONG x, LONG y) {
    return OnLButtonDown(flags, x, y);
}

LRESULT CBackpackPanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (OnLeftArrow(x, y))
        ScrollBack();
    else if (OnRightArrow(x, y))
        ScrollForward();
    return 1;
}

LRESULT CBackpackPanel::OnLButtonUp(WPARAM, LONG x, LONG y) {
    CMainWindow* w = GetMainWindow();
    if (!w || !w->DragItem)
        return 1;
    // The plain y makes this a lenient hit test, so a drop on an arrow goes to the first or last
    // visible cell. Without a list there is nothing to drop into and the item goes back.
    if (m_list)
        Drop(HitTest(x, y));
    else
        ReturnDraggedItem();
    return 1;
}

LRESULT CBackpackPanel::OnLButtonDblClk(WPARAM, LONG x, LONG y) {
    const int cell = HitTest(x, -y - 1);
    const CClientItem* item = ItemAt(cell);
    CMainWindow* w = GetMainWindow();
    if (!item || !w)
        return 1;
    if (item->type == ItemCodeMoney) {
        if (PlayerMoney() > 0 && w->AmountDialog && !w->DragItem) {
            // The dialog is told the cell before it is shown.
            w->AmountDialog->HandleMessage(MsgAmountCell, WPARAM(cell), 0);
            w->ShowDialog(w->AmountDialog);
            MousePointer.DropTooltip();
        }
        return 1;
    }
    // The kind is read before BeginDrag, and the item pointer is not used after it.
    const int kind = ItemKindOf(item->type);
    if (!BeginDrag(cell, 1))
        return 1;
    // The double click is a drag and a drop in one. If the window leaves the item on the pointer,
    // or there is no window with a view, the item is sent back, so the click does not end with an
    // item in hand.
    if (CInfoWindow* info = FindInfoWindow(); info && info->view) {
        if (info->DropItem(kind - 1) == DropOutcome::StaysOnPointer)
            ReturnDraggedItem();
    } else {
        ReturnDraggedItem();
    }
    return 1;
}
