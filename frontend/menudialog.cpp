/*
 * Lays out the menu dialogs as columns of buttons and turns a chosen button into a command for the
 * main window. The constructors stack their buttons through AddButton, so the order of the calls
 * is the order on the screen. A choice comes back to CMenuDialog::HandleMessage as CMD_MENUCHOICE
 * with the button's command in wParam. Which buttons are present or disabled is settled once, in
 * the constructor. The lost mission's dialog stands apart: its two text buttons carry OK and
 * cancel themselves.
 */
#include "frontend/menudialog.h"

#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/textdialog.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/label.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

// The won mission's two choices and their height; the lost mission's two buttons.
constexpr int kGoOnText = 43;
constexpr int kStayText = 154;
constexpr LONG kMenuButtonHeight = 24;
// Both exit menus use this caption too, so another number here changes three dialogs.
constexpr int kEndGameText = 44;
constexpr int kLoadGameText = 35;
constexpr UINT kGoOnCommand = 1053;
constexpr UINT kOptionsCommand = CommandOptions;
constexpr UINT kExitCommand = 1052;
constexpr UINT kMissionCommand = 1056;
// Quitting posts the ordinary close message, so it goes the same way as closing the window.
constexpr UINT kQuitCommand = WM_CLOSE;

// The menus' captions (dialog text lines).
constexpr int kSaveLine = 34;
constexpr int kLoadLine = 35;
constexpr int kOptionsLine = 36;
constexpr int kSoundLine = 37;
constexpr int kMissionLine = 38;
constexpr int kExitLine = 39;
constexpr int kReturnLine = 40;
constexpr int kContinueLine = 42;
constexpr int kLeaveLine = 43;
constexpr int kQuitLine = 45;
constexpr int kDiplomacyLine = 76;
constexpr int kTownExitLine = 77;

// Adds a menu button of the standard height, enabled or not.
CMenuButton* AddMenuButton(CMenuDialog& menu, LONG id, int line, UINT command, char hotKey,
                           bool enabled = true) {
    auto* button = new CMenuButton(id, DialogText(line), Font1, 0, command, hotKey);
    menu.AddButton(button, CMenuDialog::ButtonHeight);
    if (!enabled)
        button->SetFlags(VoEnabled, FALSE);
    return button;
}

} // namespace

// --- CMenuDialog

CMenuDialog::CMenuDialog(LONG id, const RECT& rect, const RECT& firstButton)
    : CDialogBase(id, rect), m_next(firstButton) {
    // Of the caller's rectangle just the bottom counts, as the top of the first button. With a
    // dialog 340 wide and a bottom of 40, the first button of 30 pixels covers 40 to 292 across
    // and 40 to 70 down, the second 70 to 100.
    m_next.left = 40;
    m_next.right = m_rect.Width() - 48;
}

// The old bottom becomes the new top, so buttons touch without a gap. The button has its place
// before it becomes a child.
void CMenuDialog::AddButton(CMenuButton* button, LONG height) {
    m_next.top = m_next.bottom;
    m_next.bottom += height;
    button->SetRect(m_next);
    AddChild(button);
}

LRESULT CMenuDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CMD_MENUCHOICE) {
        if (wParam == 0 || wParam == CMD_CANCEL)
            return CDialogBase::HandleMessage(CMD_CANCEL, 0, 0);
        // The dialog is ended before the command is queued, and the result of that ending is what
        // the caller gets back.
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
    // m_text holds its own copy of the notice, empty for a null text, so the label does not depend
    // on the caller's buffer.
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
    // The two buttons share the edge at h - 72 and leave an eighth of the width free on both
    // sides.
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
    // The callback may be unset; that counts as having no saved game.
    if (!(AppServices().saveGamesExist && AppServices().saveGamesExist()))
        load->SetFlags(VoEnabled, FALSE);
}

// --- The game's menus

CGameMenuDialog::CGameMenuDialog(LONG id, const RECT& rect, const RECT& firstButton,
                                 int sessionMode, bool savesExist, bool soundAvailable)
    : CMenuDialog(id, rect, firstButton) {
    const bool single = sessionMode == SessionSinglePlayer;
    // Saving is closed to these two network modes; a session mode that is neither of them nor
    // single player keeps the button enabled.
    const bool networkPlayer = sessionMode == SessionClient || sessionMode == SessionHostAndPlay;
    AddMenuButton(*this, SaveId, kSaveLine, CommandSaveDialog, 'S', !networkPlayer);
    // Load and diplomacy compete for the same second place, so the column has seven buttons in
    // every mode: from a first top of 40 it ends at 250.
    if (single)
        AddMenuButton(*this, LoadId, kLoadLine, CommandLoadDialog, 'L', savesExist);
    else
        AddMenuButton(*this, DiplomacyId, kDiplomacyLine, CommandRelations, 'D');
    AddMenuButton(*this, OptionsId, kOptionsLine, kOptionsCommand, 'O');
    AddMenuButton(*this, SoundId, kSoundLine, CommandSession, 'N', soundAvailable);
    AddMenuButton(*this, MissionId, kMissionLine, kMissionCommand, 'M', single);
    AddMenuButton(*this, ExitId, kExitLine, kExitCommand, 'E');
    AddMenuButton(*this, ReturnId, kReturnLine, CMD_CANCEL, 'R');
}

CExitMenuDialog::CExitMenuDialog(LONG id, const RECT& rect, const RECT& firstButton,
                                 int sessionMode, int missionOver)
    : CMenuDialog(id, rect, firstButton) {
    // Both forms send the same command but differ in caption and hot key. In single player the
    // button stays grey until missionOver is nonzero.
    if (sessionMode == SessionSinglePlayer)
        AddMenuButton(*this, GoOnId, kLeaveLine, kGoOnCommand, 'V', missionOver != 0);
    else
        AddMenuButton(*this, GoOnId, kContinueLine, kGoOnCommand, 'C');
    AddMenuButton(*this, EndGameId, kEndGameText, CommandEndGame, 'E');
    AddMenuButton(*this, QuitId, kQuitLine, kQuitCommand, 'W');
    AddMenuButton(*this, ReturnId, kReturnLine, CMD_CANCEL, 'R');
}

CExitConfirmDialog::CExitConfirmDialog(LONG id, const RECT& rect, const RECT& firstButton)
    : CMenuDialog(id, rect, firstButton) {
    AddMenuButton(*this, EndGameId, kEndGameText, CommandEndGame, 'E');
    AddMenuButton(*this, QuitId, kQuitLine, kQuitCommand, 'W');
    AddMenuButton(*this, ReturnId, kReturnLine, CMD_CANCEL, 'R');
}

// The child ids do not follow the screen order: save stands first but has id 2, load second with
// id 1. Look buttons up by id, not by position.
CTownMenuDialog::CTownMenuDialog(LONG id, const RECT& rect, const RECT& firstButton)
    : CMenuDialog(id, rect, firstButton) {
    AddMenuButton(*this, SaveId, kSaveLine, CommandSaveDialog, 'S');
    AddMenuButton(*this, LoadId, kLoadLine, CommandLoadDialog, 'L');
    AddMenuButton(*this, SoundId, kSoundLine, CommandSession, 'N');
    AddMenuButton(*this, ExitId, kTownExitLine, kExitCommand, 'E');
    AddMenuButton(*this, ReturnId, kReturnLine, CMD_CANCEL, 'R');
}
