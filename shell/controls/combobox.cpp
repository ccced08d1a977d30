/*
 * Runs a drop-down from a field, a list and an arrow button held as children, with the open state
 * kept in m_open and in the height of m_rect. Opening takes the capture, shows the list, gives it
 * the focus and grows the rectangle over it; both ways of closing undo this and end in Shrink. The
 * button's command and the list's button-up notice arrive through HandleMessage, while Enter comes
 * from the list's own key handler.
 */
#include "shell/controls/combobox.h"

#include "foundation/graphics/display.h"
#include "foundation/text/font.h"
#include "platform/input.h"
#include "platform/winmsg.h"
#include "shell/controls/controlkit.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr LONG kFieldHeight = 24;
constexpr LONG kButtonRoom = 24;
// The arrow button's picture among the scroll-bar pictures, and its scroll-bar id.
constexpr LONG kButtonFrame = 24;
constexpr LONG kListBarId = 10;

} // namespace

// --- CComboField

void CComboField::Draw() {
    const CControlDrawing drawing(this);
    if (!drawing)
        return;
    const CRect& s = drawing.Screen();
    DrawSunkenFrame(s);
    if (m_font)
        m_font->DrawTextShadow(
            s.left + 4, s.top + s.Height() / 2, m_value.c_str(), TextVCentre,
            drawing.Parent()->TestFlags(VoFocus) ? TextRampGold : TextRampLightGrey, 1);
}

// --- CComboList

LRESULT CComboList::OnKeyDown(WPARAM key) {
    if (key == VK_RETURN && TestFlags(VoFocus)) {
        if (auto* combo = dynamic_cast<CGameComboBox*>(Parent())) {
            combo->CloseWithSelection();
            return 1;
        }
    }
    return CGameListBox::OnKeyDown(key);
}

// --- CGameComboBox

CGameComboBox::CGameComboBox(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                             const char* helpText)
    : CVisualObject(id, left, top, right, top + kFieldHeight, helpText) {
    // The children's coordinates start at the box's own corner. With top 100 and bottom 200 the
    // box itself is 24 high, but the list is laid out from 24 to 100.
    const LONG w = right - left, h = bottom - top;
    m_field =
        new CComboField(FieldId, 0, 0, w - kButtonRoom, kFieldHeight, Font1, TextRampLightGrey);
    // Disabled, the field fails its Usable test, so it takes no keys, characters or clicks and
    // does not blink.
    m_field->SetFlags(VoEnabled, FALSE);
    AddChild(m_field);
    m_list = new CComboList(ListId, 0, kFieldHeight, w, h, Font1, TextRampLightGrey, TextRampWhite,
                            kListBarId);
    m_list->SetFlags(VoHidden, TRUE);
    AddChild(m_list);
    m_button = new CComboButton(ButtonId, w - 22, 2, w - 2, 22, nullptr, kButtonFrame,
                                CMD_COMBOTOGGLE, 0, "");
    AddChild(m_button);
    SetFlags(VoFocusable, TRUE);
}

void CGameComboBox::AddString(const char* text) {
    if (m_firstString) {
        m_field->SetContents(text);
        m_firstString = FALSE;
    }
    m_list->AddString(text);
}

void CGameComboBox::SetCurSel(LONG n) {
    // GetText limits n to the existing rows, so an n past the end shows the last row's text.
    m_field->SetContents(m_list->GetText(n));
    m_list->SetCurSel(n);
}

void CGameComboBox::SaveState(BYTE* slot) {
    m_field->SaveState(slot);
}

void CGameComboBox::Shrink() {
    // The height goes back before the redraws; the parent is redrawn too because the open list
    // covered part of it.
    m_rect.bottom = m_rect.top + kFieldHeight;
    if (CVisualObject* parent = Parent())
        parent->Redraw();
    Redraw();
}

void CGameComboBox::Open() {
    // The arrow button sends the same command in both states, so a call while open has to close.
    if (m_open) {
        Close();
        return;
    }
    m_open = TRUE;
    // With the capture held, a click outside the box comes to HandleMessage, which closes the
    // list.
    SetCapture(TRUE);
    m_list->SetFlags(VoHidden, FALSE);
    SetFocusChild(m_list, FALSE);
    // The list's real height is used, since the list box trims itself to whole rows. ScreenRect
    // must cover the list before the background is drawn and before clicks are tested against it.
    m_rect.bottom = m_rect.top + kFieldHeight + m_list->Rect().Height();
    if (CVisualObject* parent = Parent())
        parent->DrawBackground(ScreenRect());
    Redraw();
}

void CGameComboBox::Close() {
    SetCapture(FALSE);
    m_open = FALSE;
    m_list->SetFlags(VoHidden, TRUE);
    m_list->SetFocus(FALSE);
    Shrink();
}

void CGameComboBox::CloseWithSelection() {
    if (m_open)
        SetCapture(FALSE);
    m_open = FALSE;
    m_list->SetFocus(FALSE);
    m_list->SetFlags(VoHidden, TRUE);
    // An empty list gives an empty text here, which clears the field.
    m_field->SetContents(m_list->GetText(m_list->GetCurSel()));
    Shrink();
}

void CGameComboBox::DrawBackground(const RECT& screenRect) {
    if (CVisualObject* parent = Parent())
        parent->DrawBackground(screenRect);
}

LRESULT CGameComboBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case CMD_COMBOTOGGLE:
        Open();
        return 1;
    case WM_LBUTTONDOWN: {
        POINT pointer{0, 0};
        GetCursorPos(&pointer);
        CVisualObject* parent = Parent();
        if (!ScreenRect().PtInRect(pointer)) {
            // The click closes the list and still reaches what lies under the pointer.
            Close();
            if (parent)
                parent->OnLButtonDown(MK_LBUTTON, pointer.x, pointer.y);
            return 1;
        }
        if (parent && !TestFlags(VoFocus))
            parent->SetFocusChild(this, TRUE);
        break;
    }
    case TN_LISTBUTTONUP:
        // NotifyParent puts the sender's id in wParam, so this accepts the notice from the box's
        // own list.
        if (static_cast<LONG>(wParam) == m_list->Id()) {
            CloseWithSelection();
            return 1;
        }
        break;
    default:
        break;
    }
    return CVisualObject::HandleMessage(message, wParam, lParam);
}

LRESULT CGameComboBox::OnKeyDown(WPARAM key) {
    if (!TestFlags(VoFocus) || key != VK_DOWN)
        return 0;
    SetFocusChild(m_list, FALSE);
    // Open would close a list that is already down, hence the test.
    if (!m_open)
        Open();
    return 1;
}
