/*
 * Measures a span of work by subtracting two readings of the performance counter; Init must come
 * before Stop, since it supplies the scale that turns counts into time.
 */
#include "ai/phasetimer.h"

#include "platform/clock.h"

void CPhaseTimer::Init() {
    frequency = QueryPerformanceFrequency();
    countsPerMillisecond = static_cast<DWORD>(frequency / 1000);
    startCount = QueryPerformanceCounter();
}

void CPhaseTimer::Start() {
    startCount = QueryPerformanceCounter();
}

void CPhaseTimer::Stop() {
    stopCount = QueryPerformanceCounter();
    elapsedCounts = static_cast<DWORD>(stopCount - startCount);
    // The scale is 0 without Init or with a frequency below 1000, and dividing by it would fault.
    if (countsPerMillisecond == 0) {
        elapsedMilliseconds = 0;
        elapsedMicroseconds = 0;
        return;
    }
    elapsedMilliseconds = elapsedCounts / countsPerMillisecond;
    elapsedMicroseconds =
        static_cast<LONGLONG>(elapsedCounts) * 1000 / static_cast<LONGLONG>(countsPerMillisecond);
}
