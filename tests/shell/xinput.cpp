/*
 * Sends made-up mouse and keyboard events to an X server over a connection of its own. The methods
 * that send input do nothing, or return false, unless Ok() holds. Xlib only queues a request, so
 * they end with XSync, which sends the queue and waits until the server has processed it. Key
 * presses go through KeyEvent, which leaves that XSync to its caller.
 */
#include "tests/shell/xinput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>

namespace testing_support {

// Holds the Xlib types so that the header needs none. The destructor is defined below it because
// unique_ptr can only delete a complete type.
struct XPointer::State {
    Display* display = nullptr;
    bool extension = false;
};

XPointer::XPointer(const std::string& display) : m_state(std::make_unique<State>()) {
    m_state->display = XOpenDisplay(display.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    m_state->extension = m_state->display && XTestQueryExtension(m_state->display, &event, &error,
                                                                 &major, &minor) == True;
}

XPointer::~XPointer() {
    // Tests the connection rather than Ok(): the display may be open although the extension is
    // missing.
    if (m_state->display)
        XCloseDisplay(m_state->display);
}

bool XPointer::Ok() const {
    return m_state->display && m_state->extension;
}

void XPointer::MoveTo(int rootX, int rootY) {
    if (!Ok())
        return;
    XTestFakeMotionEvent(m_state->display, DefaultScreen(m_state->display), rootX, rootY,
                         CurrentTime);
    XSync(m_state->display, False);
}

void XPointer::Press() {
    if (!Ok())
        return;
    XTestFakeButtonEvent(m_state->display, Button1, True, CurrentTime);
    XSync(m_state->display, False);
}

void XPointer::Release() {
    if (!Ok())
        return;
    XTestFakeButtonEvent(m_state->display, Button1, False, CurrentTime);
    XSync(m_state->display, False);
}

void XPointer::FocusWindowUnderPointer() {
    if (!Ok())
        return;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(m_state->display, DefaultRootWindow(m_state->display), &root, &child, &rootX,
                  &rootY, &x, &y, &mask);
    // child is the root's direct child under the pointer, or 0 over the bare root, in which case
    // the focus stays where it was.
    if (child != 0) {
        XSetInputFocus(m_state->display, child, RevertToParent, CurrentTime);
        XSync(m_state->display, False);
    }
}

namespace {

// Presses (or releases) the key that carries the symbol; false when there is none.
bool KeyEvent(Display* display, KeySym symbol, bool press) {
    // A key code names a key, not its shift level: "a" and "A" normally give the same one, so a
    // caller wanting a capital must hold Shift itself.
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
    return true;
}

} // namespace

bool XPointer::Key(const std::string& keysym) {
    if (!Ok())
        return false;
    const KeySym symbol = XStringToKeysym(keysym.c_str());
    if (symbol == NoSymbol || !KeyEvent(m_state->display, symbol, true))
        return false;
    KeyEvent(m_state->display, symbol, false);
    XSync(m_state->display, False);
    return true;
}

bool XPointer::KeyWithControl(const std::string& keysym) {
    return KeyWithModifier("Control_L", keysym);
}

bool XPointer::KeyWithAlt(const std::string& keysym) {
    return KeyWithModifier("Alt_L", keysym);
}

bool XPointer::KeyWithModifier(const std::string& modifier, const std::string& keysym) {
    if (!Ok())
        return false;
    const KeySym held = XStringToKeysym(modifier.c_str());
    const KeySym symbol = XStringToKeysym(keysym.c_str());
    // The wanted key is looked up before the modifier goes down; failing later would leave the
    // modifier held in the server.
    if (symbol == NoSymbol || held == NoSymbol || XKeysymToKeycode(m_state->display, symbol) == 0 ||
        !KeyEvent(m_state->display, held, true))
        return false;
    KeyEvent(m_state->display, symbol, true);
    KeyEvent(m_state->display, symbol, false);
    KeyEvent(m_state->display, held, false);
    XSync(m_state->display, False);
    return true;
}

bool XPointer::Type(const std::string& text) {
    if (!Ok())
        return false;
    for (const char c : text) {
        const bool capital = std::isupper(static_cast<unsigned char>(c)) != 0;
        // X names letters and digits by the character itself but the blank "space". "A 1" becomes
        // Shift with a, then space, then 1, while "!" is no symbol name and ends the typing.
        const std::string name =
            c == ' '
                ? "space"
                : std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        const KeySym symbol = XStringToKeysym(name.c_str());
        // Checked before Shift is pressed, so no key stays held on failure; the characters before
        // this one have already been typed.
        if (symbol == NoSymbol || XKeysymToKeycode(m_state->display, symbol) == 0)
            return false;
        if (capital)
            KeyEvent(m_state->display, XK_Shift_L, true);
        KeyEvent(m_state->display, symbol, true);
        KeyEvent(m_state->display, symbol, false);
        if (capital)
            KeyEvent(m_state->display, XK_Shift_L, false);
        XSync(m_state->display, False);
    }
    return true;
}

} // namespace testing_support
