// Message boxes and the fatal exit. Both go through hooks: the window layer shows real dialogs,
// tests capture them; without a hook the text goes to stderr.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

using MessageBoxHook = std::function<int(const char* text, const char* caption, UINT type)>;
using FatalHook = std::function<void(const char* text)>;

// Returns the button pressed: the default box answers with its first button.
int MessageBox(void* owner, const char* text, const char* caption, UINT type);
[[noreturn]] void FatalExit(const char* text);

namespace platform {
// An empty hook restores the default. Each returns the hook it replaced.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
// The fatal hook may throw to get control back; when it returns, the process ends with code 1.
FatalHook SetFatalHook(FatalHook hook);
} // namespace platform
