// A framed button with a text caption: it lights up under the pointer (or with the focus),
// sinks while pressed, clicks, and posts its command to the main window when it is clicked,
// when Enter reaches it or when its hot key is typed. A '~' in the caption marks the hot key
// (the font underlines that character); "~~" is a literal tilde.
#pragma once

#include <string>

#include "shell/visualobject.h"

class CGameFont;

class CTextButton : public CVisualObject {
public:
    CTextButton();
    // style 0: the standard colours; anything else: the alternate ones. hotKey is the key used
    // when the caption marks none.
    CTextButton(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* caption,
                const CGameFont* font, DWORD style, UINT command, char hotKey,
                const char* helpText = nullptr);
    CTextButton(LONG id, const RECT& rect, const char* caption, const CGameFont* font, DWORD style,
                UINT command, char hotKey, const char* helpText = nullptr);

    // On: the click, pressed, the capture within the parent, Redraw. Off: released, the
    // capture given up, Redraw.
    void SetPressed(BOOL on);

    LRESULT OnMouseMove(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnChar(WPARAM character) override;
    void Draw() override;

    const std::string& Caption() const { return m_caption; }
    UINT Command() const { return m_command; }
    char HotKey() const { return m_hotKey; }
    DWORD Style() const { return m_style; }
    BOOL IsLit() const { return m_lit; }
    BOOL IsPressed() const { return m_pressed; }

    // The hot key a caption marks (lower-cased), or fallback when it marks none.
    static char HotKeyFromCaption(const char* caption, char fallback);

protected:
    // Posts the command to the main window.
    void Fire() const;
    bool Usable() const { return Parent() && TestFlags(VoEnabled); }
    bool ContainsPoint(LONG x, LONG y) const { return ScreenRect().PtInRect(CPoint(x, y)); }

    std::string m_caption;
    const CGameFont* m_font = nullptr;
    DWORD m_style = 0;
    BOOL m_lit = FALSE;
    BOOL m_pressed = FALSE;
    UINT m_command = 0;
    char m_hotKey = 0;
};

// The button of the menu dialogs: it posts CMD_MENUCHOICE with its command in wParam, fires
// on Enter or its hot key typed in either case, and ignores key-down messages.
class CMenuButton : public CTextButton {
public:
    CMenuButton(LONG id, const char* caption, const CGameFont* font, DWORD style, UINT command,
                char hotKey, const char* helpText = nullptr);
    CMenuButton(LONG id, const RECT& rect, const char* caption, const CGameFont* font, DWORD style,
                UINT command, char hotKey, const char* helpText = nullptr);

    LRESULT OnLButtonUp(WPARAM wParam, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM) override { return 0; }
    LRESULT OnChar(WPARAM character) override;
};

// The sound-effect catalogue entry of a button's click: 4 for OK, 1 for the tips panel's
// close button, 2 for every other command.
int ButtonClickEffect(UINT command);
// Plays a click. The default plays the catalogue entry at the user's effects volume, pan 0,
// not looping, priority 220. Null restores it; returns the one replaced (null for the default).
using ButtonClickPlayer = void (*)(int effect);
ButtonClickPlayer SetButtonClickPlayer(ButtonClickPlayer player);
