#include "platform/clock.h"

#include <chrono>
#include <mutex>

namespace {
std::mutex g_clockLock;
std::function<DWORD()> g_source;

DWORD SteadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<DWORD>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

DWORD timeGetTime() {
    std::lock_guard<std::mutex> lock(g_clockLock);
    return g_source ? g_source() : SteadyMilliseconds();
}

DWORD GetTickCount() {
    return timeGetTime();
}

void platform::SetClockSource(std::function<DWORD()> source) {
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_source = std::move(source);
}
