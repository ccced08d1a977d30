#include "frontend/menudialog.h"

#include "foundation/font.h"
#include "frontend/textdialog.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/label.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

// The won mission's two choices and their height; the lost mission's two buttons.
constexpr int kGoOnText = 43;
constexpr int kStayText = 154;
constexpr LONG kMenuButtonHeight = 24;
constexpr int kEndGameText = 44;
constexpr int kLoadGameText = 35;
constexpr UINT kGoOnCommand = 1053;

} // namespace

// --- CMenuDialog

CMenuDialog::CMenuDialog(LONG id, const RECT& rect, const RECT& firstButton)
    : CDialogBase(id, rect), m_next(firstButton) {
    m_next.left = 40;
    m_next.right = m_rect.Width() - 48;
}

void CMenuDialog::AddButton(CMenuButton* button, LONG height) {
    m_next.top = m_next.bottom;
    m_next.bottom += height;
    button->SetRect(m_next);
    AddChild(button);
}

LRESULT CMenuDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CMD_MENUCHOICE) {
        if (wParam == 0)
            return CDialogBase::HandleMessage(CMD_CANCEL, 0, 0);
        const LRESULT r = CDialogBase::HandleMessage(CMD_OK, 0, 0);
        PostToMainWindow(static_cast<UINT>(wParam), 0, 0);
        return r;
    }
    return CDialogBase::HandleMessage(message, wParam, lParam);
}

LRESULT CMenuDialog::OnKeyDown(WPARAM key) {
    if (key == VK_UP || key == VK_DOWN) {
        FocusNext(key == VK_DOWN, TRUE);
        return 1;
    }
    return CDialogBase::OnKeyDown(key);
}

// --- CServerMenuDialog

CServerMenuDialog::CServerMenuDialog(LONG id, const RECT& rect, const char* text,
                                     const RECT& firstButton)
    : CMenuDialog(id, rect, firstButton), m_text(text ? text : "") {
    AddChild(new CLabel(LabelId, CRect(40, 32, 232, 80), m_text.c_str(), Font1, TextRampWhite,
                        TextCentre));
    AddButton(new CMenuButton(GoOnId, DialogText(kGoOnText), Font1, 0, kGoOnCommand, 'V'),
              kMenuButtonHeight);
    AddButton(new CMenuButton(StayId, DialogText(kStayText), Font1, 0, CMD_CANCEL, 'C'),
              kMenuButtonHeight);
}

// --- CServerGameDialog

CServerGameDialog::CServerGameDialog(LONG id, const RECT& rect, const char* text)
    : CDialogBase(id, rect), m_text(text ? text : "") {
    const LONG w = m_rect.Width(), h = m_rect.Height();
    AddChild(new CLabel(LabelId, CRect(40, 32, 232, 56), m_text.c_str(), Font1, TextRampWhite,
                        TextCentre));
    auto* end = new CTextButton(EndGameId, CRect(w / 8, h - 96, 7 * w / 8, h - 72),
                                DialogText(kEndGameText), Font1, 0, CMD_OK, 0);
    auto* load = new CTextButton(LoadGameId, CRect(w / 8, h - 72, 7 * w / 8, h - 48),
                                 DialogText(kLoadGameText), Font1, 0, CMD_CANCEL, 0);
    AddChild(end);
    AddChild(load);
    load->LinkUp(end);
    if (!(AppServices().saveGamesExist && AppServices().saveGamesExist()))
        load->SetFlags(VoEnabled, FALSE);
}
