// The main window's procedure and its message map: keys, mouse and focus, the special keys,
// and the routing of the game commands.
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sfx.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/input.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/battleviewbase.h"
#include "shell/chatline.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/messagelog.h"
#include "shell/panel.h"
#include "shell/redrawgate.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr int kPausedLine = 119;
constexpr int kSpeedLine = 108;
constexpr DWORD kSpeedNoticeTime = 2000;
const CRect kPauseDialogRect(32, 48, 608, 432);
// The last of the panels' endings that follow CMD_OK: the text dialogs' third choice.
constexpr UINT kLastPanelEnding = 1099;

bool IsNumpadDigit(WPARAM key) {
    return key >= WPARAM(VK_NUMPAD0) && key <= WPARAM(VK_NUMPAD0 + 9);
}

// The keys the root control receives as they are.
bool IsPassedKey(WPARAM key) {
    switch (key) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_OEM_3:
    case VK_F5:
    case VK_F6:
    case VK_F7:
    case VK_F8:
    case VK_F12:
        return true;
    default:
        return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
    }
}

} // namespace

LRESULT CMainWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Whatever comes may change what a screen shows: the screens at rest draw again.
    NoteInterfaceChange();
    switch (message) {
    case WM_KEYDOWN:
        break;
    case WM_KEYUP:
        if (RootControl)
            RootControl->HandleMessage(message, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        if (RootControl && RootControl->HandleMessage(message, wParam, lParam))
            SetCursorPos(MousePointer.X(), MousePointer.Y());
        MousePointer.ResetHoverTimer();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        if (RootControl)
            RootControl->HandleMessage(message, wParam, lParam);
        MousePointer.ResetHoverTimer();
        MousePointer.DropTooltip();
        if (message == WM_LBUTTONDOWN)
            LeftButtonDown = 1;
        else if (message == WM_LBUTTONUP)
            LeftButtonDown = 0;
        break;
    case WM_MOUSEREPEAT:
        if (RootControl)
            RootControl->HandleMessage(message, wParam, lParam);
        MousePointer.DropTooltip();
        break;
    default:
        if (message >= CommandFirst && message <= CommandLast && IsListedGameCommand(message)) {
            OnGameCommand(message, wParam, lParam);
            break;
        }
        // A button's ending of a panel (OK, cancel, the text dialogs' choices) is the active
        // screen's or dialog's, which holds the root's capture: the panels under it, ended
        // or never shown, would take it first down the tree.
        if (message >= CMD_OK && message <= kLastPanelEnding && RootControl) {
            if (auto* active = dynamic_cast<CPanel*>(RootControl->CaptureChild());
                active && active->IsActive()) {
                if (active->HandleMessage(message, wParam, lParam))
                    return DefWindowProc(message, wParam, lParam);
                break;
            }
        }
        // The character goes to the root once, from the message map; the shut-down
        // messages are not the controls' to take.
        if (RootControl && message != WM_CHAR && message != WM_CLOSE && message != WM_DESTROY &&
            RootControl->HandleMessage(message, wParam, lParam))
            return DefWindowProc(message, wParam, lParam);
        break;
    }
    if (message == CommandFinalMovie)
        return 1;
    return FrameProc(message, wParam, lParam);
}

LRESULT CMainWindow::FrameProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        return OnDestroy();
    case WM_CLOSE:
        return OnClose();
    case WM_PAINT:
        return OnPaint(lParam);
    case WM_SETCURSOR:
        // The system cursor stays hidden; the software pointer draws itself.
        return TRUE;
    case WM_SETFOCUS:
        return OnSetFocus();
    case WM_KILLFOCUS:
        return OnKillFocus();
    case WM_KEYDOWN:
        return OnKeyDown(wParam);
    case WM_SYSKEYDOWN:
        return OnSysKeyDown(wParam, lParam);
    case WM_KEYUP:
        return OnKeyUp(wParam);
    case WM_SYSKEYUP:
        return OnSysKeyUp(wParam);
    case WM_CHAR:
        return OnChar(wParam);
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

// --- The message map

LRESULT CMainWindow::OnSetFocus() {
    WindowActive = 1;
    m_inBackground = false;
    AltDown = 0;
    return 0;
}

LRESULT CMainWindow::OnKillFocus() {
    WindowActive = 0;
    m_inBackground = true;
    CtrlDown = ShiftDown = AltDown = 0;
    // A button released elsewhere never comes back as a release here: it must not repeat.
    LeftButtonDown = 0;
    // The terrain view lets the pointer go.
    if (D3DView)
        D3DView->FocusLost();
    return 0;
}

LRESULT CMainWindow::OnPaint(LPARAM) {
    // The whole screen, changed or not: the platform's paint message names no area.
    if (IsDisplayReady())
        RepaintScreen();
    return 0;
}

LRESULT CMainWindow::OnChar(WPARAM character) {
    if (RootControl)
        RootControl->HandleMessage(WM_CHAR, character, 0);
    return 0;
}

void CMainWindow::KeyToRoot(WPARAM key) {
    if (RootControl)
        RootControl->HandleMessage(WM_KEYDOWN, key, 0);
}

void CMainWindow::ShowSpeedNotice() {
    if (BattleView)
        BattleView->MessageLog.AddOnce(TextLine(kSpeedLine + GameSpeed), TextRampLightGrey,
                                       kSpeedNoticeTime);
}

LRESULT CMainWindow::OnKeyDown(WPARAM key) {
    const bool single = SessionMode == SessionSinglePlayer;
    switch (key) {
    case VK_PAUSE:
        if (single && InBattle() && m_factory.messageDialog)
            ShowDialog(m_factory.messageDialog(1, kPauseDialogRect, TextLine(kPausedLine), 0, 0));
        break;
    case VK_ESCAPE:
        // While the chat line is open, Escape is its cancel.
        if (ChatLineOpen)
            KeyToRoot(key);
        else if (InBattle())
            PostMessage(CommandGameMenu, 0, 0);
        else if (IsFree() && ServerListEntry[2].empty())
            PostMessage(CommandTownMenu, 0, 0);
        else
            KeyToRoot(key);
        break;
    case VK_F1:
        PostMessage(CommandHelp, 0, 0);
        break;
    case VK_F2:
        if (single && (InBattle() || IsFree()))
            PostMessage(CommandSaveDialog, 0, 0);
        break;
    case VK_F3:
        if (single && (InBattle() || IsFree()))
            PostMessage(CommandLoadDialog, 0, 0);
        else if (!single && InBattle())
            PostMessage(CommandRelations, 0, 0);
        break;
    case VK_CONTROL:
        CtrlDown = 1;
        break;
    case VK_SHIFT:
        ShiftDown = 1;
        break;
    case VK_ADD:
        if (CtrlDown) {
            CaptureFrames = 1;
        } else if (single && InBattle()) {
            SetGameSpeed(GameSpeed + 1);
            ShowSpeedNotice();
        }
        break;
    case VK_SUBTRACT:
        if (CtrlDown) {
            CaptureFrames = 0;
            Ticks.Restart();
        } else if (single && InBattle()) {
            SetGameSpeed(GameSpeed - 1);
            ShowSpeedNotice();
        }
        break;
    default:
        if (IsNumpadDigit(key))
            KeyToRoot(key - 0x30);
        else if (IsPassedKey(key))
            KeyToRoot(key);
        break;
    }
    MousePointer.DropTooltip();
    return 0;
}

LRESULT CMainWindow::OnSysKeyDown(WPARAM key, LPARAM keyData) {
    if (key == WPARAM(VK_MENU))
        AltDown = 1;
    if (keyData & KeyDataAlt) {
        if (key >= '1' && key <= '9') {
            AltDown = 1;
            KeyToRoot(key);
        } else if (IsNumpadDigit(key)) {
            AltDown = 1;
            KeyToRoot(key - 0x30);
        } else if (key == 'S') {
            SaveScreenshot();
        } else if (key > 'A' && key < 'Z' && (ScreenFlags & ScreenBattle) && BattleView) {
            BattleView->SendEvent70d(static_cast<int>(key - 'A'));
        }
    }
    MousePointer.DropTooltip();
    return 0;
}

LRESULT CMainWindow::OnKeyUp(WPARAM key) {
    if (key == WPARAM(VK_SHIFT))
        ShiftDown = 0;
    else if (key == WPARAM(VK_CONTROL))
        CtrlDown = 0;
    else if (key == WPARAM(VK_MENU))
        AltDown = 0;
    MousePointer.DropTooltip();
    return 0;
}

LRESULT CMainWindow::OnSysKeyUp(WPARAM key) {
    if (key == WPARAM(VK_MENU))
        AltDown = 0;
    MousePointer.DropTooltip();
    return 0;
}

// --- Shut-down

LRESULT CMainWindow::OnClose() {
    EndSession();
    ScreenFlags = 0;
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    FreeLensTable();
    DestroyWindow();
    return 0;
}

LRESULT CMainWindow::OnDestroy() {
    // The hall of fame is written to disk; when the file can't be made nothing is written.
    if (AppServices().keepFameHall) {
        AppServices().keepFameHall();
    } else if (AppServices().writeFameHall) {
        CFile fame;
        if (fame.Open("famehall.dat", CFile::modeCreate | CFile::modeWrite))
            AppServices().writeFameHall(fame);
    }
    if (BattleActive()) {
        if (BattleView)
            BattleView->ClearObjects(1);
        LeaveBattle();
        DestroyWorldHost();
    }
    FreeUnitCatalogue();
    FreeSfxCatalogue();
    WriteSettings();
    DestroyWorldHost();
    DeleteScreens();
    MusicPlayer.reset();
    return 0;
}

// --- Game commands

void CMainWindow::OnGameCommand(UINT command, WPARAM wParam, LPARAM lParam) {
    if (command == CommandConsoleText) {
        ShowConsoleText(reinterpret_cast<char*>(wParam));
        return;
    }
    if (command == CMD_DIALOGDONE && ConsoleWindow &&
        reinterpret_cast<CVisualObject*>(wParam) == ConsoleWindow) {
        CloseChatLine();
        return;
    }
    if (command == CommandClose) {
        PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    if (command == CommandFinalMovie) {
        PlayFinalMovie();
        return;
    }
    if (RunGameCommand(command, wParam, lParam))
        return;
    if (m_commands)
        m_commands(command, wParam, lParam);
}
