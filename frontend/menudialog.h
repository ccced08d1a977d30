// The menu dialogs: a column of menu buttons, each standing for a game command. Choosing one
// ends the dialog with OK and then posts the button's command to the main window; the choice 0
// cancels. The arrow keys walk the buttons round. The two dialogs of a mission's end are here
// too: the mission won (go on, or stay) and the mission lost (end the game, or load one).
#pragma once

#include <string>

#include "shell/panel.h"

class CMenuButton;

class CMenuDialog : public CDialogBase {
public:
    // The buttons are stacked from the bottom of firstButton down (its left and right are
    // replaced by 40 and the dialog's width less 48).
    CMenuDialog(LONG id, const RECT& rect, const RECT& firstButton);

    // The button gets the next place, height pixels high, and is added.
    void AddButton(CMenuButton* button, LONG height);

    // CMD_MENUCHOICE: 0 cancels; any other command ends the dialog with OK, then is posted.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Up and Down move the focus round the buttons; Escape cancels.
    LRESULT OnKeyDown(WPARAM key) override;

    const RECT& NextButton() const { return m_next; }

private:
    CRect m_next;
};

// After a won mission: the notice (main text line 140) over "go on" (command 1053) and "stay
// in the battle" (1094).
class CServerMenuDialog : public CMenuDialog {
public:
    enum ChildId { LabelId = 1, GoOnId = 2, StayId = 3 };
    CServerMenuDialog(LONG id, const RECT& rect, const char* text, const RECT& firstButton);

private:
    std::string m_text;
};

// After a lost mission: the notice (main text line 141) over "end the game" (OK) and "load a
// game" (cancel), which is disabled while no saved game exists.
class CServerGameDialog : public CDialogBase {
public:
    enum ChildId { LabelId = 1, EndGameId = 2, LoadGameId = 3 };
    CServerGameDialog(LONG id, const RECT& rect, const char* text);

private:
    std::string m_text;
};
