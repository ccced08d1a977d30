// A text button that takes keys only while it has the focus: Enter reaching it through its
// siblings (the dialog offers a key to every control when the focused one leaves it) does
// nothing, so that an edit field's dialog can keep Enter for itself.
#pragma once

#include "shell/textbutton.h"

class CKeyButton : public CTextButton {
public:
    CKeyButton(LONG id, const RECT& rect, const char* caption, const CGameFont* font, DWORD style,
               UINT command, char hotKey, const char* helpText = nullptr);

    // The text button's keys while focused; 0 otherwise, and the key goes elsewhere.
    LRESULT OnKeyDown(WPARAM key) override;
};
