// The command panel: its message states, presses and drawing.
#include "battle/commandpanel.h"

#include "battle/clientstate.h"
#include "battle/itemcontainer.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/texttable.h"
#include "shell/battleviewbase.h"
#include "shell/mainwindow.h"

namespace {
// Buttons count from 0 and command modes from 1: this is mode 5 of SetCommandMode, which sends m -
// 1 with MsgPressButton.
constexpr int kCastButton = 4;
constexpr LONG kButtonsLeft = 8;
constexpr LONG kButtonsTop = 7;
constexpr int kButtonsPerRow = 4;
constexpr WPARAM kLeftHeld = 1;

bool Dragging() {
    const CMainWindow* window = GetMainWindow();
    return window && window->DragItem;
}

bool BottomBarShown() {
    const CMainWindow* window = GetMainWindow();
    return window && window->BattleView && window->BattleView->IsBottomBarShown();
}

// The square is cut from the strip at the same offset at which it lands in the panel, so a strip
// must be laid out like the whole panel.
void DrawSquare(const CBmp64k* strip, LONG x, LONG y, const RECT& square) {
    if (strip)
        strip->DrawRect(x + square.left, y + square.top, square.left, square.top, square.right,
                        square.bottom);
}
} // namespace

CCommandPanel::CCommandPanel(LONG id, const RECT& rect) : CPanel(id, rect) {}

// Gives screen coordinates, filling rows of four from the left: button 5 is in column 1 of row 1,
// one ButtonSide right of and below button 0.
RECT CCommandPanel::ButtonRect(int i) const {
    const CRect screen = ScreenRect();
    const LONG left = screen.left + kButtonsLeft + ButtonSide * (i % kButtonsPerRow);
    const LONG top = screen.top + kButtonsTop + ButtonSide * (i / kButtonsPerRow);
    return RECT{left, top, left + ButtonSide, top + ButtonSide};
}

// Right and bottom edges are exclusive, so neighbours do not both claim a pixel. A disabled button
// gives -1, just like a point beside the buttons.
int CCommandPanel::EnabledButtonAt(LONG x, LONG y) const {
    for (int i = 0; i < ButtonCount; ++i) {
        if (!(enableMask >> i & 1))
            continue;
        const RECT r = ButtonRect(i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

const char* CCommandPanel::GetText() const {
    if (!buttonsShown || (BattleFlags() & (ScreenShop | ScreenModal)) || Dragging())
        return nullptr;
    const int i = EnabledButtonAt(MousePointer.X(), MousePointer.Y());
    // The button's index is itself the line number in the text table, so the table must begin with
    // the button texts in button order.
    return i < 0 ? nullptr : TextLine(i);
}

LRESULT CCommandPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base class goes first, and a nonzero answer from it ends the handling.
    if (const LRESULT r = CPanel::HandleMessage(message, wParam, lParam))
        return r;
    switch (message) {
    case MsgViewDraw:
        // The flags are compared whole: with the shop open as well they are 3, and nothing is
        // drawn. needsRedraw stays set until the battle is shown alone again.
        if (BattleFlags() == BattleShown) {
            if (needsRedraw)
                Redraw();
            UpdateCursor();
        }
        return 0;
    case MsgViewReady:
        view = reinterpret_cast<CVisualObject*>(wParam);
        return 0;
    case MsgCommandsAllowed:
        // An unchanged mask is answered without asking for a redraw, so the sender may repeat it
        // freely.
        if (buttonsShown && static_cast<DWORD>(wParam) == enableMask)
            return 1;
        buttonsShown = 1;
        needsRedraw = 1;
        enableMask = static_cast<DWORD>(wParam);
        return 1;
    case MsgNoCommands:
        if (buttonsShown) {
            buttonsShown = 0;
            needsRedraw = 1;
        }
        return 1;
    case MsgReleaseButton:
        if (buttonsShown) {
            chosenButton = -1;
            needsRedraw = 1;
        }
        return 0;
    case MsgPressButton: {
        const int i = static_cast<int>(wParam);
        // The range test must stand before the shift, since shifting by a negative or too large
        // count is undefined. The press is marked but not reported to the view, so the two do not
        // call each other in a circle.
        if (buttonsShown && i != chosenButton && i >= 0 && i < ButtonCount &&
            (enableMask >> i & 1)) {
            chosenButton = i;
            needsRedraw = 1;
        }
        return 1;
    }
    default:
        return 0;
    }
}

LRESULT CCommandPanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (Dragging() || !buttonsShown)
        return 1;
    const int i = EnabledButtonAt(x, y);
    if (i >= 0) {
        // OnMouseMove comes through here repeatedly while the button is held; this test keeps one
        // press from being sent to the view again and again.
        if (i == chosenButton || (i == kCastButton && BottomBarShown()))
            return 1;
        // Mark the button before telling the view. SetCommandMode ends hold, stop and the group
        // action with MsgReleaseButton, and if that arrives during the call, marking afterwards
        // would leave the button pressed.
        chosenButton = i;
        Redraw();
        if (view)
            view->HandleMessage(MsgCommandButton, static_cast<WPARAM>(i), 0);
        return 1;
    }
    // A press beside the buttons or on a disabled one drops the choice and sends -1 to the view.
    chosenButton = -1;
    Redraw();
    if (view)
        view->HandleMessage(MsgCommandButton, static_cast<WPARAM>(-1), 0);
    return 1;
}

LRESULT CCommandPanel::OnLButtonDblClk(WPARAM flags, LONG x, LONG y) {
    // Windows sends the second of two quick presses as a double click in place of a button-down,
    // so it is handled as a press.
    return OnLButtonDown(flags | kLeftHeld, x, y);
}

LRESULT CCommandPanel::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    // Sliding with the left button held chooses whichever enabled button comes under the pointer.
    if (flags & kLeftHeld)
        OnLButtonDown(flags, x, y);
    return 0;
}

LRESULT CCommandPanel::OnLButtonUp(WPARAM, LONG, LONG) {
    // An item dropped on the panel goes back where it came from.
    ReturnDraggedItem();
    return 1;
}

LRESULT CCommandPanel::OnRButtonUp(WPARAM, LONG, LONG) {
    return view ? view->HandleMessage(MsgCancelCommand, 0, 0) : 0;
}

LRESULT CCommandPanel::OnRButtonDown(WPARAM, LONG, LONG) {
    // Answered without acting; the cancel is sent when the right button is released.
    return 1;
}

LRESULT CCommandPanel::OnRButtonDblClk(WPARAM, LONG, LONG) {
    return 1;
}

void CCommandPanel::UpdateCursor() const {
    const LONG x = MousePointer.X(), y = MousePointer.Y();
    const CRect r = ScreenRect();
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
        return;
    if (const CMainWindow* window = GetMainWindow(); window && window->DragItem) {
        // The drag's own cursor replaces the choice.
        if (window->DragCursor)
            window->DragCursor->SelectUnlessShown();
        // While an item is dragged the choice below is skipped, even when the drag has no cursor
        // of its own.
        return;
    }
    int cursor = CursorDefault;
    // The two rightmost pixel columns show an arrow: the first in the top row alone, the third in
    // the last two rows, the second between them.
    if (x >= ScreenWidth - 2 && BattleFlags() == BattleShown)
        cursor = y == 0 ? CursorArrow1 : y >= ScreenHeight - 2 ? CursorArrow3 : CursorArrow2;
    if (const CGameCursor* c = GameCursors[cursor])
        c->SelectUnlessShown();
}

void CCommandPanel::Draw() {
    // Leaving here keeps needsRedraw set, so the drawing is made up for at a later MsgViewDraw.
    if (BattleFlags() != BattleShown)
        return;
    LockBackBuffer();
    DrawButtons();
    UnlockBackBuffer();
    needsRedraw = 0;
}

void CCommandPanel::DrawButtons() const {
    const CRect screen = ScreenRect();
    const CInterfaceArt& art = InterfaceArt;
    if (!buttonsShown) {
        if (art.headsR)
            art.headsR->DrawRect(screen.left, screen.top, 0, 0, art.headsR->GetWidth(0),
                                 art.headsR->GetHeight(0));
        return;
    }
    if (art.commandBarR)
        art.commandBarR->DrawRect(screen.left, screen.top, 0, 0, art.commandBarR->GetWidth(0),
                                  art.commandBarR->GetHeight(0));
    // The full bar shows every button enabled, so the squares of disabled ones are painted over
    // it.
    for (int i = 0; i < ButtonCount; ++i) {
        if (enableMask >> i & 1)
            continue;
        const RECT b = ButtonRect(i);
        // ButtonRect answers in screen coordinates and DrawSquare adds the panel's corner itself,
        // so the corner is taken off first.
        DrawSquare(art.commandEmpR.get(), screen.left, screen.top,
                   RECT{b.left - screen.left, b.top - screen.top, b.right - screen.left,
                        b.bottom - screen.top});
    }
    // Drawn last so that the pressed look covers what lies beneath; -1 means no button is chosen.
    if (chosenButton >= 0 && chosenButton < ButtonCount) {
        const RECT b = ButtonRect(chosenButton);
        DrawSquare(art.commandDnR.get(), screen.left, screen.top,
                   RECT{b.left - screen.left, b.top - screen.top, b.right - screen.left,
                        b.bottom - screen.top});
    }
}
