/*
 * Keeps a column of options with one value and one keyboard cursor, and turns mouse and key input
 * into changes of both. The base class does the layout, hit testing, capture and drawing, and asks
 * each kind through virtual methods for its picture frame, text colour and row height. Changes to
 * be reported go through Changed, so the value must be set before it is called. The input handlers
 * test Usable first, which also assures them of a parent to take the focus from.
 */
#include "shell/controls/choicegroup.h"

#include <cstring>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/text/font.h"
#include "platform/input.h"
#include "platform/winmsg.h"
#include "shell/controls/controlkit.h"
#include "shell/toolkitmsg.h"

namespace {

// The size of the option pictures, for a list drawn before the interface art is loaded.
constexpr LONG kDefaultPicture = 16;
constexpr LONG kShadow = 4;
constexpr LONG kShadowLevel = 4;
constexpr int kDisabledShade = 3;
// The largest number of options a check list's value has bits for.
constexpr LONG kValueBits = 32;

} // namespace

// --- CChoiceGroup

CChoiceGroup::CChoiceGroup() {
    SetFlags(VoFocusable, TRUE);
}

CChoiceGroup::CChoiceGroup(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                           const CGameFont* font, const WORD* colour, const char* helpText)
    : CChoiceGroup(id, CRect(left, top, right, bottom), font, colour, helpText) {}

CChoiceGroup::CChoiceGroup(LONG id, const RECT& rect, const CGameFont* font, const WORD* colour,
                           const char* helpText)
    : CVisualObject(id, rect, helpText), m_font(font), m_colour(colour) {
    SetFlags(VoFocusable, TRUE);
}

void CChoiceGroup::AddString(const char* text) {
    m_options.emplace_back(text ? text : "");
}

void CChoiceGroup::SetCapture(BOOL on) {
    CVisualObject::SetCapture(on);
    m_captured = on;
}

LONG CChoiceGroup::RowHeight() const {
    const CGameBitmap* set = InterfaceArt.radiob.get();
    const LONG height = set ? set->GetHeight(OffFrame()) : kDefaultPicture;
    // Never returns zero or less, since RowAtY divides by it.
    return height > 0 ? height : kDefaultPicture;
}

LONG CChoiceGroup::RowAtY(LONG y) const {
    const LONG fromTop = y - ScreenRect().top;
    // With the top at 100 and rows of 20, y 145 gives row 2. Points above need their own case: -5
    // / 20 truncates to 0 and would hit the first option. There is no upper limit, so callers
    // check the row with IsOption.
    return fromTop < 0 ? -1 : fromTop / RowHeight();
}

void CChoiceGroup::SaveState(BYTE* slot) {
    const std::int32_t value = static_cast<std::int32_t>(m_value);
    // Copying bytes puts no alignment demand on the slot, which must have room for four of them.
    std::memcpy(slot, &value, sizeof value);
}

void CChoiceGroup::LoadState(const BYTE* slot) {
    std::int32_t value;
    std::memcpy(&value, slot, sizeof value);
    m_value = static_cast<DWORD>(value);
}

void CChoiceGroup::Changed() {
    Redraw();
    NotifyParent(this, TN_CHANGED, static_cast<LPARAM>(m_value));
}

void CChoiceGroup::TrackPointer(LONG x, LONG y, LONG extra) {
    CRect area = ScreenRect();
    area.right += extra;
    area.bottom += extra;
    const bool inside = area.PtInRect(CPoint(x, y));
    // The capture changes only when the pointer crosses the edge; the remembered flag keeps it
    // from being set or released again on each move.
    if (inside && !m_captured)
        SetCapture(TRUE);
    else if (!inside && m_captured)
        SetCapture(FALSE);
    // Redraws even when the capture stays the same, because a kind's text colour may depend on the
    // row the pointer is over.
    Redraw();
}

void CChoiceGroup::DrawOptions() {
    const CControlDrawing drawing(this, kShadow);
    if (!drawing)
        return;
    const CRect& s = drawing.Screen();
    const CGameBitmap* set = InterfaceArt.radiob.get();
    const LONG rowHeight = RowHeight();
    // With the list's left edge at 50 and no art loaded, the text starts at 50 + 6 + 16 = 72.
    const LONG textX = s.left + 6 + (set ? set->GetWidth(OffFrame()) : kDefaultPicture);
    LONG y = s.top;
    for (LONG i = 0; i < OptionCount(); ++i, y += rowHeight) {
        const LONG frame = FrameOf(i);
        if (set) {
            // The shadow goes first so that the picture covers it; it lies 4 pixels to the right
            // of the picture and 4 below.
            set->DrawShadow(s.left + 5, y + kShadow, frame, kShadowLevel, FALSE);
            set->DrawOwn(s.left + 1, y, frame, 0, FALSE);
        }
        if (m_font)
            m_font->DrawTextShadow(textX, y + TextDrop(), m_options[size_t(i)].c_str(), 0,
                                   ColourOf(i, CRect(s.left, y, s.right, y + rowHeight)), 1);
    }
    // Shading comes last so that it dims pictures and text alike, one pixel beyond the list on
    // each side.
    if (!TestFlags(VoEnabled))
        ShadeRect(s.left - 1, s.top - 1, s.right + 1, s.bottom + 1, kDisabledShade);
}

// --- CChoiceSwitch

CChoiceSwitch::CChoiceSwitch(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                             const CGameFont* font, const WORD* colour, const char* helpText)
    : CChoiceGroup(id, left, top, right, bottom, font, colour, helpText) {}

const WORD* CChoiceSwitch::ColourOf(LONG, const CRect&) const {
    return TestFlags(VoFocus) ? TextRampGold : TextRampLightGrey;
}

bool CChoiceSwitch::Flip(LONG option) {
    // A click below the last option, or past the options the value has bits for, flips nothing.
    if (!IsOption(option) || option >= kValueBits)
        return false;
    // Flips one bit: value 5 (options 0 and 2) becomes 7 after flipping option 1, and 5 again
    // after a second flip. The check above also keeps the shift below 32, past which it would be
    // undefined.
    m_value ^= DWORD(1) << option;
    // The cursor follows a click, so Space next acts on the same option.
    m_cursor = option;
    Changed();
    return true;
}

LRESULT CChoiceSwitch::OnLButtonDown(WPARAM, LONG, LONG y) {
    if (!Usable())
        return 0;
    return Flip(RowAtY(y)) ? 1 : 0;
}

LRESULT CChoiceSwitch::OnMouseMove(WPARAM, LONG x, LONG y) {
    if (!Usable())
        return 0;
    if (!TestFlags(VoFocus))
        Parent()->SetFocusChild(this, TRUE);
    // The extra pixels count the pictures' shadow as part of the list.
    TrackPointer(x, y, kShadow);
    return 0;
}

LRESULT CChoiceSwitch::OnKeyDown(WPARAM key) {
    // With fewer than two options the cursor has nowhere to go, so the arrow keys are left
    // unhandled. In longer lists they count as handled even at either end.
    if (!TestFlags(VoFocus) || !Usable() || OptionCount() < 2)
        return 0;
    if (key == VK_DOWN) {
        if (m_cursor < OptionCount() - 1)
            ++m_cursor;
    } else if (key == VK_UP) {
        if (m_cursor > 0)
            --m_cursor;
    } else {
        return 0;
    }
    Redraw();
    return 1;
}

LRESULT CChoiceSwitch::OnChar(WPARAM character) {
    if (!TestFlags(VoFocus) || !Usable() || character != VK_SPACE)
        return 0;
    // Flip checks the cursor, so Space does nothing in an empty list.
    return Flip(m_cursor) ? 1 : 0;
}

// --- CToggleSwitch

CToggleSwitch::CToggleSwitch(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                             const CGameFont* font, const WORD* colour, const char* helpText)
    : CChoiceSwitch(id, left, top, right, bottom, font, colour, helpText) {}

const WORD* CToggleSwitch::ColourOf(LONG, const CRect& row) const {
    // The pointer is read afresh for each row drawn and compared in screen coordinates; the
    // highlight moves because TrackPointer redraws on mouse moves.
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    return row.PtInRect(cursor) ? TextRampOrange : TextRampGold;
}

// --- CChoiceList

CChoiceList::CChoiceList(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                         const CGameFont* font, const WORD* colour, const char* helpText)
    : CChoiceGroup(id, left, top, right, bottom, font, colour, helpText) {}

void CChoiceList::LoadState(const BYTE* slot) {
    CChoiceGroup::LoadState(slot);
    // Space copies the cursor into the value, so a cursor left behind would bring back the earlier
    // choice.
    m_cursor = static_cast<LONG>(m_value);
}

const WORD* CChoiceList::ColourOf(LONG option, const CRect&) const {
    return LONG(m_value) == option && TestFlags(VoFocus) ? TextRampGold : TextRampLightGrey;
}

LRESULT CChoiceList::OnLButtonDown(WPARAM, LONG, LONG y) {
    if (!Usable())
        return 0;
    const LONG row = RowAtY(y);
    if (!IsOption(row))
        return 0;
    // Choosing the current option again still reports it to the parent.
    m_value = static_cast<DWORD>(row);
    m_cursor = row;
    Changed();
    return 1;
}

LRESULT CChoiceList::OnMouseMove(WPARAM wParam, LONG x, LONG y) {
    if (!Usable())
        return 0;
    if (!TestFlags(VoFocus))
        Parent()->SetFocusChild(this, TRUE);
    // Dragging reports on each move over an option, even within one row, and leaves the capture as
    // it is.
    if (wParam & MK_LBUTTON)
        OnLButtonDown(wParam, x, y);
    else
        TrackPointer(x, y, 0);
    return 0;
}

LRESULT CChoiceList::OnKeyDown(WPARAM key) {
    if (!TestFlags(VoFocus) || !Usable())
        return 0;
    // A loaded value of -1 matches no option; Down then moves to option 0, while Up leaves it
    // alone.
    LONG value = static_cast<LONG>(m_value);
    if (key == VK_DOWN) {
        if (value < OptionCount() - 1)
            ++value;
    } else if (key == VK_UP) {
        if (value > 0)
            --value;
    } else {
        return 0;
    }
    m_value = static_cast<DWORD>(value);
    m_cursor = value;
    // Redraw rather than Changed: the parent hears nothing until Space, so stepping through the
    // options does not trigger its reaction to each one.
    Redraw();
    return 1;
}

LRESULT CChoiceList::OnChar(WPARAM character) {
    if (!TestFlags(VoFocus) || !Usable() || character != VK_SPACE)
        return 0;
    // The other handlers keep cursor and value equal, so this mostly serves to report a choice
    // made with the arrow keys.
    m_value = static_cast<DWORD>(m_cursor);
    Changed();
    return 1;
}
