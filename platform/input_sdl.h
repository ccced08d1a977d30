// SDL's input as the game's window messages: keys with virtual-key codes and key data, typed
// characters as bytes of the game's code page, mouse messages with button flags and packed
// coordinates, double clicks, focus, paint and close. While one exists it is also the input
// backend (cursor position, key and button state, cursor clip and warp). Only this library
// includes SDL.
#pragma once

#include <memory>

#include "platform/input.h"
#include "platform/msgqueue.h"

namespace platform {

class CSdlInput : public CInputBackend {
public:
    // SDL video must be running (the SDL video backend starts it). Hides the system cursor.
    CSdlInput();
    ~CSdlInput() override;
    CSdlInput(const CSdlInput&) = delete;
    CSdlInput& operator=(const CSdlInput&) = delete;

    // The window the messages are posted to.
    void SetTarget(HWND target) { m_target = target; }
    // Windows-1252 or Windows-1251 for typed characters.
    void SetCodePage(int codePage) { m_codePage = codePage; }
    // Takes every waiting SDL event and posts the messages it makes; returns how many.
    int Pump();
    // Sleeps until an SDL event or a message waits, or ms milliseconds pass. Where the video
    // driver can't wait for its events (SDL would poll every millisecond) it sleeps on the
    // message queue; a message posted by another thread may wait for the end of the time.
    void Wait(DWORD ms);

    POINT CursorPos() const override;
    void SetCursorPos(LONG x, LONG y) override;
    bool IsKeyDown(int key) const override;
    void ClipCursor(const RECT* rect) override;
    RECT ClipRect() const override { return m_clip; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    HWND m_target = nullptr;
    int m_codePage = 1252;
    RECT m_clip = {0, 0, 0, 0};
    CInputBackend* m_previous = nullptr;
};

} // namespace platform
