// The pointer and key state the game asks the system for: the system cursor's position, the
// asynchronous state of keys and mouse buttons, and the cursor's clip rectangle. It comes from
// the window layer through a replaceable backend; until one is set (and in tests) the headless
// backend keeps the state and is driven by hand.
#pragma once

#include <set>

#include "platform/wintypes.h"

using SHORT = std::int16_t;

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;

// The position of the system cursor in screen pixels.
BOOL GetCursorPos(POINT* point);
// Moves the system cursor; it stays inside the clip rectangle.
BOOL SetCursorPos(int x, int y);
// Bit 15 set while the key or button is down.
SHORT GetAsyncKeyState(int key);
// Keeps the cursor inside the rectangle; null frees it.
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);

class CInputBackend {
public:
    virtual ~CInputBackend() = default;
    virtual POINT CursorPos() const = 0;
    virtual void SetCursorPos(LONG x, LONG y) = 0;
    virtual bool IsKeyDown(int key) const = 0;
    // Null frees the cursor.
    virtual void ClipCursor(const RECT* rect) = 0;
    virtual RECT ClipRect() const = 0;
};

namespace platform {

// A backend with no system behind it: the state is what was last set.
class CHeadlessInput : public CInputBackend {
public:
    // The screen the cursor can't leave when it is not clipped.
    explicit CHeadlessInput(LONG screenWidth = 640, LONG screenHeight = 480);

    POINT CursorPos() const override { return m_pos; }
    void SetCursorPos(LONG x, LONG y) override;
    bool IsKeyDown(int key) const override { return m_down.count(key) != 0; }
    void ClipCursor(const RECT* rect) override;
    RECT ClipRect() const override { return m_clip; }

    void SetKeyDown(int key, bool down);

private:
    RECT m_screen;
    RECT m_clip;
    POINT m_pos = {0, 0};
    std::set<int> m_down;
};

// Replaces the backend; null restores the headless default. Returns the one it replaced (null
// for the default).
CInputBackend* SetInputBackend(CInputBackend* backend);

} // namespace platform
