// The pointer and the left button of an X display, moved and pressed through the XTest
// extension as a player's mouse would, and its keyboard typed on as a player's: the events reach
// the game's window through the X server.
// Kept apart from the tests' sources, which the X headers' macros would collide with.
#pragma once

#include <memory>
#include <string>

namespace testing_support {

class XPointer {
public:
    // Connects to the display (":n"); Ok() tells whether that and the extension worked.
    explicit XPointer(const std::string& display);
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    bool Ok() const;
    // Each waits until the X server has taken the event.
    void MoveTo(int rootX, int rootY);
    void Press();
    void Release();
    // Gives the keyboard focus to the top-level window under the pointer, as a click of a
    // window manager would.
    void FocusWindowUnderPointer();
    // Presses and releases the key of an X key symbol's name ("BackSpace", "Return"); false when
    // the keyboard has no such key.
    bool Key(const std::string& keysym);
    // The same with the left Control key held.
    bool KeyWithControl(const std::string& keysym);
    // The same with the left Alt key held.
    bool KeyWithAlt(const std::string& keysym);
    // The same with the key of another symbol's name held ("Shift_L").
    bool KeyWithModifier(const std::string& modifier, const std::string& keysym);
    // Types the text's letters, digits and spaces, the capitals with the shift key held.
    bool Type(const std::string& text);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace testing_support
