/*
 * Edits one line of text held in m_value, with a caret and a selection given as character indexes.
 * Keys, characters and the mouse change these three together, and ClampToText brings the indexes
 * back inside the text after a change that could leave them outside. The caret sits at one end of
 * a selection and the other end is the anchor, which is worked out from the caret's place rather
 * than stored. Idle passes blink the caret, and input restarts its timer.
 */
#include "shell/controls/editfield.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/controls/controlkit.h"
#include "shell/passdue.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

// The caret changes phase after this long without input.
constexpr DWORD kBlinkMs = 500;
// Text starts this far inside the box; a character is refused unless the text stays this much
// narrower than the box.
constexpr LONG kTextInset = 4;
constexpr LONG kFitMargin = 8;
constexpr int kSelectionShade = 12;

} // namespace

CEditField::CEditField() {
    SetFlags(VoFocusable, TRUE);
}

CEditField::CEditField(LONG id, LONG left, LONG top, LONG right, LONG bottom, const CGameFont* font,
                       const WORD* colour, const char* helpText)
    : CEditField(id, CRect(left, top, right, bottom), font, colour, helpText) {}

CEditField::CEditField(LONG id, const RECT& rect, const CGameFont* font, const WORD* colour,
                       const char* helpText)
    : CVisualObject(id, rect, helpText), m_font(font), m_colour(colour) {
    SetFlags(VoFocusable, TRUE);
}

void CEditField::SetContents(const char* text) {
    // Null counts as an empty text. A caret at 8 moves to 3 when the new text has three
    // characters.
    m_value = text ? text : "";
    ClampToText();
}

void CEditField::SaveState(BYTE* slot) {
    char* buffer = nullptr;
    std::memcpy(&buffer, slot, sizeof buffer);
    if (!buffer)
        return;
    // The callers' buffers are of one size: the text is cut to fit, never written past it.
    const size_t length = std::min(m_value.size(), StateBufferSize - 1);
    // A text of 150 characters gives 99 bytes here and the zero at index 99.
    std::memcpy(buffer, m_value.data(), length);
    buffer[length] = '\0';
}

void CEditField::LoadState(const BYTE* slot) {
    const char* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    if (text)
        SetContents(text);
}

LONG CEditField::WidthOf(size_t count) const {
    // Without a font all widths are 0, and InsertCharacter then refuses nothing.
    if (!m_font)
        return 0;
    return m_font->GetTextWidth(std::string_view(m_value).substr(0, count));
}

void CEditField::ResetCaret() {
    m_caretTime = timeGetTime();
    m_caretShown = TRUE;
}

void CEditField::ClampToText() {
    const LONG length = static_cast<LONG>(m_value.size());
    // The start is limited before the end because it is the end's lower bound; this keeps
    // m_selStart <= m_selEnd <= length. For a text of 5, a selection 7 to 9 becomes 5 to 5.
    m_caret = std::clamp<LONG>(m_caret, 0, length);
    m_selStart = std::clamp<LONG>(m_selStart, 0, length);
    m_selEnd = std::clamp<LONG>(m_selEnd, m_selStart, length);
}

void CEditField::DeleteSelection() {
    m_value.erase(size_t(m_selStart), size_t(m_selEnd - m_selStart));
    m_selEnd = m_selStart;
    m_caret = m_selStart;
}

void CEditField::InsertCharacter(char c) {
    if (HasSelection())
        DeleteSelection();
    // The new text is built and measured as a copy, so a refusal leaves m_value as it was. In a
    // box 100 wide the text may measure 91 at most.
    std::string next = m_value;
    next.insert(size_t(m_caret), 1, ToCodePage866(c));
    // A character that would not fit is dropped without a sound.
    if (!m_font || m_font->GetTextWidth(next) + kFitMargin < m_rect.Width()) {
        m_value = std::move(next);
        ++m_caret;
    }
    ResetCaret();
}

LRESULT CEditField::OnKeyDown(WPARAM key) {
    if (!TestFlags(VoFocus) || !Usable())
        return 0;
    m_caretTime = timeGetTime();
    const LONG length = static_cast<LONG>(m_value.size());
    const bool shift = ShiftDown != 0;
    // Stays 0 when the caret is already at the edge the key moves towards, so the caller can offer
    // the key elsewhere.
    LRESULT result = 0;
    switch (key) {
    case VK_BACK:
        // A selection is ignored: one character before the caret goes.
        if (m_caret > 0) {
            --m_caret;
            m_value.erase(size_t(m_caret), 1);
            result = 1;
        }
        break;
    case VK_DELETE:
        if (HasSelection())
            DeleteSelection();
        else if (m_caret < length)
            m_value.erase(size_t(m_caret), 1);
        result = 1;
        break;
    case VK_HOME:
        if (m_caret > 0) {
            if (!shift) {
                m_selEnd = m_selStart;
            } else {
                // The anchor becomes the new end. With 2 to 4 selected and the caret at 4, the
                // anchor is 2 and Shift+Home selects 0 to 2; with the caret at 2, the end stays 4.
                if (!HasSelection())
                    m_selEnd = m_caret;
                else if (m_selStart < m_caret)
                    m_selEnd = m_selStart;
                m_selStart = 0;
            }
            m_caret = 0;
            result = 1;
        }
        break;
    case VK_END:
        if (m_caret < length) {
            if (!shift) {
                m_selEnd = m_selStart;
            } else {
                // The mirror of Home. In a text of 6 with 2 to 4 selected and the caret at 2, the
                // anchor is 4 and Shift+End selects 4 to 6.
                if (!HasSelection())
                    m_selStart = m_caret;
                else if (m_caret < m_selEnd)
                    m_selStart = m_selEnd;
                m_selEnd = length;
            }
            m_caret = length;
            result = 1;
        }
        break;
    case VK_LEFT:
        if (m_caret > 0) {
            // The caret moves first, so the tests below compare its new place. With 2 to 4
            // selected, a caret coming from 2 is now 1 and the start follows to 1; one coming from
            // 4 is now 3 and the end shrinks to 3.
            --m_caret;
            if (!shift) {
                m_selEnd = m_selStart;
            } else if (!HasSelection()) {
                m_selStart = m_caret;
                m_selEnd = m_caret + 1;
            } else if (m_caret + 1 == m_selStart) {
                --m_selStart;
            } else {
                --m_selEnd;
            }
            result = 1;
        }
        break;
    case VK_RIGHT:
        if (m_caret < length) {
            // As for Left, the caret has moved before the tests. With 2 to 4 selected, a caret
            // coming from 4 extends the end to 5, and one coming from 2 shrinks the start to 3.
            ++m_caret;
            if (!shift) {
                m_selEnd = m_selStart;
            } else if (!HasSelection()) {
                m_selStart = m_caret - 1;
                m_selEnd = m_caret;
            } else if (m_caret - 1 == m_selEnd) {
                ++m_selEnd;
            } else {
                ++m_selStart;
            }
            result = 1;
        }
        break;
    default:
        // Enter, Tab and the rest go on to the buttons and the panel.
        break;
    }
    // Backspace and Delete shorten the text without adjusting a selection that may reach past its
    // new end.
    ClampToText();
    if (result) {
        ResetCaret();
        Redraw();
    }
    NotifyParent(this, TN_CHANGED, 0);
    return result;
}

LRESULT CEditField::OnChar(WPARAM character) {
    // Kept as an unsigned byte because isalnum is undefined for negative values, which a signed
    // char would give above 127.
    const BYTE c = static_cast<BYTE>(character & 0xFF);
    // Typing a letter or digit goes to the first enabled field that sees it.
    if (std::isalnum(c) && !TestFlags(VoFocus) && Usable())
        Parent()->SetFocusChild(this, TRUE);
    if (!TestFlags(VoFocus) || !Usable())
        return 0;
    m_caretTime = timeGetTime();
    // Control characters such as Backspace also arrive here, after OnKeyDown has dealt with the
    // key, and must not become text.
    if (c >= 32)
        InsertCharacter(static_cast<char>(c));
    Redraw();
    NotifyParent(this, TN_CHANGED, 0);
    return 1;
}

LONG CEditField::CaretFromX(LONG x) const {
    const LONG left = ScreenRect().left;
    const LONG length = static_cast<LONG>(m_value.size());
    LONG i = 0;
    // Passes the characters whose right edge lies left of x, so a click on a character puts the
    // caret before it. With the box at 100 and characters 10 wide, x = 118 passes the edge at 114
    // but not the one at 124 and gives 1.
    while (i < length && left + WidthOf(size_t(i) + 1) + kTextInset < x)
        ++i;
    return i;
}

LRESULT CEditField::OnLButtonDown(WPARAM, LONG x, LONG) {
    if (!Usable())
        return 0;
    m_caretTime = timeGetTime();
    m_caret = CaretFromX(x);
    // The empty selection left here is the anchor for a drag that follows.
    m_selStart = m_selEnd = m_caret;
    Redraw();
    return 1;
}

LRESULT CEditField::OnMouseMove(WPARAM wParam, LONG x, LONG) {
    if (!Usable())
        return 0;
    if (!TestFlags(VoFocus))
        Parent()->SetFocusChild(this, TRUE);
    m_caretTime = timeGetTime();
    if (wParam & MK_LBUTTON) {
        // The end of the selection away from the caret stays put while the caret follows the
        // pointer, also when the pointer crosses it.
        const LONG next = CaretFromX(x);
        // A press at 5 dragged to 8 selects 5 to 8 with the caret at 8. Dragged on to 2, the caret
        // is not at the start, so 5 is still the anchor and the selection becomes 2 to 5.
        const LONG anchor = !HasSelection()         ? m_caret
                            : m_caret == m_selStart ? m_selEnd
                                                    : m_selStart;
        m_selStart = std::min(anchor, next);
        m_selEnd = std::max(anchor, next);
        m_caret = next;
        ClampToText();
        ResetCaret();
        Redraw();
    }
    return 0;
}

LRESULT CEditField::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_IDLEPASS) {
        const DWORD now = timeGetTime();
        // Unsigned subtraction keeps the interval right when the millisecond clock wraps to 0.
        if (now - m_caretTime > kBlinkMs) {
            m_caretTime = now;
            m_caretShown = !m_caretShown;
            if (TestFlags(VoEnabled))
                Redraw();
        }
        // The test above needs more than 500 ms, so the pass is asked for at 501, the first moment
        // it can succeed.
        if (TestFlags(VoEnabled))
            WantPassBy(m_caretTime + kBlinkMs + 1);
    }
    return CVisualObject::HandleMessage(message, wParam, lParam);
}

void CEditField::DrawSunkenFrame(const RECT& screen) {
    // Right and bottom are exclusive, so the last pixel inside is one less.
    const LONG l = screen.left, t = screen.top, r = screen.right - 1, b = screen.bottom - 1;
    const WORD dark = PixelFormat.MakePixel(8, 8, 8);
    const WORD light = PixelFormat.MakePixel(94, 115, 101);
    DrawLine(l + 1, t, r - 1, t, dark);
    DrawLine(l, t + 1, l, b - 1, dark);
    DrawLine(r, t + 1, r, b - 1, light);
    DrawLine(l + 1, b, r - 1, b, light);
}

void CEditField::Draw() {
    const CControlDrawing drawing(this);
    if (!drawing)
        return;
    const CRect& s = drawing.Screen();
    DrawSunkenFrame(s);
    const LONG x = s.left + kTextInset;
    // The shade goes under the text and the caret is drawn last, so neither is darkened.
    if (HasSelection())
        ShadeRect(x + WidthOf(size_t(m_selStart)), s.top + 2, x + WidthOf(size_t(m_selEnd)),
                  s.bottom - 2, kSelectionShade);
    if (m_font)
        m_font->DrawTextShadow(x, s.top + s.Height() / 2, m_value.c_str(), TextVCentre, m_colour,
                               1);
    if (TestFlags(VoFocus) && m_caretShown) {
        const LONG w = WidthOf(size_t(m_caret));
        FillRect(x + w, s.top + 2, x + w + 2, s.bottom - 2, PixelFormat.MakePixel(255, 255, 255));
    }
}
