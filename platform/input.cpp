/*
 * Answers the system's cursor and key calls by passing each to the current backend, which is the
 * one set through SetInputBackend or else a headless one. The headless backend holds every
 * position inside its clip, and the clip inside its screen.
 */
#include "platform/input.h"

#include <algorithm>

namespace {

platform::CHeadlessInput& DefaultInput() {
    // Made on first use and never destroyed, so calls during program exit still find it.
    static auto* input = new platform::CHeadlessInput;
    return *input;
}

CInputBackend* g_input = nullptr;

CInputBackend& Input() {
    return g_input ? *g_input : DefaultInput();
}

} // namespace

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    *point = Input().CursorPos();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    Input().SetCursorPos(x, y);
    return TRUE;
}

SHORT GetAsyncKeyState(int key) {
    return Input().IsKeyDown(key) ? SHORT(0x8000) : SHORT(0);
}

BOOL ClipCursor(const RECT* rect) {
    Input().ClipCursor(rect);
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
    if (!rect)
        return FALSE;
    *rect = Input().ClipRect();
    return TRUE;
}

namespace platform {

// m_clip copies m_screen, so m_screen must stay declared first.
CHeadlessInput::CHeadlessInput(LONG screenWidth, LONG screenHeight)
    : m_screen{0, 0, screenWidth, screenHeight}, m_clip(m_screen) {}

void CHeadlessInput::SetCursorPos(LONG x, LONG y) {
    // Right and bottom are outside the rectangle.
    m_pos.x = std::clamp(x, m_clip.left, std::max(m_clip.left, m_clip.right - 1));
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    m_pos.y = std::clamp(y, m_clip.top, std::max(m_clip.top, m_clip.bottom - 1));
}

void CHeadlessInput::ClipCursor(const RECT* rect) {
    CRect clip;
    if (!rect || !clip.IntersectRect(*rect, m_screen))
        clip = m_screen;
    m_clip = clip;
    // Pulls a cursor left outside the new clip back in.
    SetCursorPos(m_pos.x, m_pos.y);
}

void CHeadlessInput::SetKeyDown(int key, bool down) {
    if (down)
        m_down.insert(key);
    else
        m_down.erase(key);
}

CInputBackend* SetInputBackend(CInputBackend* backend) {
    CInputBackend* old = g_input;
    g_input = backend;
    return old;
}

} // namespace platform
