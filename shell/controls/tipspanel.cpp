/*
 * Builds a hint panel from a text box, a close button and a switch, and finds them again by child
 * id instead of keeping pointers. Messages reach HandleMessage first: a change of the switch is
 * stored in the game options, some messages stop there and the rest go on to CPanel. Drawing
 * paints the frame inside whatever clipping rectangle the caller has set.
 */
#include "shell/controls/tipspanel.h"

#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/winmsg.h"
#include "shell/controls/choicegroup.h"
#include "shell/controls/textbox.h"
#include "shell/settings.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

// Lines of the main text table: the close button's caption and the switch's option.
constexpr int kCloseText = 127;
constexpr int kShowTipsText = 128;

// The small frame: corners 32 x 32, edge pieces 48 wide or 32 high, inner tiles 48 x 32.
constexpr CFrameTiles kSmallFrame{9, 32, 48, 32};

// The close button's alternate colours.
constexpr DWORD kAlternateStyle = 1;

} // namespace

CTipsPanel::CTipsPanel() {
    CreateControls("");
}

CTipsPanel::CTipsPanel(LONG id, const RECT& rect, const char* text) : CPanel(id, rect) {
    CreateControls(text);
}

CTipsPanel::CTipsPanel(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* text)
    : CTipsPanel(id, CRect(left, top, right, bottom), text) {}

void CTipsPanel::CreateControls(const char* text) {
    const LONG w = m_rect.Width(), h = m_rect.Height();
    // Child positions are offsets inside the panel, so they follow its size: a 360 x 168 panel
    // puts the text at 20,24 to 332,132.
    AddChild(new CTextBox(TextId, CRect(20, 24, w - 28, h - 36), text, Font2, TextRampGold, 0));
    AddChild(new CTextButton(CloseId, w - 120, h - 40, w - 40, h - 22, TextLine(kCloseText), Font2,
                             kAlternateStyle, CMD_CLOSETIPS, 0));
    auto* tips = new CToggleSwitch(SwitchId, 40, h - 40, w - 124, h - 24, Font2, TextRampGold);
    tips->AddString(TextLine(kShowTipsText));
    // LoadState reads raw bytes, so the state is handed over as a 32-bit 1. The switch starts on
    // without looking at GameOptions.TipsMode.
    const std::int32_t on = 1;
    tips->LoadState(reinterpret_cast<const BYTE*>(&on));
    AddChild(tips);
}

CTextBox* CTipsPanel::TextBox() const {
    // Null when the child is missing or of another type, hence the test in SetText.
    return dynamic_cast<CTextBox*>(FindChild(TextId));
}

CTextButton* CTipsPanel::CloseButton() const {
    return dynamic_cast<CTextButton*>(FindChild(CloseId));
}

CToggleSwitch* CTipsPanel::TipsSwitch() const {
    return dynamic_cast<CToggleSwitch*>(FindChild(SwitchId));
}

void CTipsPanel::SetText(const char* text) {
    if (CTextBox* box = TextBox())
        box->SetText(text);
}

LRESULT CTipsPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // No return here: the notice still goes on to CPanel once the option is stored.
    if (message == TN_CHANGED && wParam == SwitchId)
        GameOptions.TipsMode = static_cast<int>(lParam);
    if (message == WM_KEYDOWN || message == CMD_OK || message == CMD_CANCEL)
        return 0;
    return CPanel::HandleMessage(message, wParam, lParam);
}

void CTipsPanel::DrawBackground(const RECT& screenRect) {
    // Within the clipping rectangle the caller set (a redraw of a part of the screen).
    RECT saved;
    GetClipRect(&saved);
    CRect area;
    if (!area.IntersectRect(screenRect, saved))
        return;
    // Only the overlap is repainted, yet the frame is laid out from the full ScreenRect, so its
    // tiles stay in place in a partial redraw. The caller's clipping is put back afterwards.
    SetClipRect(&area);
    LockBackBuffer();
    DrawSmallFrame(ScreenRect());
    UnlockBackBuffer();
    SetClipRect(&saved);
}

void CTipsPanel::DrawSmallFrame(const RECT& screen) {
    DrawTiledFrame(screen, kSmallFrame);
}
