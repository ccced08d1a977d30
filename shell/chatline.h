// The chat line: a transparent panel that the battle view shows at its bottom edge while the
// player types, holding one input line of up to three rows drawn bottom-up. A first row that
// begins with "name:" addresses the player of that name (case-sensitive) and shows the name in
// the player's colour. Enter sends (the panel ends with OK), Escape cancels, Up recalls the
// last text sent.
#pragma once

#include <string>
#include <vector>

#include "shell/panel.h"

class CGameFont;

class CInputLine : public CVisualObject {
public:
    // Focusable; no target; the caret shown.
    CInputLine(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
               const WORD* colours, const char* text = nullptr);

    // The finished rows bottom-up above the row being typed (with the caret "_" while it is
    // on); the first row's addressee in the player's colour.
    void Draw() override;
    // Appends the finished rows, in order, to the std::string the slot points at.
    void SaveState(BYTE* slot) override;
    UINT StateSize() override { return 4; }
    // The row being typed becomes the zero-terminated text at the slot.
    void LoadState(const BYTE* slot) override;
    // The draw message blinks the caret every 500 ms.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Backspace and Tab are taken; Enter finishes the row and is left to the parent.
    LRESULT OnKeyDown(WPARAM key) override;
    // Codes from 32 on are typed; a full row wraps (at most two finished rows).
    LRESULT OnChar(WPARAM character) override;

    // No target, no rows, nothing typed; the history stays.
    void Reset();
    // The player-list entry whose name the first row begins with (before a ":", blanks
    // around it ignored), or -1; also kept as the target.
    int UpdateTarget();

    int Target() const { return m_target; }
    const std::vector<std::string>& Rows() const { return m_rows; }
    const std::vector<std::string>& History() const { return m_history; }
    const std::string& Current() const { return m_current; }
    bool CaretOn() const { return m_caretOn; }
    DWORD CaretTime() const { return m_caretTime; }
    void SetCaretTime(DWORD time) { m_caretTime = time; }

private:
    friend class CConsoleWindow;

    LRESULT Insert(char c);
    // The first-row rule: the addressee's name in the player's colour, the rest in colours.
    void DrawFirstRow(LONG x, LONG y, const std::string& row);
    // The target of a first row; the name's colour ramp through nameColours.
    int TargetOf(const std::string& row, const WORD** nameColours) const;

    std::vector<std::string> m_history;
    std::vector<std::string> m_rows;
    std::string m_current;
    const CGameFont* m_font = nullptr;
    const WORD* m_colours = nullptr;
    int m_target = -1;
    DWORD m_caretTime = 0;
    bool m_caretOn = true;
};

class CConsoleWindow : public CPanel {
public:
    // Each form builds its input line (CreateChildren); no background.
    CConsoleWindow();
    CConsoleWindow(LONG id, const RECT& rect);
    CConsoleWindow(LONG id, LONG left, LONG top, LONG right, LONG bottom);

    // The panel's drawing, only while open.
    void Draw() override;
    // Nothing: the window is transparent over the battle view.
    void DrawBackground(const RECT&) override {}
    // After the input line: Enter keeps the rows as the history and ends with OK, Escape
    // cancels, Up recalls the history.
    LRESULT OnKeyDown(WPARAM key) override;
    // The input line, three rows of Font1 high; the window's height follows it.
    void CreateChildren() override;
    void Activate() override;
    void Deactivate(UINT result) override;

    // At the bottom of its parent (the battle view), above the bottom panels that are shown.
    void UpdateLayout();
    // The finished rows joined: the text sent.
    std::string ChatText();

    CInputLine* InputLine = nullptr;
    BOOL Open = FALSE;
};
