/*
 * Draws a button from sprite frames and hands its click straight to the parent. Pressing and
 * releasing go through the text button's state, while SetCapture keeps the parent's capture in
 * step with the button's own.
 */
#include "shell/controls/combobutton.h"

#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "shell/controls/combobox.h"
#include "shell/controls/controlkit.h"

CComboButton::CComboButton(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                           const CGameBitmap* spriteSet, LONG frame, UINT command, char hotKey,
                           const char* helpText)
    : CTextButton(id, left, top, right, bottom, "", nullptr, 0, command, hotKey, helpText),
      m_sprites(spriteSet), m_frame(frame) {}

CComboButton::CComboButton(LONG id, const RECT& rect, const CGameBitmap* spriteSet, LONG frame,
                           UINT command, char hotKey, const char* helpText)
    : CComboButton(id, rect.left, rect.top, rect.right, rect.bottom, spriteSet, frame, command,
                   hotKey, helpText) {}

void CComboButton::SetCapture(BOOL on) {
    CTextButton::SetCapture(on);
    CVisualObject* parent = Parent();
    if (!parent)
        return;
    if (on) {
        if (!parent->TestFlags(VoCapture))
            parent->SetCapture(TRUE);
        return;
    }
    // An open combo box needs its capture to notice clicks outside it, so the button's release
    // must not take it away.
    const auto* combo = dynamic_cast<const CGameComboBox*>(parent);
    if (!(combo && combo->IsOpen()) && parent->TestFlags(VoCapture))
        parent->SetCapture(FALSE);
}

LRESULT CComboButton::OnLButtonUp(WPARAM, LONG x, LONG y) {
    if (!Usable() || !m_pressed)
        return 0;
    // The button is let go before the command runs, because the command may change the parent's
    // capture, as opening a combo box does.
    SetPressed(FALSE);
    // A release away from the button cancels the click but still counts as handled.
    if (ContainsPoint(x, y))
        Parent()->HandleMessage(m_command, 0, 0);
    return 1;
}

void CComboButton::Draw() {
    const CControlDrawing drawing(this);
    const CGameBitmap* set = m_sprites ? m_sprites : InterfaceArt.scrlbars.get();
    if (drawing && set)
        set->DrawOwn(drawing.Screen().left, drawing.Screen().top, m_lit ? m_frame + 1 : m_frame, 0,
                     FALSE);
}
