// The main thread's message queue: messages posted from any thread, and input messages from
// the window backend, delivered to the window procedures of message windows. Posted messages
// come before waiting input, as on the original system.
#pragma once

#include <functional>

#include "platform/wintypes.h"

struct HWND__;
using HWND = HWND__*;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};

inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A window the queue delivers to; its procedure runs on the thread that dispatches.
HWND CreateMessageWindow(WNDPROC procedure);
// Discards the window's waiting messages (freeing their payloads) and forgets it.
void DestroyMessageWindow(HWND window);
bool IsMessageWindow(HWND window);

// FALSE when the window does not exist. Safe from any thread.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Input from the window backend: delivered after every posted message.
BOOL PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// A filter window of null and a range of 0, 0 take any message.
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message; FALSE when it is WM_QUIT.
BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
LRESULT DispatchMessage(const MSG* msg);
// Calls the window procedure at once.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace platform {
// A message whose wParam owns a heap payload names how to free it; a message of that number
// that is discarded unread (window destroyed, queue emptied) is freed that way.
void SetMessagePayloadRelease(UINT message, std::function<void(WPARAM)> release);
// Empties the queue, freeing the payloads of what it held.
void DiscardAllMessages();
size_t PendingMessageCount();
// Waits until a message waits in the queue or ms milliseconds pass; true when one waits.
bool WaitForMessage(DWORD ms);
} // namespace platform
