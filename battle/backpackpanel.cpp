// The backpack strip: its geometry, looks, tooltips and mouse handling.
#include "battle/backpackpanel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/gameobject.h"
#include "battle/infowindow.h"
#include "foundation/display.h"
#include "foundation/font.h"
#include "foundation/gameglobals.h"
#include "foundation/interfaceart.h"
#include "foundation/pointer.h"
#include "foundation/texttable.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"

namespace {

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
constexpr LONG kFrameTile = 192;
// A money drag without Shift.
constexpr LONG kMoneyStep = 1000;
// The count's text lies this far right of a cell's left edge and above the strip's bottom.
constexpr LONG kCountLeft = 35 - 32;
constexpr LONG kCountAbove = 14;
constexpr LONG kTallScreen = 600;

void DrawPicture(const CBmp64k* picture, LONG x, LONG y) {
    if (picture)
        picture->DrawRect(x, y, 0, 0, picture->GetWidth(0), picture->GetHeight(0));
}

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

void CBackpackPanel::Init() {
    m_columns = std::max<int>(0, static_cast<int>(m_rect.Width() / CellSide - 1));
    m_rows = static_cast<int>(m_rect.Height() / CellSide);
    Resize();
}

CBackpackPanel* FindBackpackPanel() {
    CMainWindow* w = GetMainWindow();
    return w ? dynamic_cast<CBackpackPanel*>(w->BackpackPanel) : nullptr;
}

LONG CBackpackPanel::Margin() {
    return ((ScreenWidth - 240) % 80) / 2;
}

POINT CBackpackPanel::CellCorner(int cell) const {
    const CRect r = ScreenRect();
    return {r.left + Margin() + ArrowWidth + CellSide * cell, r.top + CellTop};
}

bool CBackpackPanel::OnLeftArrow(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    return x >= r.left && x < r.left + Margin() + ArrowWidth && y >= r.top && y < r.bottom;
}

bool CBackpackPanel::OnRightArrow(LONG x, LONG y) const {
    const CRect r = ScreenRect();
    return x >= r.right - Margin() - ArrowWidth - RightGap && x < r.right - RightGap &&
           y >= r.top && y < r.bottom;
}

CGameObject* CBackpackPanel::DragUnit() const {
    CBattleView* view = View();
    return view && m_ownerId ? view->ObjectAt(m_ownerId) : nullptr;
}

void CBackpackPanel::BindToUnit(WORD unitId) {
    CBattleView* view = View();
    SetOwner(view && unitId ? view->ObjectAt(unitId) : nullptr);
}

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
        if (rx >= cellsRight) {
            const int last = first + VisibleCells() - 1;
            if (last < ItemCount())
                return last;
        }
    } else if (rx < cellsLeft || rx >= cellsRight) {
        return -1;
    }
    const int index = first + static_cast<int>((rx - cellsLeft) / CellSide);
    return index < ItemCount() ? index : -1;
}

const char* CBackpackPanel::GetText() const {
    const CMainWindow* w = GetMainWindow();
    if (w && w->DragItem)
        return nullptr;
    const LONG x = MousePointer.X() - ScreenRect().left;
    const LONG cellsLeft = Margin() + ArrowWidth;
    if (x < cellsLeft)
        return TextLine(kLineScrollLeft);
    if (x >= cellsLeft + CellSide * m_columns)
        return TextLine(kLineScrollRight);
    const int index = HitTest(MousePointer.X(), -MousePointer.Y() - 1);
    const CClientItem* item = ItemAt(index);
    if (!item)
        return TextLine(kLineBackpack);
    if (item->type == ItemCodeMoney)
        return TextLine(kLineGold);
    m_tooltip = item->FormatTooltip();
    return m_tooltip.c_str();
}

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

void CBackpackPanel::DrawCell(int cell) const {
    const CInterfaceArt& art = InterfaceArt;
    const int index = FirstVisible() + cell;
    const CClientItem* item = ItemAt(index);
    if (!item || !IsCellLoaded(cell) || IsCarriedWhole(index))
        return;
    const POINT p = CellCorner(cell);
    DrawPicture(art.backInv.get(), p.x, p.y);
    const LONG textX = p.x + kCountLeft;
    const LONG textY = ScreenRect().bottom - kCountAbove;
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

void CBackpackPanel::Draw() {
    LoadPictures();
    LockBackBuffer();
    const CRect r = ScreenRect();
    const CInterfaceArt& art = InterfaceArt;
    const LONG off = Margin();
    DrawFrame(r);
    if (!m_list) {
        if (Font3)
            Font3->DrawTextShadow(off + (r.left + r.right - RightGap) / 2, (r.top + r.bottom) / 2,
                                  TextLine(kLineNoItems), TextCentre | TextVCentre,
                                  TextRampLightGrey, 1);
        UnlockBackBuffer();
        return;
    }
    const LONG px = MousePointer.X(), py = MousePointer.Y();
    const bool pointerInside = py >= r.top && py < r.bottom;
    const LONG rightArrow = r.left + off + ArrowWidth + CellSide * m_columns;
    if (FirstVisible() > 0) {
        const bool hover = pointerInside && px >= r.left && px < r.left + off + ArrowWidth;
        DrawPicture(hover ? art.invArrow3.get() : art.invArrow1.get(), r.left + off, r.top + 2);
    }
    if (FirstVisible() + m_columns < ItemCount()) {
        const bool hover = pointerInside && px >= rightArrow &&
                           px < r.left + CellSide * m_columns + 2 * off + 2 * ArrowWidth;
        DrawPicture(hover ? art.invArrow4.get() : art.invArrow2.get(), rightArrow, r.top + 2);
    }
    const int shown = std::min(ItemCount() - FirstVisible(), VisibleCells());
    for (int i = 0; i < shown; ++i)
        DrawCell(i);
    UnlockBackBuffer();
}

// --- Mouse

LRESULT CBackpackPanel::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    if (MousePointer.IsTooltipShown())
        MousePointer.DropTooltip();
    CMainWindow* w = GetMainWindow();
    if (!(flags & kLeftHeld) || !m_list || !w || w->DragItem)
        return 0;
    const int cell = HitTest(x, -y - 1);
    const CClientItem* item = ItemAt(cell);
    if (!item)
        return 0;
    LONG n;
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
            w->AmountDialog->HandleMessage(MsgAmountCell, WPARAM(cell), 0);
            w->ShowDialog(w->AmountDialog);
            MousePointer.DropTooltip();
        }
        return 1;
    }
    const int kind = ItemKindOf(item->type);
    if (!BeginDrag(cell, 1))
        return 1;
    if (CInfoWindow* info = FindInfoWindow(); info && info->view) {
        if (info->DropItem(kind - 1) == DropOutcome::StaysOnPointer)
            ReturnDraggedItem();
    } else {
        ReturnDraggedItem();
    }
    return 1;
}
