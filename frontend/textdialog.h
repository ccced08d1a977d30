// The game's small text dialogs: an optional header, an optional label, a body the kind of
// dialog builds, and a row of one to three buttons from six fixed sets. Its height follows the
// body. CMessageDialog is the game's message box (a wrapped text that scrolls when it does not
// fit); CMissionDialog shows the mission's objectives; CCutsceneDialog lists the cut-scenes
// reached so far for replay.
#pragma once

#include <string>
#include <vector>

#include "shell/panel.h"

class CGameListBox;

class CTextDialog : public CDialogBase {
public:
    // The button ids, from the left.
    enum ButtonId { FirstButtonId = 4, SecondButtonId = 5, ThirdButtonId = 6 };
    // The body's id.
    static constexpr LONG BodyId = 2;

    // buttonSet 0..5: 0 OK; 1 OK, cancel; 2 the three choices 1097..1099; 3 yes (1095), no
    // (1096), cancel; 4 yes, no; 5 the second choice (1098), cancel. A null or empty label or
    // header is not shown.
    CTextDialog(LONG id, const RECT& rect, const char* label, int buttonSet, const char* header);

    // The header, label, body and buttons, built once; the dialog's height then follows the
    // body and it is centred again.
    void CreateChildren() override;
    // A button's command (1093 .. 1099) ends an active dialog with that result, which stays: a
    // command or Escape that comes after the end changes nothing.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int ButtonSet() const { return m_buttonSet; }
    const std::string& Header() const { return m_header; }
    const std::string& Label() const { return m_label; }

protected:
    // Builds the body control in the rectangle; the dialog adds it.
    virtual CVisualObject* CreateBody(const RECT& rect) = 0;
    // Called once, with the command that ended the dialog.
    virtual void OnCommand(UINT) {}

private:
    std::string m_header;
    std::string m_label;
    int m_buttonSet = 0;
    bool m_built = false;
};

class CMessageDialog : public CTextDialog {
public:
    CMessageDialog(LONG id, const RECT& rect, const char* text, const char* label, int buttonSet);

    const std::string& Text() const { return m_text; }

protected:
    // A text box with the text; a scroll bar beside it when the lines don't fit.
    CVisualObject* CreateBody(const RECT& rect) override;

private:
    std::string m_text;
};

// The mission's objectives, under the label "Mission" (dialog text 68), with OK.
class CMissionDialog : public CMessageDialog {
public:
    CMissionDialog(LONG id, const RECT& rect, const char* text);
};

// The cut-scenes reached so far (one row each, under the header "Cut-scenes", dialog text 153)
// with OK and cancel; the selection starts on the one played last.
class CCutsceneDialog : public CTextDialog {
public:
    // The list's id and its scroll bar's.
    static constexpr LONG ListId = BodyId;
    static constexpr LONG ScrollBarId = 667;

    CCutsceneDialog(LONG id, const RECT& rect, std::vector<std::string> rows, LONG selection);

    // The rows of cut-scenes 0 to highest, held to the rows the table has (none for an empty
    // or missing table).
    static std::vector<std::string> ReachedRows(int highest);

    // The list and its scroll bar, then the selection scrolled into view.
    void CreateChildren() override;
    // The selected row, or -1.
    LONG Selection() const;
    const std::vector<std::string>& Rows() const { return m_rows; }

protected:
    CVisualObject* CreateBody(const RECT& rect) override;

private:
    std::vector<std::string> m_rows;
    LONG m_selection;
    CGameListBox* m_list = nullptr;
};

// Dialog text n: line n of main\text\dialogs.txt ("" when the table or the line is missing).
const char* DialogText(int n);
