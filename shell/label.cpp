/*
 * Draws a caption over its parent's background, which is repainted first so that an earlier text
 * or colour does not show through. Without a parent nothing is drawn.
 */
#include "shell/label.h"

#include "foundation/graphics/display.h"
#include "foundation/text/font.h"

CLabel::CLabel() = default;

CLabel::CLabel(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* caption,
               const CGameFont* font, const WORD* colour, DWORD align)
    : CLabel(id, CRect(left, top, right, bottom), caption, font, colour, align) {}

CLabel::CLabel(LONG id, const RECT& rect, const char* caption, const CGameFont* font,
               const WORD* colour, DWORD align)
    : CVisualObject(id, rect), m_caption(caption ? caption : ""), m_font(font), m_colour(colour),
      m_align(align) {}

void CLabel::Draw() {
    CVisualObject* parent = Parent();
    if (!parent)
        return;
    const CRect screen = ScreenRect();
    LockBackBuffer();
    parent->DrawBackground(screen);
    LONG x = screen.left;
    // Picks the anchor point, and the font gets the same flags with it: a centred label from 100
    // to 300 passes x = 200. Right wins over centre, as bottom does below.
    if (m_align & TextRight)
        x = screen.right;
    else if (m_align & TextCentre)
        x = screen.left + screen.Width() / 2;
    LONG y = screen.top;
    if (m_align & TextBottom)
        y = screen.bottom;
    else if (m_align & TextVCentre)
        y = screen.top + screen.Height() / 2;
    if (m_font)
        m_font->DrawTextShadow(x, y, m_caption.c_str(), m_align, m_colour, 1);
    UnlockBackBuffer();
}

void CLabel::SetHighlight(BOOL on) {
    // Switching off sets light grey, not the colour given to the constructor.
    m_colour = on ? TextRampGold : TextRampLightGrey;
    Redraw();
}
