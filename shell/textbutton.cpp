/*
 * Draws the buttons and turns mouse, key and character messages into commands posted to the main
 * window. SetPressed takes the capture on a press and gives it up on release, after which the
 * command is posted only if the pointer is still over the button. OnMouseMove keeps m_lit in step
 * with the pointer, and Draw reads both states, so a change of either is followed by Redraw.
 * CMenuButton reuses the pressing and drawing but posts its command as the parameter of
 * CMD_MENUCHOICE.
 */
#include "shell/textbutton.h"

#include "foundation/core/gameglobals.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/sound/sfx.h"
#include "foundation/text/font.h"
#include "platform/input.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

// Enter is 13 both as a key code, in OnKeyDown, and as a character, in CMenuButton::OnChar.
constexpr WPARAM kEnter = 13;
// Sunken buttons move their caption's shadow further away.
constexpr LONG kRaisedShadow = 2;
constexpr LONG kSunkenShadow = 4;
constexpr int kDisabledShade = 3;
constexpr int kClickPriority = 220;

void PlayClickEffect(int effect) {
    if (CSound* sound = GetSfx(effect))
        sound->Play(SoundSettings.SoundSfxPos, 0, 0, kClickPriority, 0);
}

// Null stands for PlayClickEffect; SetPressed makes that choice at each click.
ButtonClickPlayer g_clickPlayer = nullptr;

} // namespace

int ButtonClickEffect(UINT command) {
    if (command == CMD_OK)
        return 4;
    if (command == CMD_CLOSETIPS)
        return 1;
    return 2;
}

ButtonClickPlayer SetButtonClickPlayer(ButtonClickPlayer player) {
    const ButtonClickPlayer old = g_clickPlayer;
    g_clickPlayer = player;
    return old;
}

// --- CTextButton

CTextButton::CTextButton() {
    SetFlags(VoFocusable, TRUE);
}

CTextButton::CTextButton(LONG id, LONG left, LONG top, LONG right, LONG bottom, const char* caption,
                         const CGameFont* font, DWORD style, UINT command, char hotKey,
                         const char* helpText)
    : CTextButton(id, CRect(left, top, right, bottom), caption, font, style, command, hotKey,
                  helpText) {}

// A null caption is stored as an empty string, while HotKeyFromCaption gets the pointer itself and
// does its own null check.
CTextButton::CTextButton(LONG id, const RECT& rect, const char* caption, const CGameFont* font,
                         DWORD style, UINT command, char hotKey, const char* helpText)
    : CVisualObject(id, rect, helpText), m_caption(caption ? caption : ""), m_font(font),
      m_style(style), m_command(command), m_hotKey(HotKeyFromCaption(caption, hotKey)) {
    SetFlags(VoFocusable, TRUE);
}

// Looks at each character together with the one before it. In "E~xit" the tilde at 1 makes index 2
// return x. In "A~~B" the pair is found at index 2, the walk jumps to 4, the end, and the fallback
// is returned.
char CTextButton::HotKeyFromCaption(const char* caption, char fallback) {
    if (!caption || !caption[0])
        return fallback;
    size_t i = 1;
    while (caption[i]) {
        if (caption[i - 1] == '~') {
            if (caption[i] == '~') {
                // A literal tilde: the character after it is not a marked one.
                if (!caption[i + 1])
                    break;
                // Two steps put the character after the pair at i - 1, so the second tilde is not
                // taken for a marker. In "A~~" they would jump past the terminating zero, hence
                // the break above.
                i += 2;
                continue;
            }
            return ToLowerCodePage(caption[i]);
        }
        ++i;
    }
    return fallback;
}

void CTextButton::Fire() const {
    PostToMainWindow(m_command, 0, 0);
}

void CTextButton::SetPressed(BOOL on) {
    if (on) {
        (g_clickPlayer ? g_clickPlayer : PlayClickEffect)(ButtonClickEffect(m_command));
        m_pressed = TRUE;
        // Hovering has often taken the capture already, so it is requested only when the button
        // lacks it.
        if (!TestFlags(VoCapture))
            SetCapture(TRUE);
    } else {
        // The capture is given up even with the pointer still over the button; the next move there
        // takes it again.
        m_pressed = FALSE;
        if (TestFlags(VoCapture))
            SetCapture(FALSE);
    }
    Redraw();
}

LRESULT CTextButton::OnMouseMove(WPARAM, LONG x, LONG y) {
    // Usable also makes sure there is a parent, which the focus change below dereferences.
    if (!Usable())
        return 0;
    // The focus follows the pointer over buttons.
    if (!TestFlags(VoFocus))
        Parent()->SetFocusChild(this, TRUE);
    if (ContainsPoint(x, y)) {
        // The capture keeps the moves coming until the pointer has left, so the button can go
        // dark again.
        if (!TestFlags(VoCapture))
            SetCapture(TRUE);
        // Redrawing only on a change keeps moves within the button from costing a draw each.
        if (!m_lit) {
            m_lit = TRUE;
            Redraw();
        }
    } else {
        // A held button keeps the capture outside its rectangle, so that the release still reaches
        // OnLButtonUp and can cancel the click.
        if (TestFlags(VoCapture) && !m_pressed)
            SetCapture(FALSE);
        if (m_lit) {
            m_lit = FALSE;
            Redraw();
        }
    }
    return 0;
}

LRESULT CTextButton::OnLButtonDown(WPARAM, LONG, LONG) {
    if (!Usable() || m_pressed)
        return 0;
    SetPressed(TRUE);
    return 1;
}

LRESULT CTextButton::OnLButtonUp(WPARAM, LONG x, LONG y) {
    if (!Usable() || !m_pressed)
        return 0;
    SetPressed(FALSE);
    // Released outside: the click is cancelled.
    if (ContainsPoint(x, y))
        Fire();
    return 1;
}

LRESULT CTextButton::OnKeyDown(WPARAM key) {
    if (!Usable() || key != kEnter)
        return 0;
    Fire();
    return 1;
}

LRESULT CTextButton::OnChar(WPARAM character) {
    if (!Usable() || !m_hotKey)
        return 0;
    // The typed character is brought to code page 866 before the comparison, so m_hotKey must be
    // in that code page. Case is not folded here, as it is in CMenuButton.
    if (ToCodePage866(static_cast<char>(character & 0xFF)) != m_hotKey)
        return 0;
    Fire();
    return 1;
}

void CTextButton::Draw() {
    CVisualObject* parent = Parent();
    if (!parent)
        return;
    const CRect screen = ScreenRect();
    // Everything up to UnlockBackBuffer draws under this lock; the return for a missing parent
    // comes before it, so the lock is not left held.
    LockBackBuffer();
    parent->DrawBackground(screen);
    const LONG l = screen.left, t = screen.top;
    // The rectangle's right and bottom are exclusive, while r and b are the last column and row
    // inside: a right of 120 gives r = 119.
    const LONG r = screen.right - 1, b = screen.bottom - 1;

    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // The pointer is asked for at each draw, so a held button rises when the pointer is dragged
    // off and sinks again when it returns. OnMouseMove redraws at both moments, because m_lit
    // changes.
    const bool sunken = m_pressed && screen.PtInRect(cursor);
    // Swapping the two edge colours is what makes the frame look pushed in.
    const WORD light = sunken ? PixelFormat.MakePixel(7, 12, 9) : PixelFormat.MakePixel(41, 69, 63);
    const WORD dark = sunken ? PixelFormat.MakePixel(41, 69, 63) : PixelFormat.MakePixel(7, 12, 9);
    const LONG shadow = sunken ? kSunkenShadow : kRaisedShadow;

    const bool enabled = TestFlags(VoEnabled) != 0;
    const WORD* colour;
    // In style 0 gold needs an enabled button that is lit or has the focus. The other styles look
    // at m_lit alone and show the disabled state only by the shade below.
    if (m_style == 0)
        colour = (m_lit || TestFlags(VoFocus)) && enabled ? TextRampGold : TextRampLightGrey;
    else
        colour = m_lit ? TextRampOrange : TextRampGold;

    // The 1 makes up for r being the last column: from 20 to 119 the centre is 20 + 1 + 49 = 70,
    // the middle of 20 to 120.
    if (m_font)
        m_font->DrawTextShadow(l + 1 + (r - l) / 2, t + (b - t) / 2, m_caption.c_str(),
                               TextCentre | TextVCentre, colour, shadow);

    DrawLine(r, t + 2, r, b - 2, dark);
    DrawLine(r - 1, t + 1, r - 1, b - 1, dark);
    DrawLine(l + 2, b, r - 2, b, dark);
    DrawLine(l + 1, b - 1, r - 1, b - 1, dark);
    DrawLine(l + 2, t, r - 2, t, light);
    DrawLine(l, t + 2, l, b - 2, light);
    PutPixel(l + 1, t + 1, light);
    PutPixel(r - 2, b - 2, dark);

    // Comes last so that the shade covers the caption and the frame too.
    if (!enabled)
        ShadeRect(screen.left, screen.top, screen.right, screen.bottom, kDisabledShade);
    UnlockBackBuffer();
}

// --- CMenuButton

CMenuButton::CMenuButton(LONG id, const char* caption, const CGameFont* font, DWORD style,
                         UINT command, char hotKey, const char* helpText)
    : CTextButton(id, CRect(), caption, font, style, command, hotKey, helpText) {}

CMenuButton::CMenuButton(LONG id, const RECT& rect, const char* caption, const CGameFont* font,
                         DWORD style, UINT command, char hotKey, const char* helpText)
    : CTextButton(id, rect, caption, font, style, command, hotKey, helpText) {}

LRESULT CMenuButton::OnLButtonUp(WPARAM, LONG x, LONG y) {
    if (!m_pressed)
        return 0;
    SetPressed(FALSE);
    if (ContainsPoint(x, y))
        PostToMainWindow(CMD_MENUCHOICE, m_command, 0);
    return 1;
}

LRESULT CMenuButton::OnChar(WPARAM character) {
    if (!Usable())
        return 0;
    // Enter is handled here, as a character, because this class ignores key-down messages; acting
    // on both would post the command twice. The test of m_hotKey keeps a zero character from
    // matching a button without a hot key.
    const char c = ToLowerCodePage(ToCodePage866(static_cast<char>(character & 0xFF)));
    // The hot key matches in either case, also when the one given at construction is a capital.
    if (c != static_cast<char>(kEnter) && !(m_hotKey && c == ToLowerCodePage(m_hotKey)))
        return 0;
    PostToMainWindow(CMD_MENUCHOICE, m_command, 0);
    return 1;
}
