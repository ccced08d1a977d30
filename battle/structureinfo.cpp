// The structure information panel: its messages, tooltip and drawing.
#include "battle/structureinfo.h"

#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "battle/structure.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "shell/mainwindow.h"

namespace {

// Yields null without a main window and also when its BattleView is not a CBattleView, so GetText
// tests the result before using it.
CBattleView* View() {
    const CMainWindow* w = GetMainWindow();
    return w ? dynamic_cast<CBattleView*>(w->BattleView) : nullptr;
}

// A null picture draws nothing, so callers may pass artwork pointers unchecked.
void DrawAt(const CBmp64k* picture, LONG x, LONG y) {
    if (picture)
        picture->DrawRect(x, y, 0, 0, picture->GetWidth(0), picture->GetHeight(0));
}

} // namespace

CStructureInfo::CStructureInfo(LONG id, const RECT& rect) : CPanel(id, rect) {}

// A panel of 288 lines has its text area start 46 below its top; one of 120 lines has none, and
// *area is then left untouched.
bool CStructureInfo::TextArea(RECT* area) const {
    const CRect p = ScreenRect();
    if (p.Height() < CInfoWindow::Height)
        return false;
    if (area)
        *area = RECT{p.left, p.bottom - CInfoWindow::Height, p.right, p.bottom};
    return true;
}

LRESULT CStructureInfo::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const LRESULT r = CPanel::HandleMessage(message, wParam, lParam))
        return r;
    switch (message) {
    case MsgViewDraw:
        if (BattleFlags() == BattleShown) {
            // On a panel too short for texts the flag simply stays set; Draw clears it.
            if (needsRedraw && TextArea(nullptr))
                Redraw();
            SelectColumnCursor(ScreenRect());
        }
        return 0;
    case MsgViewReady:
    case MsgViewChanged:
    case MsgSelectionChanged:
        // Only marks the panel, so several changes between two draw messages cost one redraw.
        needsRedraw = 1;
        return 0;
    default:
        return 0;
    }
}

const char* CStructureInfo::GetText() const {
    const CMainWindow* w = GetMainWindow();
    RECT area;
    // area is filled only when TextArea succeeds; both other outcomes return here, so the code
    // below may read it.
    if ((w && w->DragItem) || !TextArea(&area))
        return nullptr;
    const CBattleView* view = View();
    if (!view || view->SelectedCount() != 1)
        return nullptr;
    const CUnit* unit = AsUnit(view->FirstSelected());
    if (!unit)
        return nullptr;
    // The text lives in a member because the caller gets a bare pointer into it; the next call
    // that reaches this line replaces it.
    m_tooltip = unit->FormatStatsText(MousePointer.X() - area.left,
                                      MousePointer.Y() - area.top - CInfoWindow::PictureTop);
    return m_tooltip.empty() ? nullptr : m_tooltip.c_str();
}

void CStructureInfo::Draw() {
    if (BattleFlags() != BattleShown)
        return;
    // Nothing may return between here and UnlockBackBuffer, which is why the battle test comes
    // first.
    LockBackBuffer();
    const CInterfaceArt& art = InterfaceArt;
    RECT area;
    if (TextArea(&area)) {
        DrawAt(art.textBackR.get(), area.left, area.top);
        if (CGameObject* shown = DescribedObject(View())) {
            if (shown->IsStructure())
                DrawStructureTexts(static_cast<const CStructure&>(*shown), area.left + 72,
                                   area.top);
            else if (const CUnit* unit = AsUnit(shown))
                unit->FormatDamageText(area);
        }
    }
    // The filling picture is no taller than the space above the text area, so the texts stay.
    const CRect p = ScreenRect();
    // Strict comparisons: 768 lines take extra1024r, exactly 600 take extra800r, and 480 take
    // neither.
    if (ScreenHeight > 600)
        DrawAt(art.extra1024r.get(), p.left, p.top);
    else if (ScreenHeight > 480)
        DrawAt(art.extra800r.get(), p.left, p.top);
    UnlockBackBuffer();
    needsRedraw = 0;
}
