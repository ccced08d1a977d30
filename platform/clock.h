// The millisecond clock (wraps after 49.7 days, as the game expects) and a replaceable source.
#pragma once

#include <functional>

#include "platform/wintypes.h"

DWORD timeGetTime();
DWORD GetTickCount();
// The same clock on 64 bits: it never wraps.
ULONGLONG GetTickCount64();

// The high-resolution counter: a monotonic clock counting microseconds, so its frequency is
// 1,000,000 and differences of its counts taken seconds apart fit in 32 bits easily.
LONGLONG QueryPerformanceCounter();
LONGLONG QueryPerformanceFrequency();
// The calendar time in whole seconds since 1970 (the C library's time()).
LONGLONG CalendarSeconds();

namespace platform {
// Replaces the clock behind timeGetTime; an empty function restores the real one.
void SetClockSource(std::function<DWORD()> source);
void SetClockSource64(std::function<ULONGLONG()> source);
// Replace the high-resolution counter and the calendar; an empty function restores the real
// one.
void SetPerformanceCounterSource(std::function<LONGLONG()> source);
void SetCalendarSource(std::function<LONGLONG()> source);
} // namespace platform
