// The load and save dialogs: the saved games of the start folder by their descriptions, newest
// first. They only choose: the chosen description and file name go into the window's save slot
// and the dialog ends with OK; the window then loads or saves. Both delete a saved game after
// the player has said yes.
//
// Only names game0000.sav .. game9999.sav take part, and only files whose description lies
// inside them. The selection starts on the first row. A new save takes a number no file of the
// folder has, never the auto-save's; a save that would replace a saved game asks first.
#pragma once

#include <string>
#include <vector>

#include "shell/panel.h"

class CEditField;
class CGameListBox;
struct CSaveSlot;

// What both dialogs share: the list of saved games beside their file names, the selection,
// and the deletion.
class CSavedGamesDialog : public CDialogBase {
public:
    // The ids of the controls.
    enum ChildId {
        EditId = 1,
        TitleId = 2,
        ListId = 3,
        ChooseId = 4,
        CancelId = 5,
        DeleteId = 6,
        ScrollBarId = 10,
        ListLabelId = 0,
    };
    // The buttons' commands.
    static constexpr UINT CommandChoose = 1144;
    static constexpr UINT CommandDelete = 1140;
    static constexpr UINT CommandBack = 1145;
    // Built by the window with this rectangle (fitted and centred by the dialog base).
    static constexpr RECT WindowRect = {100, 30, 600, 450};

    CSavedGamesDialog(LONG id, const RECT& rect, CSaveSlot* slot);

    // The file names, row for row beside the list's rows.
    const std::vector<std::string>& FileNames() const { return m_files; }
    LONG Selected() const { return m_selected; }
    CGameListBox* List() const { return m_list; }

protected:
    // Adds a row for each saved game that carries a description, newest first.
    void FillList(bool includeAutoSave);
    // Asks, then deletes the selected row's game (rows from firstRow on); false when nothing
    // was deleted.
    bool ConfirmAndDelete(LONG firstRow);
    // The yes/no box; true for yes.
    static bool AskYesNo(const std::string& text);
    // The list of saved games under its label, with the scroll bar at its right.
    void AddList(LONG labelId, const CRect& labelRect, int labelLine, const CRect& listRect,
                 int tipLine);

    CSaveSlot* m_slot;
    CGameListBox* m_list = nullptr;
    std::vector<std::string> m_files;
    LONG m_selected = -1;
    bool m_built = false;
};

class CLoadGameDialog : public CSavedGamesDialog {
public:
    CLoadGameDialog(LONG id, const RECT& rect, CSaveSlot* slot);
    void CreateChildren() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Load and delete follow whether anything is listed.
    void UpdateButtons();
};

class CSaveGameDialog : public CSavedGamesDialog {
public:
    CSaveGameDialog(LONG id, const RECT& rect, CSaveSlot* slot);
    void CreateChildren() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Save is enabled while the description is not empty (and a name is there to save to).
    void UpdateSaveButton();
    CEditField* Edit() const { return m_edit; }

private:
    // Save: the row the description names, or the one selected; asks before it replaces a
    // saved game.
    void Save();

    CEditField* m_edit = nullptr;
    std::string m_newRow;
};
