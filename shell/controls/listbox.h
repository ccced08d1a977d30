// A list of text rows with one selected row, chosen with the keys (Up, Down, Page Up, Page Down)
// or the mouse, and an optional vertical scroll bar: a CSlider beside the list, among the same
// parent's children, found by its id at each change. The parent hears TN_CHANGED (the
// selection), TN_LISTBUTTONUP and TN_LISTDBLCLK; the list answers its scroll bar's requests.
#pragma once

#include <string>
#include <vector>

#include "shell/visualobject.h"

class CGameFont;
class CSlider;

class CGameListBox : public CVisualObject {
public:
    CGameListBox();
    // Rows are the font's height + 4; the bottom is trimmed to whole rows (+ 2). colour and
    // colour2 are kept for the kinds of list that draw with them.
    CGameListBox(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
                 const WORD* colour, const WORD* colour2, LONG scrollBarId,
                 const char* helpText = nullptr);
    CGameListBox(LONG id, const RECT& rect, const CGameFont* font, const WORD* colour,
                 const WORD* colour2, LONG scrollBarId, const char* helpText = nullptr);

    virtual BOOL IsValidRow(LONG n) const { return n >= 0 && n < GetCount(); }
    // One row's text at (x, y), clipped to the row.
    virtual void DrawRow(LONG n, LONG x, LONG y, const WORD* colour);
    // Selects row n (held to the last row; below 0: no selection), scrolls it into view, moves
    // the scroll bar and tells the parent.
    virtual void Select(LONG n);
    virtual LONG GetCount() const { return static_cast<LONG>(m_rows.size()); }
    // The selected row's mark: the row darkened.
    virtual void DrawSelectionMark(LONG x, LONG y, const RECT& screenRect);

    // Appends a row; the first row of a list without a selection becomes selected.
    void AddString(const char* text);
    // Removes a row; the selection stays on a row (none when the list becomes empty).
    void DeleteString(LONG n);
    // Row n, with n held to the rows there are; "" for an empty list.
    const char* GetText(LONG n) const;
    using CVisualObject::GetText;
    LONG GetCurSel() const { return m_selection; }
    // Sets the selection only: no redraw, no notice.
    void SetCurSel(LONG n) { m_selection = n; }
    // The visible row under a screen y.
    LONG RowAtY(LONG y) const;

    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();

    // The scroll bar's requests, after the children have had the message.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(WPARAM key) override;
    // The list takes the focus under the pointer; dragging with the button held selects.
    LRESULT OnMouseMove(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonDblClk(WPARAM wParam, LONG x, LONG y) override;
    void Draw() override;

    // The slot holds a pointer to a std::vector<std::string>: SaveState fills that array with the
    // rows, LoadState replaces the rows with its contents.
    void SaveState(BYTE* slot) override;
    UINT StateSize() override { return sizeof(std::vector<std::string>*); }
    void LoadState(const BYTE* slot) override;

    LONG Top() const { return m_top; }
    LONG VisibleRows() const { return m_visibleRows; }
    LONG LineHeight() const { return m_lineHeight; }
    LONG GlyphHeight() const { return m_glyphHeight; }
    LONG ScrollBarId() const { return m_scrollBarId; }
    const std::vector<std::string>& Rows() const { return m_rows; }

protected:
    // For the kinds of list with their own row height: the rectangle is kept as given.
    CGameListBox(LONG id, const RECT& rect, const CGameFont* font, const WORD* colour,
                 const WORD* colour2, LONG scrollBarId, const char* helpText, LONG lineHeight);

    // The scroll bar, when a sibling with scrollBarId is a slider.
    CSlider* ScrollBar() const;
    // The sunken frames of the visible rows.
    void DrawRowFrames(const RECT& screen) const;
    // The first visible row for a scroll to n: the last rows fill the box.
    LONG ClampTop(LONG n) const;
    // After a scroll of a text list: redraw, the scroll bar, TN_CHANGED with the top row.
    void Scrolled();
    // Keeps the selection and the top row on the rows there are.
    void ClampToRows();

    LONG m_glyphHeight = 0;
    LONG m_lineHeight = 1;
    std::vector<std::string> m_rows;
    const CGameFont* m_font = nullptr;
    const WORD* m_colour = nullptr;
    const WORD* m_colour2 = nullptr;
    LONG m_top = 0;
    LONG m_selection = -1;
    LONG m_visibleRows = 0;
    LONG m_scrollBarId = 0;
};
