// A read-only text wrapped to the box's width that scrolls line by line; its rows are the wrapped
// lines and its selection is always its top line. Layout, called once the box is attached,
// shrinks a box to a text that fits, or makes it 26 pixels narrower and puts a scroll bar beside
// it. The parent hears TN_CHANGED with the top line.
#pragma once

#include <string>

#include "shell/controls/listbox.h"

class CTextBox : public CGameListBox {
public:
    // lineHeight 0: the font's height + 2. The second form also shows no more lines than the
    // text has.
    CTextBox(LONG id, const RECT& rect, const char* text, const CGameFont* font, const WORD* colour,
             LONG lineHeight);
    CTextBox(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* text,
             const CGameFont* font, const WORD* colour, LONG lineHeight);

    // The box's text (not the help text): rewrapped, shown from a top line that still fits; the
    // box is not laid out again.
    void SetText(const char* text) override;
    // A scroll bar when the text does not fit; the box shrinks to a text that does.
    void Layout();
    // Shows lines from n on, held so that the last lines fill the box.
    void ScrollTo(LONG n);
    void Select(LONG n) override { ScrollTo(n); }

    // Holding the button on the lower half scrolls down a line per hold-repeat, on the upper
    // half up.
    LRESULT OnMouseRepeat(WPARAM wParam, LONG x, LONG y) override;
    // Clicking does not select.
    LRESULT OnMouseMove(WPARAM, LONG, LONG) override { return 0; }
    LRESULT OnLButtonDown(WPARAM, LONG, LONG) override { return 0; }
    void Draw() override;

    const std::string& FullText() const { return m_fullText; }

private:
    CTextBox(LONG id, const RECT& rect, const char* text, const CGameFont* font, const WORD* colour,
             LONG lineHeight, bool limitToText);
    std::vector<std::string> Wrap(const std::string& text) const;

    std::string m_fullText;
};
