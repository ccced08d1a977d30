// A one-line text input: a sunken box with a blinking caret, a selection made with Shift and the
// arrow keys or by dragging, and characters refused when they would not fit. Every key it sees
// and every character it takes tells the parent TN_CHANGED (lParam 0).
#pragma once

#include <string>

#include "shell/visualobject.h"

class CGameFont;

class CEditField : public CVisualObject {
public:
    CEditField();
    CEditField(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
               const WORD* colour, const char* helpText = nullptr);
    CEditField(LONG id, const RECT& rect, const CGameFont* font, const WORD* colour,
               const char* helpText = nullptr);

    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnChar(WPARAM character) override;
    LRESULT OnMouseMove(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM wParam, LONG x, LONG y) override;
    // The idle pass blinks the caret (every 500 ms); every control still sees the message.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Draw() override;

    // The buffer every caller of SaveState gives, in bytes.
    static constexpr size_t StateBufferSize = 100;
    // The slot holds a pointer to a zero-terminated string: SaveState copies the text into that
    // buffer of StateBufferSize bytes (a longer text is cut, the zero always written), LoadState
    // takes the text from it (no redraw).
    void SaveState(BYTE* slot) override;
    UINT StateSize() override { return sizeof(char*); }
    void LoadState(const BYTE* slot) override;

    // The character index under a screen x.
    LONG CaretFromX(LONG x) const;

    const std::string& Contents() const { return m_value; }
    // Replaces the text; the caret and the selection are kept inside it. No redraw.
    void SetContents(const char* text);
    LONG SelStart() const { return m_selStart; }
    LONG SelEnd() const { return m_selEnd; }
    LONG Caret() const { return m_caret; }
    BOOL CaretShown() const { return m_caretShown; }
    const CGameFont* Font() const { return m_font; }
    const WORD* Colour() const { return m_colour; }

protected:
    // The sunken frame inside a screen rectangle (right and bottom exclusive).
    static void DrawSunkenFrame(const RECT& screen);
    bool HasSelection() const { return m_selEnd > m_selStart; }

    std::string m_value;
    const CGameFont* m_font = nullptr;
    const WORD* m_colour = nullptr;

private:
    bool Usable() const { return Parent() && TestFlags(VoEnabled); }
    void ResetCaret();
    void DeleteSelection();
    void InsertCharacter(char c);
    // Keeps the caret and both ends of the selection inside the text.
    void ClampToText();
    LONG WidthOf(size_t count) const;

    LONG m_selStart = 0;
    LONG m_selEnd = 0;
    LONG m_caret = 0;
    BOOL m_caretShown = TRUE;
    DWORD m_caretTime = 0;
};
