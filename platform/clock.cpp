/*
 * Answers clock reads from the steady clock and the C library's time(), or from functions set in
 * their place. One lock guards the three replacement slots. A reader copies its slot under the
 * lock and calls the copy after letting go, so a source may itself set a clock without deadlock.
 * The 32-bit millisecond readings are cut from the 64-bit one, so one replacement moves them
 * together.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace {
std::mutex g_clockLock;
std::function<ULONGLONG()> g_source;
std::function<LONGLONG()> g_counterSource;
// Whether g_counterSource holds a function: read without the lock, so that the real counter,
// read for every unit the AI moves, takes no lock.
std::atomic<bool> g_hasCounterSource{false};
std::function<LONGLONG()> g_calendarSource;

// The function set for a clock, or an empty one.
std::function<LONGLONG()> SourceOf(const std::function<LONGLONG()>& slot) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    return slot;
}

ULONGLONG SteadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

ULONGLONG GetTickCount64() {
    std::function<ULONGLONG()> source;
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        source = g_source;
    }
    return source ? source() : SteadyMilliseconds();
}

DWORD timeGetTime() {
    // The cast keeps the low 32 bits: 4294967301 ms reads as 5. Unsigned subtraction of two
    // readings still gives the right interval across one wrap.
    return static_cast<DWORD>(GetTickCount64());
}

DWORD GetTickCount() {
    return timeGetTime();
}

void platform::SetClockSource(std::function<DWORD()> source) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    // Wrapping an empty function would leave g_source non-empty, and the next read would throw
    // instead of using the real clock. While a 32-bit source is set, GetTickCount64 wraps with it.
    if (source)
        g_source = [source = std::move(source)] { return ULONGLONG(source()); };
    else
        g_source = nullptr;
}

void platform::SetClockSource64(std::function<ULONGLONG()> source) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_source = std::move(source);
}

LONGLONG QueryPerformanceCounter() {
    // The flag is only a hint: if the source is cleared before SourceOf copies it, the copy is
    // empty and the real counter answers.
    if (g_hasCounterSource.load(std::memory_order_acquire)) {
        if (const std::function<LONGLONG()> source = SourceOf(g_counterSource))
            return source();
    }
    using namespace std::chrono;
    return static_cast<LONGLONG>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

LONGLONG QueryPerformanceFrequency() {
    // Must match the microseconds cast in QueryPerformanceCounter.
    return 1000000;
}

LONGLONG CalendarSeconds() {
    if (const std::function<LONGLONG()> source = SourceOf(g_calendarSource))
        return source();
    return static_cast<LONGLONG>(std::time(nullptr));
}

void platform::SetPerformanceCounterSource(std::function<LONGLONG()> source) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_counterSource = std::move(source);
    // Stored with the lock still held, so two setters at once can't leave the flag disagreeing
    // with the slot.
    g_hasCounterSource.store(static_cast<bool>(g_counterSource), std::memory_order_release);
}

void platform::SetCalendarSource(std::function<LONGLONG()> source) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_calendarSource = std::move(source);
}
