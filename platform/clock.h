// The millisecond clock (wraps after 49.7 days, as the game expects) and a replaceable source.
#pragma once

#include <functional>

#include "platform/wintypes.h"

DWORD timeGetTime();
DWORD GetTickCount();
// The same clock on 64 bits: it never wraps.
ULONGLONG GetTickCount64();

namespace platform {
// Replaces the clock behind timeGetTime; an empty function restores the real one.
void SetClockSource(std::function<DWORD()> source);
void SetClockSource64(std::function<ULONGLONG()> source);
} // namespace platform
