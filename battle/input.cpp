// The battle view's mouse and keys: the selection box, right-drag scrolling, the ground drop of
// a dragged item, the key table, and the orders of clicks on the map.
#include <algorithm>
#include <cstdlib>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/itemcontainer.h"
#include "battle/quickitembar.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/winmsg.h"
#include "shell/chatline.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"

namespace {

// Turns the battle view's mouse and key messages into selections, orders and panel messages. A
// left press opens the pointer's frame; the release closes it and passes the point to
// IssueMapOrder, which either selects what the box holds or sends the order that mapCursor stands
// for. The same release then drops an item the main window still carries. Right-button moves
// scroll the map, and rightDragged tells the release whether that was a scroll or a plain click
// that cancels the command. Keys are tried in a fixed order, in which an open chat line comes
// before the battle's own keys.
constexpr WPARAM kRightHeld = 2;
// Pointer travel for one step of the origin: a move of 20 pixels gives 2 steps, one of 7 gives
// none.
constexpr int kScrollPixels = 8;
constexpr WORD kGoldCode = 0xFFFF;
constexpr int kGroundContainer = 3;
// The comparison with this is strict, so the receiving unit may be at most 2 cells away on each
// axis.
constexpr int kDropReach = 3;
constexpr DWORD kNoticeMs = 2000;
constexpr int kModeCast = 5;

CMainWindow* Window() {
    return GetMainWindow();
}

void Notice(int line) {
    if (CMainWindow* w = Window(); w && w->BattleView)
        w->BattleView->MessageLog.Add(TextLine(line), TextRampLightGrey, kNoticeMs);
}

} // namespace

LRESULT CBattleView::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    if (!(flags & kRightHeld))
        return 0;
    const LONG dx = x - MousePointer.X(), dy = y - MousePointer.Y();
    if (dx == 0 && dy == 0)
        return 0;
    // The division cuts toward zero, so while both distances stay under 8 pixels nothing scrolls
    // and rightDragged stays unset. A right click with a slightly moving hand therefore still
    // cancels the command.
    if (dx / kScrollPixels != 0 || dy / kScrollPixels != 0) {
        HandleMessage(MsgSetOrigin, static_cast<WPARAM>(originX + dx / kScrollPixels),
                      static_cast<LPARAM>(originY + dy / kScrollPixels));
        rightDragged = 1;
    }
    return 1;
}

LRESULT CBattleView::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (BattleFlags() != BattleShown)
        return 0;
    // A frame that is already open keeps its starting corner. The cursor clip set here is undone
    // in OnLButtonUp together with the frame.
    if (!MousePointer.IsFrameActive()) {
        if (CMainWindow* w = Window())
            w->ClipCursorToView();
        const POINT p{x, y};
        MousePointer.BeginFrame(&p);
    }
    return 1;
}

// The second press of a double click opens a frame as well, so that its release finds one to
// close.
LRESULT CBattleView::OnLButtonDblClk(WPARAM flags, LONG x, LONG y) {
    return OnLButtonDown(flags, x, y);
}

LRESULT CBattleView::OnLButtonUp(WPARAM, LONG x, LONG y) {
    if (BattleFlags() != BattleShown)
        return 0;
    // Without an open frame the release gives no map order, for example when the right-hand column
    // has closed the frame on the way.
    if (MousePointer.IsFrameActive()) {
        MousePointer.EndFrame();
        if (CMainWindow* w = Window())
            w->RestoreCursorClip();
        UpdateCursor();
        IssueMapOrder(x, y);
    }
    if (CMainWindow* w = Window(); w && w->DragItem)
        DropDraggedItem(x, y);
    return 1;
}

void CBattleView::DropDraggedItem(LONG x, LONG y) {
    CMainWindow* w = Window();
    if (!w || !w->DragItem)
        return;
    auto* item = static_cast<CClientItem*>(w->DragItem);
    auto* source = static_cast<CItemContainer*>(w->DragSource);
    bool sent = false;
    // Only a single selected object can drop an item. With none or several selected nothing is
    // sent and the item goes back to its source.
    if (m_selectedCount == 1) {
        if (const CGameObject* first = FirstSelected()) {
            int cx = first->cellX, cy = first->cellY;
            // The receiver comes from the object under the pointer, not from x and y. A composed
            // human unit close enough gets the drop on its cell; otherwise the cell of the
            // selected object is used.
            const CGameObject* under = HoverObject();
            (void)x;
            (void)y;
            if (under && under->ClassTag() == GameObjectClass::Unit &&
                (under->UnitFlags() & UnitFlagComposedHuman) &&
                std::abs(under->cellX - first->cellX) < kDropReach &&
                std::abs(under->cellY - first->cellY) < kDropReach) {
                cx = under->cellX;
                cy = under->cellY;
            }
            // The column goes in the low byte and the row in the next one: cell (18, 5) becomes 18
            // + 5 * 256 = 1298.
            const int cell = (cx & 0xFF) | (cy & 0xFF) << 8;
            if (item->type == kGoldCode)
                SendEvent35(item->count, cell);
            else
                SendBlock34(source ? source->ContainerCode() : 0, w->DragIndex, kGroundContainer,
                            cell, item->count);
            // From here on the request stands for the item, so the local record is deleted below
            // instead of being returned.
            sent = true;
        }
    }
    // The host still has an item nobody told it about: it goes back where it came from.
    if (sent || !source)
        delete item;
    else
        source->ReturnItem(item, w->DragIndex);
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    // The drag ends last, because the item, its source and DragIndex are all read from the window
    // above.
    w->EndDragItem();
}

LRESULT CBattleView::OnRButtonDown(WPARAM, LONG, LONG) {
    SetCapture(TRUE);
    return 1;
}

LRESULT CBattleView::OnRButtonUp(WPARAM, LONG, LONG) {
    // The flag is tested before it is cleared, so a release after scrolling leaves the current
    // command alone.
    if (!rightDragged && BattleFlags() == BattleShown)
        HandleMessage(MsgCancelCommand, 0, 0);
    rightDragged = 0;
    SetCapture(FALSE);
    return 1;
}

LRESULT CBattleView::OnChar(WPARAM) {
    return (BattleFlags() & ScreenModal) ? 0 : 1;
}

void CBattleView::IssueMapOrder(LONG x, LONG y) {
    // OnLButtonUp has closed the frame already, so this relies on the pointer still holding the
    // rectangle of the closed frame.
    RECT box = MousePointer.FrameRect();
    box.right = x;
    box.bottom = y;
    // A box may be drawn in any direction: one from (200, 150) to (120, 90) becomes 120..200 by
    // 90..150.
    if (box.left > box.right)
        std::swap(box.left, box.right);
    if (box.top > box.bottom)
        std::swap(box.top, box.bottom);
    // A click without movement gets a box with some area: (50, 60) becomes 49..51 by 59..61.
    if (box.left == box.right && box.top == box.bottom) {
        --box.left;
        --box.top;
        ++box.right;
        ++box.bottom;
    }
    const int t = ClickThreshold();
    // A box larger than the threshold on either axis selects, and so does a small click while
    // nothing is selected. This return skips the end of the method, so commandMode stays set.
    if (box.right - box.left > t || box.bottom - box.top > t || m_selectedCount == 0) {
        SelectInBox(box);
        return;
    }
    const int hx = hoverCellX, hy = hoverCellY;
    const CGameObject* hover = HoverObject();
    const bool unitUnder = hover && hover->ClassTag() == GameObjectClass::Unit;
    CQuickItemBar* bar = FindQuickItemBar();
    switch (mapCursor) {
    case CursorAttack:
        if (unitUnder)
            SendOrderTarget(m_hoverId);
        else
            SendOrderAtCell(hx, hy);
        break;
    case CursorSwarm:
        SendOrderToCell26(hx, hy);
        break;
    case CursorMove:
        SendOrderAtCell(hx, hy);
        break;
    case CursorPatrol:
        SendOrderToCell29(hx, hy);
        break;
    case CursorDefend:
        if (hover)
            SendOrderOnUnit(m_hoverId);
        break;
    case CursorSelect:
        SelectInBox(box);
        break;
    case CursorPickup:
        SendOrder33(hx, hy);
        break;
    case CursorTown:
        SendOrder36(m_hoverId);
        break;
    case CursorCast: {
        // The bar counts its choices from 0 and the cast requests from 1, hence i + 1 below; -1
        // stands for no choice.
        const int i = bar ? bar->Choice() : -1;
        if (i >= 0) {
            // A choice that needs a unit goes to the unit under the pointer, or to the cell when
            // some other object is there. Over empty ground it sends nothing. A choice that needs
            // no unit goes to the cell.
            const bool needsUnit = bar->ChoiceNeedsUnit();
            if (unitUnder && needsUnit)
                SendCastOnUnit(m_hoverId, i + 1);
            else if (!needsUnit || hover)
                SendCastAtCell(hx, hy, i + 1);
        }
        if (commandMode == kModeCast && IsBottomBarShown())
            HideBottomBar();
        break;
    }
    default:
        break;
    }
    // A command mode lasts for one click, even if that click sent no order. The item choice and
    // the pressed panel button must end with it, or they would show a mode that is over.
    if (commandMode != 0) {
        commandMode = 0;
        if (bar)
            bar->EndItemChoice();
        PassToPanel(BattlePanel::CommandPanel, MsgReleaseButton);
    }
}

LRESULT CBattleView::OnKeyDown(WPARAM key) {
    CMainWindow* w = Window();
    const int flags = BattleFlags();
    // Outside the plain battle state only the shop's B and Q do something.
    if (flags != BattleShown) {
        if ((flags & BattleShopOpen) && (key == 'B' || key == 'Q')) {
            PassToPanel(BattlePanel::RightColumn, MsgToggleBottomBar);
            HandleMessage(MsgToggleBottomBar, 0, 0);
            PassToPanel(BattlePanel::ShopScreen, MsgToggleBottomBar);
        }
        return 0;
    }
    // An open chat line takes the key before the tables below, so typed letters and digits don't
    // act as commands.
    if (w && w->ChatLineOpen && w->ConsoleWindow) {
        w->ConsoleWindow->OnKeyDown(key);
        return 0;
    }
    auto both = [&](UINT message) {
        PassToPanel(BattlePanel::RightColumn, message);
        HandleMessage(message, 0, 0);
    };
    if (key >= '0' && key <= '9') {
        const int n = static_cast<int>(key - '0');
        // Ctrl is tested first, so with Ctrl and Alt both down the group is assigned.
        if (CtrlDown)
            AssignGroup(n);
        else if (AltDown)
            SelectGroupAndCentre(n);
        else
            SelectGroup(n);
        return 1;
    }
    if (key >= VK_F5 && key <= VK_F8) {
        // F5 to F8 become 0 to 3. The bottom bar hears of the key in either case; the command mode
        // changes only while that bar is hidden and its key is usable.
        const int n = static_cast<int>(key - VK_F5);
        PassToPanel(BattlePanel::BottomBar, MsgSpellKey, static_cast<WPARAM>(n), CtrlDown ? 1 : 0);
        const CQuickItemBar* bar = FindQuickItemBar();
        if (!IsBottomBarShown() && bar && bar->IsKeyUsable(n))
            SetCommandMode(9);
        return 0;
    }
    // Ctrl letters without a case here fall through to the plain keys, so Ctrl+E still selects all
    // units.
    if (CtrlDown) {
        switch (key) {
        case 'F':
            // The mode runs 0, 1, 2 and back to 0. It is added to the number of the first text
            // line, so the three notices must stand in a row, here 97 to 99.
            FormationMode = (FormationMode + 1) % 3;
            SendEvent70c(FormationMode);
            Notice(97 + FormationMode);
            return 0;
        case 'H':
            ShowAllHitPoints = !ShowAllHitPoints;
            Notice(100 + ShowAllHitPoints);
            return 0;
        case 'L':
            ShowFlyingHP = !ShowFlyingHP;
            Notice(102 + ShowFlyingHP);
            return 0;
        case 'N':
            GameOptions.ShowTimeFlow = !GameOptions.ShowTimeFlow;
            Notice(104 + GameOptions.ShowTimeFlow);
            UpdateDayLight(1);
            return 0;
        case 'O':
            GameOptions.Smoothing = !GameOptions.Smoothing;
            Notice(106 + GameOptions.Smoothing);
            return 0;
        case 'U':
            GameOptions.AutoCasting = (GameOptions.AutoCasting + 1) % 3;
            SendEvent70b(GameOptions.AutoCasting);
            Notice(218 + GameOptions.AutoCasting);
            return 0;
        case 'W':
            WimpyMode = (WimpyMode + 1) % 3;
            SendEvent70(WimpyMode);
            Notice(94 + WimpyMode);
            return 0;
        case 'G':
            // The hero's gold: how much of it to drop.
            if (w && w->AmountDialog && HeroUnit() && OwnPlayer()) {
                // The keyboard's way to the money cell of the backpack.
                const CClientItems& items = HeroUnit()->items;
                // The dialog is told the index of the money cell before it is shown.
                for (size_t i = 0; i < items.size(); ++i)
                    if (items[i] && items[i]->type == ItemCodeMoney)
                        w->AmountDialog->HandleMessage(MsgAmountCell, WPARAM(i), 0);
                w->ShowDialog(w->AmountDialog);
            }
            return 0;
        default:
            break;
        }
    }
    switch (key) {
    case VK_BACK:
        MessageLog.Clear();
        return 0;
    case VK_RETURN:
        if (w)
            w->OpenChatLine();
        return 0;
    case VK_LEFT:
        ScrollX(-1);
        return 0;
    case VK_UP:
        ScrollY(-1);
        return 0;
    case VK_RIGHT:
        ScrollX(1);
        return 0;
    case VK_DOWN:
        ScrollY(1);
        return 0;
    case VK_F12:
        showFrameRate = !showFrameRate;
        return 1;
    case VK_SPACE:
        // Space brings up both panels only when neither is shown. If one or both are up, it
        // toggles just those.
        if (!IsSidePanelShown() && !IsBottomBarShown()) {
            both(MsgToggleSidePanel);
            both(MsgToggleBottomBar);
        } else {
            if (IsSidePanelShown())
                both(MsgToggleSidePanel);
            if (IsBottomBarShown())
                both(MsgToggleBottomBar);
        }
        return 0;
    case 'B':
    case 'Q':
        both(MsgToggleBottomBar);
        return 0;
    case 'I':
    case VK_OEM_3:
        both(MsgToggleSidePanel);
        return 0;
    case 'E':
        SelectAllUnits();
        return 0;
    // The game menu's letters of the options and the sound settings.
    case 'O':
        if (w)
            w->PostMessage(CommandOptions, 0, 0);
        return 0;
    case 'N':
        if (w)
            w->PostMessage(CommandSession, 0, 0);
        return 0;
    default:
        break;
    }
    static constexpr struct {
        WPARAM key;
        int mode;
    } kModeKeys[] = {{'A', 1}, {'C', 5}, {'D', 4}, {'G', 3},
                     {'M', 2}, {'R', 8}, {'S', 6}, {'T', 7}};
    for (const auto& k : kModeKeys) {
        if (k.key != key)
            continue;
        // A mode needs a selection without foreign objects or structures, and casting also needs
        // the bottom bar hidden. A refused key is still answered with 1, as handled.
        if (m_selectedCount > 0 && !(selectionFlags & (SelectionForeign | SelectionStructures)) &&
            (k.mode != kModeCast || !IsBottomBarShown()))
            SetCommandMode(k.mode);
        return 1;
    }
    return 0;
}
