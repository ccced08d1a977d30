// A button drawn with a frame of a sprite set (the next frame while the pointer is over it).
// Unlike a text button, its click goes to its parent's HandleMessage (wParam 0, lParam 0), not to
// the main window; Enter and the hot key post as a text button's do. Its capture is its parent's
// too, so that a release outside the parent still reaches the pressed button.
#pragma once

#include "shell/textbutton.h"

class CGameBitmap;

class CComboButton : public CTextButton {
public:
    // spriteSet null: the scroll-bar pictures of the interface art (InterfaceArt.scrlbars),
    // looked up when drawn.
    CComboButton(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                 const CGameBitmap* spriteSet, LONG frame, UINT command, char hotKey,
                 const char* helpText = nullptr);
    CComboButton(LONG id, const RECT& rect, const CGameBitmap* spriteSet, LONG frame, UINT command,
                 char hotKey, const char* helpText = nullptr);

    // Taking the capture makes the parent take it when it does not hold it; giving it up makes
    // the parent give it up, unless the parent is a combo box whose list is open.
    void SetCapture(BOOL on) override;
    LRESULT OnLButtonUp(WPARAM wParam, LONG x, LONG y) override;
    void Draw() override;

    LONG Frame() const { return m_frame; }

private:
    const CGameBitmap* m_sprites;
    LONG m_frame;
};
