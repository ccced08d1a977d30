/*
 * Turns SDL events into window messages and keeps the state that the cursor and key calls are
 * answered from. Pump is the centre: it drains SDL's queue, updates the held keys, cursor and
 * window in State, then posts to the target, so state is only as fresh as the last Pump. Wait
 * sleeps between pumps without taking events. Cursor positions and clips are kept in the picture's
 * logical coordinates and turned into window coordinates only when handed to SDL.
 */
#include "platform/input_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/codepage.h"
#include "platform/winmsg.h"

namespace platform {

// Written by Pump and, for the cursor, by SetCursorPos; the query methods read it without asking
// SDL.
struct CSdlInput::State {
    std::set<int> down; // virtual keys and mouse buttons held
    POINT cursor = {0, 0};
    // The window of the latest motion or window event. It is null before the first one, and then
    // the callers fall back on the window with the mouse focus.
    SDL_Window* window = nullptr;
    // The last press: its button (0 none), where it was, and whether it was a double click.
    Uint8 pressed = 0;
    POINT pressedAt = {0, 0};
    bool pressedDouble = false;
};

namespace {

// How far from the first press (in pixels, along each axis) the second may be to make a double
// click.
constexpr int kDoubleClickReach = 2;

// Names a key by its place on a US keyboard, whatever the layout prints there. A Cyrillic layout's
// letters fall outside a to z, so its key in the place of C still gives 'C' here.
int FromScancode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return 'A' + (s - SDL_SCANCODE_A);
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return '1' + (s - SDL_SCANCODE_1);
    // SDL numbers 0 after 9, so it can't join the range above.
    switch (s) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
        return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    default:
        return 0;
    }
}

// The virtual key of a key event; 0 for keys the game has no code for.
int VirtualKey(const SDL_Keysym& k) {
    const SDL_Keycode sym = k.sym;
    // Letters go by the layout first: the key marked A on a French keyboard gives 'A' though it
    // sits where a US one has Q. Virtual keys use capitals, SDL's codes small letters.
    if (sym >= SDLK_a && sym <= SDLK_z)
        return 'A' + (sym - SDLK_a);
    const bool numLock = (k.mod & KMOD_NUM) != 0;
    switch (sym) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDLK_SCROLLLOCK:
        return VK_SCROLL;
    case SDLK_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_KP_PERIOD:
        // With Num Lock off the keypad acts as the navigation keys, so keypad 7 is Home and keypad
        // 5 is VK_CLEAR.
        return numLock ? VK_DECIMAL : VK_DELETE;
    case SDLK_KP_0:
        return numLock ? VK_NUMPAD0 : VK_INSERT;
    case SDLK_KP_1:
        return numLock ? VK_NUMPAD0 + 1 : VK_END;
    case SDLK_KP_2:
        return numLock ? VK_NUMPAD0 + 2 : VK_DOWN;
    case SDLK_KP_3:
        return numLock ? VK_NUMPAD0 + 3 : VK_NEXT;
    case SDLK_KP_4:
        return numLock ? VK_NUMPAD0 + 4 : VK_LEFT;
    case SDLK_KP_5:
        return numLock ? VK_NUMPAD0 + 5 : VK_CLEAR;
    case SDLK_KP_6:
        return numLock ? VK_NUMPAD0 + 6 : VK_RIGHT;
    case SDLK_KP_7:
        return numLock ? VK_NUMPAD0 + 7 : VK_HOME;
    case SDLK_KP_8:
        return numLock ? VK_NUMPAD0 + 8 : VK_UP;
    case SDLK_KP_9:
        return numLock ? VK_NUMPAD0 + 9 : VK_PRIOR;
    default:
        break;
    }
    // Both code ranges run without gaps, so F5 is VK_F1 + 4.
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return VK_F1 + (sym - SDLK_F1);
    // Digits and punctuation go by place, so the French key that types & unshifted still counts as
    // '1'.
    return FromScancode(k.scancode);
}

// The characters a key makes on its own, as the system's translation does.
int KeyCharacter(int vk) {
    switch (vk) {
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_RETURN:
        return 13;
    case VK_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

// Decodes one UTF-8 character; 0 at the end or on a bad sequence (then skips a byte).
char32_t NextUtf8(const unsigned char*& p) {
    const unsigned char c = *p;
    if (!c)
        return 0;
    // The lead byte's top bits tell how many bytes follow: 0xD0 >> 5 is 6, so one more. A byte
    // from 0x80 to 0xBF can't start a character and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        ++p;
        // The replacement character is not 0, so Pump's loop goes on with the rest of the text.
        return 0xFFFD;
    }
    // The mask keeps the lead byte's value bits: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes. For example, 0xD0 0x96 starts as 0x10, and then 0x10 << 6 | 0x16 makes 0x416.
    char32_t value = extra == 0 ? c : c & (0x3F >> extra);
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
        // The offending byte is not consumed, so the next call starts on it. The closing zero
        // fails this test too, which stops a cut-off sequence from running past the end.
        if ((*p & 0xC0) != 0x80)
            return 0xFFFD;
        value = (value << 6) | (*p & 0x3F);
    }
    return value;
}

} // namespace

CSdlInput::CSdlInput() : m_state(std::make_unique<State>()) {
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    // Comes last, once State exists, because calls can reach this object from here on.
    m_previous = SetInputBackend(this);
}

CSdlInput::~CSdlInput() {
    // Puts back the backend found at construction, so nested instances must be destroyed in the
    // reverse order of their making.
    SetInputBackend(m_previous);
    if (m_state->window)
        SDL_SetWindowMouseRect(m_state->window, nullptr);
}

int CSdlInput::Pump() {
    State& st = *m_state;
    int posted = 0;
    // Counts only the messages that PostInputMessage accepts.
    auto post = [&](UINT message, WPARAM w, LPARAM l) {
        if (PostInputMessage(m_target, message, w, l))
            ++posted;
    };
    // Reads the held set at the moment of the call, so the set must be updated before posting: a
    // press then includes its own button and a release leaves it out.
    auto buttons = [&]() {
        WPARAM w = 0;
        if (st.down.count(VK_LBUTTON))
            w |= MK_LBUTTON;
        if (st.down.count(VK_RBUTTON))
            w |= MK_RBUTTON;
        if (st.down.count(VK_SHIFT))
            w |= MK_SHIFT;
        if (st.down.count(VK_CONTROL))
            w |= MK_CONTROL;
        return w;
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int vk = VirtualKey(e.key.keysym);
            // Keys without a code leave no trace in the held set either.
            if (!vk)
                break;
            const bool down = e.type == SDL_KEYDOWN;
            // The Alt key's own events count as Alt even when the modifier bits no longer show it,
            // as on its release.
            const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
            // The low word is the repeat count, 1, and bits 16 to 23 hold SDL's scancode.
            // SDL_SCANCODE_A is 4, so its press starts as 0x00040001.
            LPARAM data = 1 | (LPARAM(e.key.keysym.scancode & 0xFF) << 16);
            if (alt)
                data |= KeyDataAlt;
            // Set on a release and on auto-repeat, so a receiver can tell a first press by its
            // absence.
            if (!down || e.key.repeat)
                data |= KeyDataWasDown;
            if (!down)
                data |= KeyDataReleased;
            // With Ctrl also held (AltGr on many layouts is Ctrl+Alt) a key is an ordinary one.
            const bool altGr = (e.key.keysym.mod & (KMOD_CTRL | KMOD_MODE)) != 0;
            // F10 is a system key even without Alt.
            const bool system = (alt && !altGr) || vk == VK_F10;
            if (down) {
                st.down.insert(vk);
                post(system ? WM_SYSKEYDOWN : WM_KEYDOWN, WPARAM(vk), data);
                // Alt+Enter thus gives WM_SYSKEYDOWN and no character.
                if (const int c = KeyCharacter(vk); c && !system)
                    post(WM_CHAR, WPARAM(c), data);
            } else {
                st.down.erase(vk);
                post(system ? WM_SYSKEYUP : WM_KEYUP, WPARAM(vk), data);
            }
            break;
        }
        case SDL_TEXTINPUT: {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
            while (const char32_t c = NextUtf8(p)) {
                const int byte = UnicodeToCodePage(m_codePage, c);
                // Drops control characters, which the key branch already posts where they are
                // wanted, and negative results.
                if (byte >= 0x20)
                    post(WM_CHAR, WPARAM(byte), 1);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            st.cursor = {e.motion.x, e.motion.y};
            st.window = SDL_GetWindowFromID(e.motion.windowID);
            post(WM_MOUSEMOVE, buttons(), MAKELPARAM(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool left = e.button.button == SDL_BUTTON_LEFT;
            // Other buttons are ignored entirely: no message, no held state, no change of cursor.
            if (!left && e.button.button != SDL_BUTTON_RIGHT)
                break;
            const int vk = left ? VK_LBUTTON : VK_RBUTTON;
            st.cursor = {e.button.x, e.button.y};
            const LPARAM at = MAKELPARAM(e.button.x, e.button.y);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                st.down.insert(vk);
                // SDL counts a press soon after the last one, within some 32 pixels of it, as its
                // second click; a double click is that only on the same spot, as the Windows
                // rule has it: within a 4 x 4 pixel square round the first press. So two quick
                // clicks on two buttons side by side stay two clicks. A press after a double
                // click starts a new pair.
                const bool dbl = e.button.clicks >= 2 && st.pressed == e.button.button &&
                                 !st.pressedDouble &&
                                 std::abs(e.button.x - st.pressedAt.x) <= kDoubleClickReach &&
                                 std::abs(e.button.y - st.pressedAt.y) <= kDoubleClickReach;
                st.pressed = e.button.button;
                st.pressedAt = {e.button.x, e.button.y};
                // Remembering the double breaks up a fast run: four quick clicks on one spot give
                // down, double, down, double.
                st.pressedDouble = dbl;
                post(left ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                          : (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN),
                     buttons(), at);
            } else {
                st.down.erase(vk);
                post(left ? WM_LBUTTONUP : WM_RBUTTONUP, buttons(), at);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            st.window = SDL_GetWindowFromID(e.window.windowID);
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                post(WM_SETFOCUS, 0, 0);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // Releases that happen while another window has the focus never arrive here, so
                // held keys would stick. No key-up messages are posted for them.
                st.down.clear();
                post(WM_KILLFOCUS, 0, 0);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                post(WM_PAINT, 0, 0);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                post(WM_CLOSE, 0, 0);
                break;
            default:
                break;
            }
            break;
        case SDL_QUIT:
            post(WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
    }
    return posted;
}

void CSdlInput::Wait(DWORD ms) {
    // Work already queued, or a time of 0, must not cost a sleep.
    if (ms == 0 || PendingMessageCount() != 0)
        return;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool canWait =
        driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    // With a null event SDL leaves what it finds in its queue, so the next Pump still gets it.
    if (canWait)
        SDL_WaitEventTimeout(nullptr, int(ms));
    else
        WaitForMessage(ms);
}

POINT CSdlInput::CursorPos() const {
    return m_state->cursor;
}

void CSdlInput::SetCursorPos(LONG x, LONG y) {
    State& st = *m_state;
    // An empty clip means a free cursor. The test also keeps std::clamp from getting bounds in the
    // wrong order.
    if (m_clip.right > m_clip.left && m_clip.bottom > m_clip.top) {
        x = std::clamp<LONG>(x, m_clip.left, m_clip.right - 1);
        y = std::clamp<LONG>(y, m_clip.top, m_clip.bottom - 1);
    }
    // Stored at once, so CursorPos gives the new place before SDL reports the move, or even when
    // there is no window to warp in.
    st.cursor = {x, y};
    SDL_Window* window = st.window ? st.window : SDL_GetMouseFocus();
    if (!window)
        return;
    int wx = x, wy = y;
    // A scaling renderer makes the two systems differ: with a 640 x 480 picture in a 1280 x 960
    // window, (100, 50) becomes (200, 100).
    if (SDL_Renderer* r = SDL_GetRenderer(window))
        SDL_RenderLogicalToWindow(r, float(x), float(y), &wx, &wy);
    SDL_WarpMouseInWindow(window, wx, wy);
}

bool CSdlInput::IsKeyDown(int key) const {
    return m_state->down.count(key) != 0;
}

void CSdlInput::ClipCursor(const RECT* rect) {
    // Null is kept as an empty rectangle, which SetCursorPos takes as no limit. It is stored
    // before the window is looked up, so the clip still binds SetCursorPos when SDL can't be told.
    m_clip = rect ? *rect : RECT{0, 0, 0, 0};
    SDL_Window* window = m_state->window ? m_state->window : SDL_GetMouseFocus();
    if (!window)
        return;
    if (!rect) {
        SDL_SetWindowMouseRect(window, nullptr);
        return;
    }
    int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    if (SDL_Renderer* ren = SDL_GetRenderer(window)) {
        SDL_RenderLogicalToWindow(ren, float(rect->left), float(rect->top), &l, &t);
        SDL_RenderLogicalToWindow(ren, float(rect->right), float(rect->bottom), &r, &b);
    }
    // SDL wants a size, not a far corner. Both corners are converted first, so the size is in
    // window pixels: 320 x 240 at double scale becomes 640 x 480.
    const SDL_Rect area{l, t, r - l, b - t};
    SDL_SetWindowMouseRect(window, &area);
}

} // namespace platform
