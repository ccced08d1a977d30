/*
 * Keeps rows of text, a selected row (-1 for none) and the first row shown. Keys and the scroll
 * bar's messages end in Select, which limits the row, scrolls it into view, redraws, moves the
 * slider and tells the parent. A mouse press sets the selection directly, since the row under the
 * pointer is already in view. The slider is a sibling, found by its id when needed, and its
 * messages are recognised by that id in wParam.
 */
#include "shell/controls/listbox.h"

#include <algorithm>
#include <cstring>

#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "platform/winmsg.h"
#include "shell/controls/controlkit.h"
#include "shell/controls/slider.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr int kSelectionShade = 10;

LONG FontHeight(const CGameFont* font) {
    return font ? font->LineHeight() : 0;
}

} // namespace

CGameListBox::CGameListBox() {
    SetFlags(VoFocusable, TRUE);
}

CGameListBox::CGameListBox(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                           const CGameFont* font, const WORD* colour, const WORD* colour2,
                           LONG scrollBarId, const char* helpText)
    : CGameListBox(id, CRect(left, top, right, bottom), font, colour, colour2, scrollBarId,
                   helpText) {}

CGameListBox::CGameListBox(LONG id, const RECT& rect, const CGameFont* font, const WORD* colour,
                           const WORD* colour2, LONG scrollBarId, const char* helpText)
    : CGameListBox(id, rect, font, colour, colour2, scrollBarId, helpText, FontHeight(font) + 4) {
    // The box is cut to whole rows plus 2 pixels. A font 12 high gives lines of 16; a rectangle 76
    // high then holds 4 rows and becomes 66 high.
    m_rect.bottom = m_rect.top + m_visibleRows * m_lineHeight + 2;
}

CGameListBox::CGameListBox(LONG id, const RECT& rect, const CGameFont* font, const WORD* colour,
                           const WORD* colour2, LONG scrollBarId, const char* helpText,
                           LONG lineHeight)
    : CVisualObject(id, rect, helpText), m_glyphHeight(FontHeight(font)),
      m_lineHeight(std::max<LONG>(lineHeight, 1)), m_font(font), m_colour(colour),
      m_colour2(colour2), m_scrollBarId(scrollBarId) {
    // The line height is at least 1, so this cannot divide by zero.
    m_visibleRows = std::max<LONG>(m_rect.Height() / m_lineHeight, 0);
    SetFlags(VoFocusable, TRUE);
}

void CGameListBox::AddString(const char* text) {
    m_rows.emplace_back(text ? text : "");
    // The first row added becomes the selection, so a list filled this way starts with row 0
    // selected.
    if (m_selection == -1)
        m_selection = 0;
}

void CGameListBox::DeleteString(LONG n) {
    if (n < 0 || n >= static_cast<LONG>(m_rows.size()))
        return;
    m_rows.erase(m_rows.begin() + n);
    // The selection keeps its index, not its text. Deleting the last of three rows while it is
    // selected moves the selection to row 1.
    ClampToRows();
}

void CGameListBox::ClampToRows() {
    const LONG count = GetCount();
    // An empty list ends with selection -1 and top 0; the inner maximum below keeps clamp's upper
    // bound from falling under its lower one.
    m_selection = std::clamp<LONG>(m_selection, -1, count - 1);
    m_top = std::clamp<LONG>(m_top, 0, std::max<LONG>(count - 1, 0));
}

const char* CGameListBox::GetText(LONG n) const {
    if (m_rows.empty())
        return "";
    // The pointer leads into the row's own string and is good until the rows change.
    return m_rows[size_t(std::clamp<LONG>(n, 0, static_cast<LONG>(m_rows.size()) - 1))].c_str();
}

LONG CGameListBox::RowAtY(LONG y) const {
    // Counts from the first row shown, so callers add m_top. With lines of 16, a point 40 below
    // the top gives 39 / 16 = 2.
    return (y - ScreenRect().top - 1) / m_lineHeight;
}

CSlider* CGameListBox::ScrollBar() const {
    CVisualObject* parent = Parent();
    if (!parent || m_scrollBarId <= 0)
        return nullptr;
    // A sibling with the id that is not a slider is left alone.
    return dynamic_cast<CSlider*>(parent->FindChild(m_scrollBarId));
}

void CGameListBox::Select(LONG n) {
    const LONG count = GetCount();
    // A row past the end becomes the last one, and a negative row or an empty list gives -1. The
    // view then moves no further than needed: with 5 rows visible from 0, selecting 7 makes the
    // top 3.
    n = std::max<LONG>(std::min(n, count - 1), -1);
    if (n < 0)
        m_top = 0;
    else if (n < m_top)
        m_top = n;
    else if (n >= m_top + m_visibleRows)
        m_top = n - m_visibleRows + 1;
    m_selection = n;
    Redraw();
    if (CSlider* bar = ScrollBar())
        bar->SetPos(m_selection, count);
    NotifyParent(this, TN_CHANGED, m_selection);
}

LONG CGameListBox::ClampTop(LONG n) const {
    // The highest top that still fills the view. With 10 rows and 4 visible it is 6, so 8 becomes
    // 6; with fewer rows than fit, the top is 0.
    const LONG last = GetCount() - m_visibleRows;
    LONG t = std::max<LONG>(n, 0);
    if (t >= last)
        t = std::max<LONG>(last, 0);
    return t;
}

void CGameListBox::Scrolled() {
    Redraw();
    if (CSlider* bar = ScrollBar())
        bar->SetPos(m_top, GetCount() - m_visibleRows + 1);
    NotifyParent(this, TN_CHANGED, m_top);
}

void CGameListBox::LineUp() {
    if (m_selection > 0)
        Select(m_selection - 1);
}

void CGameListBox::LineDown() {
    // Select stops this at the last row, and from -1 it goes to row 0.
    Select(m_selection + 1);
}

void CGameListBox::PageUp() {
    // The first press goes to the top row shown, the next one a page back. With 5 visible from 10
    // and row 12 selected, the selection goes to 10, then to 5.
    if (m_selection != m_top)
        Select(m_top);
    else
        Select(m_top - m_visibleRows);
}

void CGameListBox::PageDown() {
    // The mirror of PageUp. In a long list with 5 visible from 10, the selection goes to 14, then
    // to 19, which makes the top 15.
    const LONG last = m_top + m_visibleRows - 1;
    if (m_selection != last)
        Select(last);
    else
        Select(m_top + 2 * m_visibleRows - 1);
}

LRESULT CGameListBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base class goes first, and a result other than 0 ends the handling here.
    if (const LRESULT result = CVisualObject::HandleMessage(message, wParam, lParam))
        return result;
    if (m_scrollBarId <= 0 || static_cast<LONG>(wParam) != m_scrollBarId)
        return 0;
    switch (message) {
    case TN_SCROLLTO:
        // The slider's position is taken as a row to select, not as a top row.
        Select(static_cast<LONG>(lParam));
        return 1;
    case TN_LINEUP:
        LineUp();
        return 1;
    case TN_LINEDOWN:
        LineDown();
        return 1;
    case TN_PAGEUP:
        PageUp();
        return 1;
    case TN_PAGEDOWN:
        PageDown();
        return 1;
    default:
        return 0;
    }
}

LRESULT CGameListBox::OnKeyDown(WPARAM key) {
    if (!TestFlags(VoFocus))
        return 0;
    switch (key) {
    case VK_PRIOR:
        PageUp();
        break;
    case VK_NEXT:
        PageDown();
        break;
    case VK_UP:
        LineUp();
        break;
    case VK_DOWN:
        LineDown();
        break;
    default:
        return 0;
    }
    // This comes in addition to the notice from Select, and also when Up on row 0 changed nothing.
    NotifyParent(this, TN_CHANGED, m_selection);
    return 1;
}

LRESULT CGameListBox::OnMouseMove(WPARAM wParam, LONG x, LONG y) {
    CVisualObject* parent = Parent();
    if (!parent)
        return 0;
    if (!TestFlags(VoFocus))
        parent->SetFocusChild(this, TRUE);
    // Dragging with the button down selects as a press does, so the highlight follows the pointer.
    if (wParam & MK_LBUTTON)
        OnLButtonDown(wParam, x, y);
    return 0;
}

LRESULT CGameListBox::OnLButtonDown(WPARAM, LONG, LONG y) {
    if (!Parent())
        return 0;
    const LONG count = GetCount();
    // With the top at 3, a press on the third visible row (row 2) selects 5. In an empty list both
    // branches below give -1.
    const LONG row = RowAtY(y);
    // Below the last row: the last row. The strip under the last visible row: the first row.
    if (row < m_visibleRows)
        m_selection = std::min(m_top + row, count - 1);
    else
        m_selection = std::min<LONG>(0, count - 1);
    Redraw();
    if (CSlider* bar = ScrollBar())
        bar->SetPos(m_selection, count);
    NotifyParent(this, TN_CHANGED, m_selection);
    return 1;
}

LRESULT CGameListBox::OnLButtonUp(WPARAM, LONG, LONG) {
    if (!Parent())
        return 0;
    // A combo box takes this notice as the choice of the row.
    NotifyParent(this, TN_LISTBUTTONUP, m_selection);
    return 1;
}

LRESULT CGameListBox::OnLButtonDblClk(WPARAM, LONG, LONG) {
    if (!Parent())
        return 0;
    NotifyParent(this, TN_LISTDBLCLK, m_selection);
    return 1;
}

void CGameListBox::DrawRowFrames(const RECT& s) const {
    const WORD dark = PixelFormat.MakePixel(8, 8, 8);
    const WORD light = PixelFormat.MakePixel(94, 115, 101);
    // Two pixels less than the line, so neighbouring frames stay apart: with lines of 20 the first
    // frame ends at 18 and the next starts at 20.
    const LONG h = m_lineHeight - 2;
    LONG y = s.top + 2;
    for (LONG i = 0; i < m_visibleRows; ++i, y += m_lineHeight) {
        DrawLine(s.left + 1, y - 2, s.right - 5, y - 2, dark);
        DrawLine(s.left, y - 1, s.left, y - 3 + h, dark);
        DrawLine(s.left + 1, y - 2 + h, s.right - 5, y - 2 + h, light);
        DrawLine(s.right - 4, y - 1, s.right - 4, y - 3 + h, light);
    }
}

void CGameListBox::Draw() {
    const CControlDrawing drawing(this);
    if (!drawing)
        return;
    const CRect& s = drawing.Screen();
    DrawRowFrames(s);
    LONG y = s.top + 2;
    // This can run past the last row when the list is short; the frames are drawn there all the
    // same, and DrawRow checks the index before using it.
    for (LONG i = m_top; i < m_top + m_visibleRows; ++i, y += m_lineHeight) {
        if (i == m_selection) {
            DrawSelectionMark(s.left, y, s);
            DrawRow(i, s.left + 4, y - 2, TestFlags(VoFocus) ? TextRampGold : TextRampWhite);
        } else {
            DrawRow(i, s.left + 4, y - 2, TextRampLightGrey);
        }
    }
}

void CGameListBox::DrawRow(LONG n, LONG x, LONG y, const WORD* colour) {
    if (!IsValidRow(n) || !m_font)
        return;
    RECT saved;
    GetClipRect(&saved);
    CRect row;
    // The row's clip is cut with the one in force, so long text stays left of the frame's edge and
    // nothing is drawn outside the earlier clip. When they do not meet, the clip has not been
    // changed and needs no restoring.
    if (row.IntersectRect(CRect(x, y, ScreenRect().right - 6, y + m_glyphHeight + 2), saved)) {
        SetClipRect(&row);
        m_font->DrawTextShadow(x, y, m_rows[size_t(n)].c_str(), 0, colour, 1);
        SetClipRect(&saved);
    }
}

void CGameListBox::DrawSelectionMark(LONG x, LONG y, const RECT& screenRect) {
    ShadeRect(x, y - 1, screenRect.right - 4, y + m_lineHeight - 3, kSelectionShade);
}

void CGameListBox::SaveState(BYTE* slot) {
    std::vector<std::string>* array = nullptr;
    // The slot holds a pointer to the caller's vector, which receives a copy of the rows; the
    // selection is not saved.
    std::memcpy(&array, slot, sizeof array);
    if (array)
        *array = m_rows;
}

void CGameListBox::LoadState(const BYTE* slot) {
    const std::vector<std::string>* array = nullptr;
    std::memcpy(&array, slot, sizeof array);
    if (!array)
        return;
    m_rows = *array;
    // The new rows may be fewer, so the selection and the top are limited again. Unlike AddString,
    // this leaves a selection of -1 as it is.
    ClampToRows();
}
