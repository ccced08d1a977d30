#include "platform/clock.h"

#include <chrono>
#include <mutex>

namespace {
std::mutex g_clockLock;
std::function<ULONGLONG()> g_source;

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
    return static_cast<DWORD>(GetTickCount64());
}

DWORD GetTickCount() {
    return timeGetTime();
}

void platform::SetClockSource(std::function<DWORD()> source) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    if (source)
        g_source = [source = std::move(source)] { return ULONGLONG(source()); };
    else
        g_source = nullptr;
}

void platform::SetClockSource64(std::function<ULONGLONG()> source) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_source = std::move(source);
}
