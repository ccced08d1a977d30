/*
 * Shows a text as wrapped rows in a list whose selection merely follows the top row. The
 * constructor wraps the text to the full width; Layout, once the box has a parent, either shrinks
 * the box to its text or narrows it, wraps again and adds a scroll bar. ScrollTo moves the top
 * row, and Draw hands the visible rows to the font in one call.
 */
#include "shell/controls/textbox.h"

#include <algorithm>

#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "platform/winmsg.h"
#include "shell/controls/controlkit.h"
#include "shell/controls/slider.h"

namespace {

// The scroll bar's width, and the room the box gives up for it.
constexpr LONG kBarWidth = 24;
constexpr LONG kBarRoom = 26;
// The first id tried for a text box's scroll bar.
constexpr LONG kFirstBarId = 57123;

LONG TextLineHeight(const CGameFont* font, LONG lineHeight) {
    // Without a font or a given height this is still 2, so the divisions by the line height have a
    // divisor.
    return lineHeight ? lineHeight : (font ? font->LineHeight() : 0) + 2;
}

} // namespace

CTextBox::CTextBox(LONG id, const RECT& rect, const char* text, const CGameFont* font,
                   const WORD* colour, LONG lineHeight)
    : CTextBox(id, rect, text, font, colour, lineHeight, false) {}

CTextBox::CTextBox(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* text,
                   const CGameFont* font, const WORD* colour, LONG lineHeight)
    : CTextBox(id, CRect(left, top, right, bottom), text, font, colour, lineHeight, true) {}

CTextBox::CTextBox(LONG id, const RECT& rect, const char* text, const CGameFont* font,
                   const WORD* colour, LONG lineHeight, bool limitToText)
    : CGameListBox(id, rect, font, colour, colour, 0, nullptr, TextLineHeight(font, lineHeight)),
      m_fullText(text ? text : "") {
    m_rows = Wrap(m_fullText);
    if (limitToText)
        m_visibleRows = std::min(m_visibleRows, GetCount());
    m_selection = 0;
}

std::vector<std::string> CTextBox::Wrap(const std::string& text) const {
    if (m_font)
        return m_font->WrapText(m_rect, text);
    return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
}

void CTextBox::SetText(const char* text) {
    m_rows = Wrap(text ? text : "");
    m_visibleRows = std::min(m_rect.Height() / m_lineHeight, GetCount());
    // ClampTop comes last, since it depends on the new rows and on how many are visible.
    m_top = m_selection = ClampTop(m_top);
}

void CTextBox::Layout() {
    CVisualObject* parent = Parent();
    if (!parent)
        return;
    if (ScrollBar()) {
        m_visibleRows = m_rect.Height() / m_lineHeight;
        return;
    }
    // All rows count as visible for the measurement. Ten rows of 16 shrink a box of 200 to 160;
    // twenty need 320, so a bar is added and 12 rows stay visible.
    m_visibleRows = GetCount();
    if (m_lineHeight * m_visibleRows <= m_rect.Height()) {
        m_rect.bottom = m_rect.top + m_lineHeight * m_visibleRows;
        return;
    }
    m_rect.right -= kBarRoom;
    // The wrap uses m_rect, so the box must be narrowed first.
    m_rows = Wrap(m_fullText);
    // An id of its own among its siblings.
    m_scrollBarId = FreeChildId(parent, kFirstBarId);
    parent->AddChild(new CSlider(m_scrollBarId, m_rect.right, m_rect.top, m_rect.right + kBarWidth,
                                 m_rect.bottom));
    m_visibleRows = m_rect.Height() / m_lineHeight;
}

void CTextBox::ScrollTo(LONG n) {
    m_top = m_selection = ClampTop(n);
    Scrolled();
}

LRESULT CTextBox::OnMouseRepeat(WPARAM wParam, LONG, LONG y) {
    if ((wParam & MK_LBUTTON) && ScrollBar()) {
        const CRect s = ScreenRect();
        // Holding the button scrolls down from the lower half of the box and up from the upper
        // half, the exact middle included.
        if ((s.top + s.bottom) / 2 < y)
            LineDown();
        else
            LineUp();
    }
    return 1;
}

void CTextBox::Draw() {
    const CControlDrawing drawing(this);
    if (drawing && m_font)
        m_font->DrawLinesInRectShadow(drawing.Screen(), m_top, m_top + m_visibleRows, m_rows,
                                      m_colour, m_lineHeight);
}
