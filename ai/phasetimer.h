// A timer of one phase of the AI's work on the high-resolution counter (a monotonic clock at
// 1 MHz, platform/clock.h), with the figures the turn statistics read. Its fields are those a
// saved game keeps of the turn timer.
#pragma once

#include "platform/wintypes.h"

struct CPhaseTimer {
    // Reads the frequency and the counter: the timer starts now.
    void Init();
    void Start();
    // The counts since Start, in milliseconds and in microseconds.
    void Stop();

    LONGLONG startCount = 0;
    LONGLONG stopCount = 0;
    LONGLONG frequency = 0;
    // Stop - start, on 32 bits: at 1 MHz it wraps only after 71 minutes.
    DWORD elapsedCounts = 0;
    DWORD elapsedMilliseconds = 0;
    DWORD countsPerMillisecond = 0;
    LONGLONG elapsedMicroseconds = 0;
};
