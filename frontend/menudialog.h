// The menu dialogs: a column of menu buttons, each standing for a game command. Choosing one
// ends the dialog with OK and then posts the button's command to the main window; the choice 0
// cancels. The arrow keys walk the buttons round. The two dialogs of a mission's end are here
// too: the mission won (go on, or stay) and the mission lost (end the game, or load one). The
// game menu of a battle, the menu outside one (the town's), and the two exit menus are built on
// the same base.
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

    // Every menu button is this high.
    static constexpr LONG ButtonHeight = 30;

    // CMD_MENUCHOICE: 0 and the return (CMD_CANCEL) cancel, and nothing is posted, so that no
    // panel under the menu hears a cancel; any other command ends the dialog with OK, then is
    // posted.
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

// The game menu of a battle (Escape): save, load (single player) or diplomacy (the others),
// options, sound, the mission's objectives, exit and return.
class CGameMenuDialog : public CMenuDialog {
public:
    enum ChildId {
        SaveId = 1,
        LoadId = 2,
        OptionsId = 3,
        SoundId = 4,
        MissionId = 5,
        ExitId = 6,
        DiplomacyId = 7,
        ReturnId = 8
    };
    static constexpr RECT WindowRect = {100, 60, 440, 400};
    static constexpr RECT FirstButton = {0, 0, 240, 40};
    // What the buttons follow: the session mode, whether a saved game exists, whether the
    // music player has a sound buffer.
    CGameMenuDialog(LONG id, const RECT& rect, const RECT& firstButton, int sessionMode,
                    bool savesExist, bool soundAvailable);
};

// The exit menu of a battle: go on (after a won mission in single player, which missionOver
// tells), end the game, quit, return. The network form is taller, with room for two notices
// over the buttons.
class CExitMenuDialog : public CMenuDialog {
public:
    enum ChildId { GoOnId = 1, EndGameId = 2, QuitId = 3, ReturnId = 4 };
    static constexpr RECT WindowRect = {100, 100, 440, 340};
    static constexpr RECT FirstButton = {0, 0, 300, 50};
    static constexpr RECT NoticeRect = {100, 68, 440, 372};
    static constexpr RECT NoticeFirstButton = {0, 0, 300, 114};
    CExitMenuDialog(LONG id, const RECT& rect, const RECT& firstButton, int sessionMode,
                    int missionOver);
};

// The exit menu outside a battle: end the game, quit, return.
class CExitConfirmDialog : public CMenuDialog {
public:
    enum ChildId { EndGameId = 1, QuitId = 2, ReturnId = 3 };
    static constexpr RECT WindowRect = {100, 100, 440, 340};
    static constexpr RECT FirstButton = {0, 0, 300, 70};
    CExitConfirmDialog(LONG id, const RECT& rect, const RECT& firstButton);
};

// The menu outside a battle (Escape in the town): save, load, sound, exit, return.
class CTownMenuDialog : public CMenuDialog {
public:
    enum ChildId { LoadId = 1, SaveId = 2, SoundId = 3, ExitId = 4, ReturnId = 5 };
    static constexpr RECT WindowRect = {100, 100, 440, 340};
    static constexpr RECT FirstButton = {0, 0, 240, 40};
    CTownMenuDialog(LONG id, const RECT& rect, const RECT& firstButton);
};
