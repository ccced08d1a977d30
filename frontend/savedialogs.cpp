/*
 * Builds the load and save dialogs and turns their list, edit and button messages into a chosen
 * game. Row i of the list belongs to m_files[i], and the shared base class adds and deletes both
 * together. Each dialog builds its controls once in CreateChildren, then follows the selection in
 * m_selected through TN_CHANGED. A choice fills the save slot before CMD_OK goes to the dialog
 * base; cancelling sends CMD_CANCEL and leaves the slot as it was.
 */
#include "frontend/savedialogs.h"

#include <cstdio>
#include <filesystem>

#include "foundation/text/font.h"
#include "frontend/savedgames.h"
#include "frontend/textdialog.h"
#include "platform/diskpath.h"
#include "shell/controls/editfield.h"
#include "shell/controls/keybutton.h"
#include "shell/controls/listbox.h"
#include "shell/controls/slider.h"
#include "shell/label.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

// Dialog text lines.
constexpr int kOkLine = 0;
constexpr int kCancelLine = 1;
constexpr int kLoadListLine = 24;
constexpr int kLoadListTip = 25;
constexpr int kLoadTip = 26;
constexpr int kLoadCancelTip = 27;
constexpr int kNewRowLine = 28;
constexpr int kSaveTitleLine = 29;
constexpr int kSaveEditTip = 30;
constexpr int kSaveListTip = 31;
constexpr int kSaveTip = 32;
constexpr int kSaveCancelTip = 33;
constexpr int kSaveListLine = 144;
constexpr int kLoadTitleLine = 151;
constexpr int kDeleteLine = 157;
constexpr int kDeleteTip = 158;
// The questions' patch text lines: before the description, and after it.
constexpr int kSaveOverLine = 49;
constexpr int kDeleteQuestionLine = 50;
// Closes both the save-over and the delete question.
constexpr int kQuestionEndLine = 51;
// The yes/no box and its answer.
const RECT kQuestionRect = {64, 100, 380, 594};
constexpr int kYesNoButtons = 4;
constexpr UINT kYes = CMD_THIRD;
constexpr LONG kScrollBarWidth = 24;
const RECT kReportRect = {64, 100, 594, 380};

// The three buttons' places in a dialog w wide, their tops at top.
CRect ButtonPlace(LONG w, int from, int to, LONG top) {
    // from and to are twentieths of the width: with w = 500, 3 to 7 spans 75 to 175. Multiplying
    // before dividing keeps the rounding below one pixel.
    return CRect(w * from / 20, top, w * to / 20, top + 24);
}

void Report(const char* text) {
    if (CMainWindow* window = GetMainWindow())
        window->RunMessageDialog(kReportRect, text, 0, 0);
}

} // namespace

// --- CSavedGamesDialog

CSavedGamesDialog::CSavedGamesDialog(LONG id, const RECT& rect, CSaveSlot* slot)
    : CDialogBase(id, rect), m_slot(slot) {}

// Appends without clearing, so rows put in beforehand keep their places. AddList must have run,
// since it creates m_list.
void CSavedGamesDialog::FillList(bool includeAutoSave) {
    const std::filesystem::path folder = platform::GetCurrentDirectoryPath();
    for (const SavedGameFile& file : ListSaveGames(folder, includeAutoSave)) {
        std::string description;
        // A file without a readable description gets neither a name nor a row, which keeps the two
        // in step.
        if (!ReadSavedDescription(folder / file.name, &description))
            continue;
        m_files.push_back(file.name);
        m_list->AddString(description.c_str());
    }
}

// Without a main window the answer counts as no, so nothing is deleted or replaced unasked.
bool CSavedGamesDialog::AskYesNo(const std::string& text) {
    CMainWindow* window = GetMainWindow();
    return window &&
           window->RunMessageDialog(kQuestionRect, text.c_str(), 0, kYesNoButtons) == kYes;
}

void CSavedGamesDialog::AddList(LONG labelId, const CRect& labelRect, int labelLine,
                                const CRect& listRect, int tipLine) {
    auto* label = new CLabel(labelId, labelRect, DialogText(labelLine), Font1, TextRampWhite, 0);
    AddChild(label);
    m_list = new CGameListBox(ListId, listRect, Font1, TextRampWhite, TextRampLightGrey,
                              ScrollBarId, DialogText(tipLine));
    AddChild(m_list);
    m_list->SetLinkedControl(label);
    // The scroll bar is placed from the list's own rectangle, not from listRect, so that it meets
    // the edge the list really has.
    const CRect list = m_list->Rect();
    AddChild(
        new CSlider(ScrollBarId, list.right, list.top, list.right + kScrollBarWidth, list.bottom));
}

// The load dialog passes 0 for firstRow; the save dialog passes 1, which protects its row for a
// new save. The -1 used when there is no list fails the same test.
bool CSavedGamesDialog::ConfirmAndDelete(LONG firstRow) {
    const LONG row = m_list ? m_list->GetCurSel() : -1;
    if (row < firstRow || row >= static_cast<LONG>(m_files.size()))
        return false;
    const std::string question = std::string(PatchTextLine(kDeleteQuestionLine)) +
                                 m_list->GetText(row) + PatchTextLine(kQuestionEndLine);
    if (!AskYesNo(question))
        return false;
    // A reference into m_files, so it must not be used after the erase below.
    const std::string& name = m_files[static_cast<size_t>(row)];
    std::error_code error;
    // Removing a file that is already gone is not an error, so its row is dropped too.
    std::filesystem::remove(std::filesystem::path(platform::GetCurrentDirectoryPath()) / name,
                            error);
    if (error) {
        Report("The saved game could not be deleted.");
        return false;
    }
    // Name and row go together, and only once the file is gone; dropping just one would pair later
    // rows with the wrong files.
    m_files.erase(m_files.begin() + row);
    m_list->DeleteString(row);
    // The list selects that place again, and the dialog hears of it as of any selection.
    m_list->Select(row);
    // This call is virtual: it reaches the derived dialog, which refreshes m_selected and, when
    // saving, the edit field and the save button.
    HandleMessage(TN_CHANGED, ListId, m_list->GetCurSel());
    Redraw();
    return true;
}

// --- CLoadGameDialog

CLoadGameDialog::CLoadGameDialog(LONG id, const RECT& rect, CSaveSlot* slot)
    : CSavedGamesDialog(id, rect, slot) {}

void CLoadGameDialog::CreateChildren() {
    // A second call would add every control and row again.
    if (m_built)
        return;
    m_built = true;
    const LONG w = m_rect.Width();
    // This dialog has no edit field: EditId serves for its title, and TitleId for the label of the
    // list.
    AddChild(new CLabel(EditId, CRect(40, 32, w - 40, 56), DialogText(kLoadTitleLine), Font1,
                        TextRampWhite, TextCentre));
    AddList(TitleId, CRect(40, 68, w - 40, 92), kLoadListLine, CRect(40, 92, w - 64, 284),
            kLoadListTip);
    auto* load = new CTextButton(ChooseId, ButtonPlace(w, 3, 7, 308), DialogText(kOkLine), Font1, 0,
                                 CommandChoose, 0, DialogText(kLoadTip));
    auto* remove = new CTextButton(DeleteId, ButtonPlace(w, 8, 12, 308), DialogText(kDeleteLine),
                                   Font1, 0, CommandDelete, 0, DialogText(kDeleteTip));
    auto* cancel = new CTextButton(CancelId, ButtonPlace(w, 13, 17, 308), DialogText(kCancelLine),
                                   Font1, 0, CommandBack, 0, DialogText(kLoadCancelTip));
    AddChild(load);
    AddChild(remove);
    AddChild(cancel);
    load->LinkRight(cancel);
    load->LinkLeft(remove);
    load->LinkUp(m_list);
    cancel->LinkUp(m_list);
    m_list->LinkDown(load);

    // The auto-save can be loaded, so it is listed here; the save dialog leaves it out.
    FillList(true);
    // The first row is where the selection starts.
    if (!m_files.empty())
        m_list->Select(0);
    m_selected = m_list->GetCurSel();
    UpdateButtons();
}

// Needed when the dialog is built and when the last row is deleted, since no rows are added later.
void CLoadGameDialog::UpdateButtons() {
    const BOOL any = !m_files.empty();
    for (LONG id : {ChooseId, DeleteId})
        if (CVisualObject* button = FindChild(id)) {
            button->SetFlags(VoEnabled, any);
            button->Redraw();
        }
}

LRESULT CLoadGameDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TN_LISTDBLCLK:
    case CommandChoose:
        if (!IsActive())
            return 1;
        // With no valid row there is nothing to load, so the dialog ends as if cancelled.
        if (m_selected < 0 || m_selected >= static_cast<LONG>(m_files.size()))
            return CDialogBase::HandleMessage(CMD_CANCEL, 0, 0);
        // The slot is filled before CMD_OK, which ends the dialog. Without a slot the dialog still
        // ends with OK, but the choice is not passed on.
        if (m_slot) {
            m_slot->description = m_list->GetText(m_selected);
            m_slot->fileName = m_files[static_cast<size_t>(m_selected)];
        }
        return CDialogBase::HandleMessage(CMD_OK, 0, 0);
    case TN_CHANGED:
        if (static_cast<LONG>(wParam) == ListId && m_list) {
            // The list also reports its scrolling with this message: the selection is its own.
            m_selected = m_list->GetCurSel();
            return 1;
        }
        break;
    case CommandDelete:
        // Other deletions leave at least one game to load or delete, so the buttons need no
        // change.
        if (ConfirmAndDelete(0) && m_files.empty())
            UpdateButtons();
        return 1;
    case CommandBack:
        return CDialogBase::HandleMessage(CMD_CANCEL, 0, 0);
    default:
        break;
    }
    return CDialogBase::HandleMessage(message, wParam, lParam);
}

// --- CSaveGameDialog

CSaveGameDialog::CSaveGameDialog(LONG id, const RECT& rect, CSaveSlot* slot)
    : CSavedGamesDialog(id, rect, slot), m_newRow(DialogText(kNewRowLine)) {}

// The order matters: row 0 and its placeholder name go in before FillList, and the edit field
// exists before the list is linked to it.
void CSaveGameDialog::CreateChildren() {
    if (m_built)
        return;
    m_built = true;
    const LONG w = m_rect.Width();
    AddChild(new CLabel(TitleId, CRect(40, 32, w - 40, 56), DialogText(kSaveTitleLine), Font1,
                        TextRampWhite, TextCentre));
    m_edit = new CEditField(EditId, CRect(40, 68, w - 40, 92), Font1, TextRampWhite,
                            DialogText(kSaveEditTip));
    AddChild(m_edit);
    AddList(ListLabelId, CRect(40, 104, w - 40, 128), kSaveListLine, CRect(40, 128, w - 64, 272),
            kSaveListTip);
    auto* save = new CTextButton(ChooseId, ButtonPlace(w, 3, 7, 296), DialogText(kOkLine), Font1, 0,
                                 CommandChoose, 0, DialogText(kSaveTip));
    auto* remove = new CKeyButton(DeleteId, ButtonPlace(w, 8, 12, 296), DialogText(kDeleteLine),
                                  Font1, 0, CommandDelete, 0, DialogText(kDeleteTip));
    auto* cancel = new CKeyButton(CancelId, ButtonPlace(w, 13, 17, 296), DialogText(kCancelLine),
                                  Font1, 0, CommandBack, 0, DialogText(kSaveCancelTip));
    AddChild(save);
    AddChild(remove);
    AddChild(cancel);
    save->LinkRight(cancel);
    save->LinkLeft(remove);
    save->LinkUp(m_list);
    cancel->LinkUp(m_list);
    m_list->LinkUp(m_edit);
    m_list->LinkDown(save);

    // Row 0 saves under a new name; the others over their games.
    m_list->AddString(m_newRow.c_str());
    // Holds index 0 for the new save, so that the names FillList appends start at 1, beside their
    // rows.
    m_files.emplace_back();
    FillList(false);
    std::vector<std::string> everyName;
    // The folder is listed afresh because m_files lacks the auto-save and the games without a
    // readable description. The numbers of the latter are taken all the same; a new save given one
    // would replace that file without the question, which row 0 does not ask.
    for (const SavedGameFile& file : ListSaveGames(true))
        everyName.push_back(file.name);
    // Stays empty when no number is free; Save reports that.
    m_files[0] = NewSaveFileName(everyName);
    m_list->Select(0);
    m_selected = 0;
    m_edit->SetContents("");
    SetFocusChild(m_edit, FALSE);
    UpdateSaveButton();
}

// The text alone decides here; a missing file name is dealt with in Save.
void CSaveGameDialog::UpdateSaveButton() {
    CVisualObject* save = FindChild(ChooseId);
    if (!save || !m_edit)
        return;
    save->SetFlags(VoEnabled, !m_edit->Contents().empty());
    save->Redraw();
}

void CSaveGameDialog::Save() {
    // A double click on the list gets here without the button, so the button's enabled state is
    // tested as well. With an empty description nothing happens.
    const CVisualObject* button = FindChild(ChooseId);
    if (!IsActive() || !button || !button->TestFlags(VoEnabled) || !m_edit)
        return;
    const std::string description = m_edit->Contents();
    LONG row = m_selected;
    // A typed description that equals a listed one means that game, even if another row is
    // selected. The search starts at 1, so typing the caption of the new row does not match it.
    // Without a match the selected row stands: picking row 2 and changing its text saves over row
    // 2 under the new description.
    for (LONG i = 1; i < static_cast<LONG>(m_files.size()); ++i)
        if (description == m_list->GetText(i)) {
            row = i;
            m_list->Select(i);
            break;
        }
    if (row < 0 || row >= static_cast<LONG>(m_files.size()))
        row = 0;
    m_selected = row;
    const std::string& name = m_files[static_cast<size_t>(row)];
    // Row 0 is the one that can lack a name; the others come from files found in the folder.
    if (name.empty()) {
        Report("The game could not be saved: every saved game's number is taken.");
        return;
    }
    // A save that would replace a saved game asks first.
    if (row >= 1) {
        // The question quotes the description of the game to be replaced, which may differ from
        // the typed one.
        const std::string question = std::string(PatchTextLine(kSaveOverLine)) +
                                     m_list->GetText(row) + PatchTextLine(kQuestionEndLine);
        // On no, the dialog stays open and the slot is untouched.
        if (!AskYesNo(question))
            return;
    }
    if (m_slot) {
        m_slot->description = description;
        m_slot->fileName = name;
    }
    CDialogBase::HandleMessage(CMD_OK, 0, 0);
}

LRESULT CSaveGameDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TN_LISTDBLCLK:
    case CommandChoose:
        Save();
        return 1;
    case TN_CHANGED:
        if (static_cast<LONG>(wParam) == ListId && m_list) {
            m_selected = m_list->GetCurSel();
            if (m_edit) {
                // Row 0 clears the field, so a new save needs a typed description; another row
                // offers its own for reuse or change.
                m_edit->SetContents(m_selected <= 0 ? "" : m_list->GetText(m_selected));
                m_edit->Redraw();
            }
            UpdateSaveButton();
            return 1;
        }
        // Typing changes whether saving is possible; the message then still goes on to the dialog
        // base.
        if (static_cast<LONG>(wParam) == EditId) {
            UpdateSaveButton();
            break;
        }
        break;
    case CommandDelete:
        // The buttons need no update here, because a deletion sends TN_CHANGED to this dialog.
        ConfirmAndDelete(1);
        return 1;
    case CommandBack:
        return CDialogBase::HandleMessage(CMD_CANCEL, 0, 0);
    default:
        break;
    }
    return CDialogBase::HandleMessage(message, wParam, lParam);
}
