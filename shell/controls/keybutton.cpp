/*
 * Lets the text button handle a key while this button has the focus, and otherwise answers 0.
 */
#include "shell/controls/keybutton.h"

CKeyButton::CKeyButton(LONG id, const RECT& rect, const char* caption, const CGameFont* font,
                       DWORD style, UINT command, char hotKey, const char* helpText)
    : CTextButton(id, rect, caption, font, style, command, hotKey, helpText) {}

LRESULT CKeyButton::OnKeyDown(WPARAM key) {
    if (!TestFlags(VoFocus))
        return 0;
    return CTextButton::OnKeyDown(key);
}
